#pragma once

#include "ui/OrvelantProgressBar.h"

/**
    The main window's status bar: a status text over a bar that sweeps from 0 to 100 again and
    again (one step every 50 ms) while the controller works.
*/
class OrvelantMainProgressBar  : public OrvelantProgressBar,
                                 public juce::Timer
{
public:
    /** @param font  the "Verdana 13 T90.fnt" font, or nullptr for the framework's font */
    explicit OrvelantMainProgressBar (juce::BitmapFont* font);
    ~OrvelantMainProgressBar() override;

    void setValue (int newValue);
    int getValue() const noexcept                   { return value; }

    double getPercent() const override              { return value; }

    static constexpr int sweepIntervalMs = 50;

    void timerCallback() override;

private:
    int value = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantMainProgressBar)
};
