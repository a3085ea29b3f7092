#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Saves a PNG picture of a window once it has drawn, then presses the window's close button.
    Used to look at the program on machines without a display.
*/
class ScreenshotTaker : private juce::Timer
{
public:
    ScreenshotTaker (juce::DocumentWindow& window, const juce::File& destination, int delayMs = 1500);

    /** Writes the window's picture to a PNG file; returns false when that failed. */
    static bool saveSnapshot (juce::Component& component, const juce::File& destination);

private:
    void timerCallback() override;

    juce::DocumentWindow& window;
    juce::File destination;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenshotTaker)
};
