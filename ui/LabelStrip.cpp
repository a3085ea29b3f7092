#include "LabelStrip.h"
#include "app/Orvelant.h"

LabelStrip::LabelStrip (Orvelant* c, const juce::String& t)
    : OrvelantStrip (c), text (t)
{
    stripKind = StripKind::Header;
    auto* font = getFont (Orvelant::largeFont);
    setSize (getTextWidth (font, text, 20), getFontSize (font, 20));

    // The strip is as high as the font's lines; letters that reach below the line ("p", "y")
    // are drawn into the gap the layout leaves under a heading instead of being cut off.
    setPaintingIsUnclipped (true);
}

LabelStrip::~LabelStrip() {}

void LabelStrip::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::largeFont), text, 0, 0, 20);
}
