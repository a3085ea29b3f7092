#include "LabelStrip.h"
#include "app/Orvelant.h"

LabelStrip::LabelStrip (Orvelant* c, const juce::String& t)
    : OrvelantStrip (c), text (t)
{
    stripKind = StripKind::Header;
    auto* font = getFont (Orvelant::largeFont);
    // As high as the font's lines: letters that reach below the base ("p", "y") lie inside.
    setSize (getTextWidth (font, text, 20), getLineHeight (font, 20));
}

LabelStrip::~LabelStrip() {}

void LabelStrip::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::largeFont), text, 0, 0, 20);
}
