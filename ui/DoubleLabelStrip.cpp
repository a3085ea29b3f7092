/*
 * Draws a title above a subtitle and sizes itself once, in the constructor, to hold both. The
 * size, getSubtitleY() and paint() rely on the same title font, the same 20 and the same gap of 8,
 * so these must change together.
 */
#include "DoubleLabelStrip.h"
#include "app/Orvelant.h"

DoubleLabelStrip::DoubleLabelStrip (Orvelant* c, const juce::String& t, const juce::String& s)
    : OrvelantStrip (c), title (t), subtitle (s)
{
    stripKind = StripKind::Header;
    auto* large = getFont (Orvelant::largeFont);
    auto* light = getFont (Orvelant::lightFont);

    setSize (juce::jmax (getTextWidth (large, title, 20), getTextWidth (light, subtitle)),
             getLineHeight (large, 20) + 8 + getLineHeight (light));
}

DoubleLabelStrip::~DoubleLabelStrip() {}

int DoubleLabelStrip::getSubtitleY() const
{
    return getLineHeight (getFont (Orvelant::largeFont), 20) + 8;
}

void DoubleLabelStrip::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::largeFont), title, 0, 0, 20);
    drawText (g, getFont (Orvelant::lightFont), subtitle, 0, getSubtitleY());
}
