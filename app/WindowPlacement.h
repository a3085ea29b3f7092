#pragma once

#include <juce_graphics/juce_graphics.h>
#include "settings/SettingsBlock.h"

/**
    Where the main window goes at start: at the saved corner with the saved size minus 6 pixels in
    each dimension, or centred at 1100 x 768 when the saved rectangle is unknown or, with CHECKPOS,
    lies on no display.
*/
struct WindowPlacement
{
    bool centred = true;
    juce::Rectangle<int> bounds;        /**< The window's bounds when not centred; the size when centred. */
    bool fullScreen = false;

    /** Whether the saved rectangle (with its stored size) fits inside one of the displays' user areas. */
    static bool isOnScreen (const SettingsBlock& settings, const juce::Array<juce::Rectangle<int>>& userAreas);

    static WindowPlacement decide (const SettingsBlock& settings, const juce::Array<juce::Rectangle<int>>& userAreas);

    /** The user areas of the desktop's displays, in the desktop's order. */
    static juce::Array<juce::Rectangle<int>> getDisplayUserAreas();

    static constexpr int defaultWidth = 1100, defaultHeight = 768, sizeReduction = 6;
};
