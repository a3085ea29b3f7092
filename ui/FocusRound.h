#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The start of the Tab round of a window or dialog whose controls have no keyboard focus yet:
    JUCE moves the focus on only from a focused control.
*/
class FocusRound
{
public:
    /** Focuses the first control of the container, or with backwards its last, as a Tab coming
        round from the other end would (so the control shows that Tab reached it). False when
        the container has no control that takes the focus. */
    static bool start (juce::Component& container, bool backwards);

private:
    FocusRound() = delete;
};
