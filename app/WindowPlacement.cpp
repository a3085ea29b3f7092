/*
 * Decides the main window's start position from the saved settings and the displays' user areas,
 * which decide() takes as an argument, so the choice depends on its inputs alone.
 */
#include "WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool WindowPlacement::isOnScreen (const SettingsBlock& s, const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (! s.checkPos)
        return true;

    // The rectangle must fit wholly inside one area: a window spanning two displays fails, as does
    // any window when the list is empty.
    for (auto& area : userAreas)
        if (s.mainWindowLeft >= area.getX() && s.mainWindowLeft + s.mainWindowWidth <= area.getRight()
             && s.mainWindowTop >= area.getY() && s.mainWindowTop + s.mainWindowHeight <= area.getBottom())
            return true;

    return false;
}

WindowPlacement WindowPlacement::decide (const SettingsBlock& s, const juce::Array<juce::Rectangle<int>>& userAreas)
{
    WindowPlacement placement;

    // A left or top of exactly -1 counts as unknown, even with checkPos off.
    if (s.mainWindowLeft == -1 || s.mainWindowTop == -1 || ! isOnScreen (s, userAreas))
    {
        placement.bounds = { defaultWidth, defaultHeight };
        return placement;
    }

    placement.centred = false;
    // A saved 1200 x 800 becomes 1194 x 794, although isOnScreen() tested the full size.
    placement.bounds = { s.mainWindowLeft, s.mainWindowTop,
                         s.mainWindowWidth - sizeReduction, s.mainWindowHeight - sizeReduction };
    placement.fullScreen = s.fullScreen;
    return placement;
}

juce::Array<juce::Rectangle<int>> WindowPlacement::getDisplayUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;

    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (display.userArea);

    return areas;
}
