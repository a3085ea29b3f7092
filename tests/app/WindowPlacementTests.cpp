/*
 * Feeds saved window rectangles and display lists to WindowPlacement::decide and checks whether
 * the window is centred, which bounds it gets and whether it opens full screen. A saved position
 * is kept only when the whole saved rectangle lies within one display, or when checkPos is off.
 */
#include <gtest/gtest.h>

#include "app/WindowPlacement.h"

using juce::Rectangle;

TEST (WindowPlacement, DecidesFromTheSavedRectangleAndTheDisplays)
{
    const Rectangle<int> left (0, 0, 1920, 1040), right (1920, 0, 1280, 1024);

    struct Case
    {
        const char* name;
        int x, y, w, h;
        bool checkPos, fullScreen;
        juce::Array<Rectangle<int>> displays;
        bool centred;
        Rectangle<int> bounds;
    };

    // The fit is tested with the full saved size: 820 + 1100 = 1920 still touches the left
    // display's edge, 821 gives 1921 and centres. A kept position gets bounds 6 pixels smaller
    // each way (1100 x 768 becomes 1094 x 762), a centred one the saved size unreduced at position
    // 0, 0. An x of -1 alone is enough to centre.
    const Case cases[] = {
        { "first start",                 -1,  -1, 1100, 768, true,  false, { left },        true,  { 1100, 768 } },
        { "only x unknown",              -1,  50, 1100, 768, true,  false, { left },        true,  { 1100, 768 } },
        { "on the first display",        20,  30, 1300, 900, true,  false, { left },        false, { 20, 30, 1294, 894 } },
        { "on the second display",     2000,  10, 1100, 768, true,  true,  { left, right }, false, { 2000, 10, 1094, 762 } },
        { "second display removed",    2000,  10, 1100, 768, true,  false, { left },        true,  { 1100, 768 } },
        { "removed, CHECKPOS off",     2000,  10, 1100, 768, false, false, { left },        false, { 2000, 10, 1094, 762 } },
        { "touching the right edge",    820,   0, 1100, 768, true,  false, { left },        false, { 820, 0, 1094, 762 } },
        { "one pixel beyond it",        821,   0, 1100, 768, true,  false, { left },        true,  { 1100, 768 } },
        { "spanning two displays",     1500,   0, 1100, 768, true,  false, { left, right }, true,  { 1100, 768 } },
        { "no displays",                 20,  30, 1100, 768, true,  false, {},              true,  { 1100, 768 } },
    };

    for (auto& c : cases)
    {
        SettingsBlock s;
        s.mainWindowLeft = c.x;
        s.mainWindowTop = c.y;
        s.mainWindowWidth = c.w;
        s.mainWindowHeight = c.h;
        s.checkPos = c.checkPos;
        s.fullScreen = c.fullScreen;

        auto p = WindowPlacement::decide (s, c.displays);
        EXPECT_EQ (p.centred, c.centred) << c.name;
        EXPECT_EQ (p.bounds, c.bounds) << c.name;
        EXPECT_EQ (p.fullScreen, c.fullScreen && ! c.centred) << c.name;
    }
}
