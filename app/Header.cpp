/*
 * Draws the header band and turns clicks on its logo into controller actions. Painting and the
 * measuring of the vendor label choose the font by the same test, so the right end that callers
 * lay out against matches the text on screen. Clicks pass through the controller's start-up and
 * busy flags before a refresh begins.
 */
#include "Header.h"
#include "ui/HiResImages.h"
#include "Orvelant.h"
#include "server/Session.h"

Header::Header (Orvelant& c)  : controller (c) {}
Header::~Header() = default;

void Header::paintBackground (juce::Graphics& g, const Orvelant& controller, int width)
{
    auto header = controller.getSkinImage ("header.png");
    auto loop = controller.getSkinImage ("header_loop.png");

    HiResImages::draw (g, header, 0, 0);

    // The tail repeats to the right edge, at least once.
    if (loop.isValid() && loop.getWidth() > 0)
    {
        // The tail starts where the picture ends: with a picture 300 wide, a tail of 100 and a
        // width of 550, it is drawn at 300, 400 and 500.
        auto x = header.getWidth();

        do
        {
            HiResImages::draw (g, loop, x, 0);
            x += loop.getWidth();
        }
        while (x < width);
    }
}

int Header::getVendorLabelRight() const
{
    auto label = controller.getSession().getVendorLabel();

    if (label.isEmpty())
        return 0;

    // The same choice of font as in paint(); if the two differed, the tabs placed after the label
    // could overlap it.
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
        return vendorX + font->getStringWidth (label);

    return vendorX + juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (label));
}

void Header::paint (juce::Graphics& g)
{
    paintBackground (g, controller, getWidth());

    auto label = controller.getSession().getVendorLabel();

    if (label.isEmpty())
        return;

    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
    {
        font->drawText (g, label, vendorX, vendorY);
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
        // JUCE takes a baseline here, hence the 11 pixels added to vendorY.
        g.drawSingleLineText (label, vendorX, vendorY + 11);
    }
}

void Header::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isOverLogo (e.x) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Header::mouseDown (const juce::MouseEvent& e)
{
    if (! isOverLogo (e.x) || controller.startUpFlag)
        return;

    controller.log ("Header::mouseDown()");

    // Handled before the busy check, so support can be reached while the controller is busy.
    if (e.mods.isCtrlDown())
    {
        controller.log ("<Support> option selected");

        if (onSupportRequested)
            onSupportRequested();

        return;
    }

    if (controller.busyFlag || controller.startUpFlag)
    {
        controller.log ("Click ignored (busy)");
        return;
    }

    controller.log ("<Refresh> option selected");
    juce::MouseCursor::showWaitCursor();
    controller.coverContentArea();
    controller.refresh();
    juce::MouseCursor::hideWaitCursor();
}
