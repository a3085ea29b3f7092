#include "LabelStrip.h"
#include "app/Orvelant.h"

LabelStrip::LabelStrip (Orvelant* c, const juce::String& t)
    : OrvelantStrip (c), text (t)
{
    stripKind = StripKind::Header;
    auto* font = getFont (Orvelant::largeFont);
    setSize (getTextWidth (font, text, 20), getFontSize (font, 20));
}

LabelStrip::~LabelStrip() {}

void LabelStrip::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::largeFont), text, 0, 0, 20);
}
