/*
 * Turns desktop hints given as plain strings into a scale factor and compares it with a table. The
 * resource text goes through parseXftDpi, its result joins the GDK_SCALE text in desktopScale, and
 * choose then weighs the user's setting against that desktop factor. A second test measures how
 * far into a long resource text the parser reads.
 */
#include <gtest/gtest.h>

#include "platform/InterfaceScale.h"

TEST (InterfaceScale, TheDesktopsWordAndTheUsersChoice)
{
    // A setting is a percentage, and 0 leaves the decision to the desktop.
    struct Case { const char* what; const char* gdkScale; const char* resources; int setting; double expected; };

    const Case cases[] =
    {
        { "nothing said",                   "",    "",                                            0,   1.0 },
        { "Xft.dpi 96",                     "",    "Xft.antialias:\t1\nXft.dpi:\t96\n",           0,   1.0 },
        { "Xft.dpi 120 (125 %)",            "",    "Xft.dpi:\t120\n",                             0,   1.25 },
        { "Xft.dpi 144 (150 %)",            "",    "Xft.dpi:\t144\nXft.hinting:\t1\n",            0,   1.5 },
        { "Xft.dpi 192 (200 %)",            "",    "*customization:\t-color\nXft.dpi:\t192",      0,   2.0 },
        { "Xft.dpi 110 rounds to 125 %",    "",    "Xft.dpi: 110\n",                              0,   1.25 },
        { "below 96 stays at 100 %",        "",    "Xft.dpi:\t72\n",                              0,   1.0 },
        { "GDK_SCALE before Xft.dpi",       "2",   "Xft.dpi:\t96\n",                              0,   2.0 },
        { "GDK_SCALE that is no factor",    "1.5", "Xft.dpi:\t144\n",                             0,   1.5 },
        { "GDK_SCALE out of range",         "9",   "",                                            0,   1.0 },
        { "Xft.dpi that is no number",      "",    "Xft.dpi:\tlarge\n",                           0,   1.0 },
        { "an absurd Xft.dpi",              "",    "Xft.dpi:\t100000\n",                          0,   1.0 },
        { "another resource named alike",   "",    "Xft.dpiX:\t192\nmyXft.dpi:\t192\n",          0,   1.0 },
        { "the setting wins",               "2",   "Xft.dpi:\t192\n",                             125, 1.25 },
        { "100 % set on a dense desktop",   "",    "Xft.dpi:\t192\n",                             100, 1.0 },
        { "200 % set",                      "",    "",                                            200, 2.0 },
        { "a setting not offered",          "",    "Xft.dpi:\t144\n",                             175, 1.5 },
    };

    for (auto& c : cases)
    {
        // For the 110 dpi row, 110 / 96 is about 1.146, and the nearest quarter step is 1.25.
        auto desktop = InterfaceScale::desktopScale (c.gdkScale, InterfaceScale::parseXftDpi (c.resources));
        // A setting of 175 falls back to the desktop's factor, here 144 / 96 = 1.5.
        EXPECT_DOUBLE_EQ (InterfaceScale::choose (c.setting, desktop), c.expected) << c.what;
    }
}

TEST (InterfaceScale, AHugeResourceDatabaseIsReadOnlyUpToItsBound)
{
    juce::String resources;

    // Ten lines more than the bound put an appended entry out of reach, while the same entry in
    // front is still the first line.
    for (int i = 0; i < InterfaceScale::maxLines + 10; ++i)
        resources << "app.line" << i << ":\tvalue\n";

    // 0.0 is the answer when no usable dpi is found.
    EXPECT_EQ (InterfaceScale::parseXftDpi (resources + "Xft.dpi:\t192\n"), 0.0);
    EXPECT_EQ (InterfaceScale::parseXftDpi ("Xft.dpi:\t192\n" + resources), 192.0);
}
