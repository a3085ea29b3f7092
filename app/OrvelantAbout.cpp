/*
 * Builds the about dialog's content below a header picture: two captions, a link beside or under
 * each, and an OK button. The constructor creates the links and then sets the size, which runs the
 * layout. Captions are painted directly while links are child components, so painting and layout
 * both start from the header height and share the constants below. Either kind of link ends in the
 * controller's openWebAddress.
 */
#include "OrvelantAbout.h"
#include "ui/HiResImages.h"
#include "ModalDialog.h"
#include "Orvelant.h"
#include "ui/HandLabel.h"
#include "ui/OrvelantStrip.h"

namespace
{
    constexpr int lineY = 25, lineStep = 25, labelX = 30, linkGap = 6;
}

OrvelantAbout::OrvelantAbout (Orvelant& c)  : controller (c)
{
    links[0] = makeLink ("Brenholt Audio", makerAddress);
    links[1] = makeLink ("Orvelant web page", productAddress);

    okButton.addListener (this);
    addAndMakeVisible (okButton);

    // Comes last because setSize calls resized() at once, and that dereferences both links.
    setSize (338, controller.getHeaderHeight() + 150);
}

OrvelantAbout::~OrvelantAbout() = default;

std::unique_ptr<juce::Component> OrvelantAbout::makeLink (const juce::String& text, const juce::String& address)
{
    // The caller must keep the returned pointer, since addAndMakeVisible does not take ownership.
    std::unique_ptr<juce::Component> result;

    if (auto* font = controller.getLoadedFont (Orvelant::linkFont))
    {
        auto label = std::make_unique<HandLabel> (text, font, address);
        label->setSize (font->getStringWidth (text), OrvelantStrip::getInkHeight (font));
        label->addActionListener (this);
        result = std::move (label);
    }
    else
    {
        // The empty URL keeps the button from launching a browser itself, leaving the click to
        // onClick.
        auto button = std::make_unique<juce::HyperlinkButton> (text, juce::URL());
        button->setFont (juce::Font (13.0f), false, juce::Justification::centredLeft);
        button->setSize (juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text)) + 8, 16);
        button->onClick = [this, address] { controller.openWebAddress (address); };
        result = std::move (button);
    }

    addAndMakeVisible (*result);
    return result;
}

// Measures with the same font, or 13-point fallback, that paint() draws with, so links start where
// the captions end.
static int labelWidth (Orvelant& controller, const juce::String& text)
{
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
        return font->getStringWidth (text);

    return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text));
}

void OrvelantAbout::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    HiResImages::draw (g, controller.getSkinImage ("header.png"), 0, 0);

    auto* font = controller.getLoadedFont (Orvelant::textFont);
    auto y = controller.getHeaderHeight() + lineY;

    for (auto& label : labels)
    {
        if (font != nullptr)
        {
            font->drawText (g, label, labelX, y);
        }
        else
        {
            g.setColour (juce::Colours::black);
            g.setFont (13.0f);
            // drawSingleLineText expects a baseline, hence the 11 pixels added to the row's top.
            g.drawSingleLineText (label, labelX, y + 11);
        }

        y += lineStep;
    }
}

void OrvelantAbout::resized()
{
    auto y = controller.getHeaderHeight() + lineY;

    for (int i = 0; i < 2; ++i)
    {
        // A link that would reach the right margin goes under its label instead.
        auto x = labelX + ::labelWidth (controller, labels[i]) + linkGap;

        // At width 338 the limit is 308: after a 150-pixel caption x is 186, so a 122-pixel link
        // stays and a 123-pixel one wraps.
        if (x + links[i]->getWidth() > getWidth() - labelX)
        {
            x = labelX;
            y += lineStep - 5;
        }

        links[i]->setTopLeftPosition (x, y);
        y += lineStep;
    }

    okButton.setBounds ((getWidth() - 100) / 2, getHeight() - 45, 100, 20);
}

void OrvelantAbout::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        ModalDialog::close (*this, 1);
}

void OrvelantAbout::actionListenerCallback (const juce::String& message)
{
    // Messages without the prefix are ignored; otherwise the rest is the address.
    if (message.startsWith (HandLabel::messagePrefix))
        controller.openWebAddress (message.substring (juce::String (HandLabel::messagePrefix).length()));
}
