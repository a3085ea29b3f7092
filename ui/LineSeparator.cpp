/*
 * Takes its height from the skin image and starts with no width; without a valid image it paints
 * nothing.
 */
#include "LineSeparator.h"

LineSeparator::LineSeparator (Orvelant* c)
    : OrvelantStrip (c), image (getSkinImage ("line_loop.png"))
{
    stripKind = StripKind::Separator;
    setSize (0, image.getHeight());
}

LineSeparator::~LineSeparator() {}

void LineSeparator::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    g.setOpacity (1.0f);
    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();
}
