/*
 * Lays out and draws a notice from top to bottom: the heading, the explanation lines and a button.
 * The constructor stores the texts before it calls setSize(), because the size is worked out from
 * them and resized() then places the button. A click only sends retryMessage to the registered
 * action listeners.
 */
#include "ServerUnreachableStrip.h"
#include "app/Orvelant.h"

namespace
{
    constexpr int headingGap = 12, buttonGap = 16, buttonWidth = 100, buttonHeight = 20;
}

ServerUnreachableStrip::ServerUnreachableStrip (Orvelant* c, const juce::String& h, const juce::StringArray& l)
    : OrvelantStrip (c), heading (h), lines (l)
{
    stripKind = StripKind::Notice;
    retryButton.onClick = [this] { sendActionMessage (retryMessage); };
    addAndMakeVisible (retryButton);
    setSize (getPreferredWidth(), getPreferredHeight());
}

ServerUnreachableStrip::~ServerUnreachableStrip() {}

int ServerUnreachableStrip::getLineStep() const
{
    return getInkHeight (getFont (Orvelant::textFont)) + 6;
}

int ServerUnreachableStrip::getPreferredWidth() const
{
    auto widest = getTextWidth (getFont (Orvelant::largeFont), heading, 20);

    for (auto& line : lines)
        widest = juce::jmax (widest, getTextWidth (getFont (Orvelant::textFont), line));

    return juce::jmin (maxPreferredWidth, juce::jmax (widest, buttonWidth) + 2);
}

// The sum must match the steps in paint(). With a heading 24 high, two lines and a line step of 20
// it gives 24 + 12 + 40 + 16 + 20 = 112, so resized() puts the button at 92.
int ServerUnreachableStrip::getPreferredHeight() const
{
    return getInkHeight (getFont (Orvelant::largeFont), 20) + headingGap + lines.size() * getLineStep()
             + buttonGap + buttonHeight;
}

void ServerUnreachableStrip::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::largeFont), heading, 0, 0, 20);
    auto y = getInkHeight (getFont (Orvelant::largeFont), 20) + headingGap;

    for (auto& line : lines)
    {
        drawText (g, getFont (Orvelant::textFont), line, 0, y);
        y += getLineStep();
    }
}

void ServerUnreachableStrip::resized()
{
    retryButton.setBounds (0, getPreferredHeight() - buttonHeight, buttonWidth, buttonHeight);
}
