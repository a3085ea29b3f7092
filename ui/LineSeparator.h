#pragma once

#include "OrvelantStrip.h"

/** A horizontal rule between strips: the skin image "line_loop.png" tiled over the whole strip.
    Its height is the image's height; the layout gives it the view's common width. */
class LineSeparator  : public OrvelantStrip
{
public:
    explicit LineSeparator (Orvelant* controller);
    ~LineSeparator() override;

    void paint (juce::Graphics&) override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineSeparator)
};
