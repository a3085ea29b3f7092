/*
 * Adds one image button to a label strip: the constructor makes the strip at least as high as the
 * button, and resized keeps the button at the right edge.
 */
#include "AllStrip.h"
#include "app/Orvelant.h"

AllStrip::AllStrip (Orvelant* c, const juce::String& text, const juce::String& imageName)
    : LabelStrip (c, text)
{
    button.setImage (getSkinImage (imageName), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    button.addListener (this);
    addAndMakeVisible (button);
    setSize (getWidth(), juce::jmax (getHeight(), button.getHeight()));
}

AllStrip::~AllStrip()
{
    button.removeListener (this);
}

void AllStrip::resized()
{
    button.setTopLeftPosition (getWidth() - button.getWidth(), 0);
}
