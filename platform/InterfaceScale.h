#pragma once

#include <juce_core/juce_core.h>

/**
    How large the window is drawn: the desktop's scale, or the one the user chose.

    The desktop says it through GDK_SCALE (a whole factor, as GTK programs read it) or, failing
    that, through the X resource Xft.dpi (96 is 100 %), rounded to a quarter. A choice in the
    settings (100 %, 125 %, 150 %, 200 %) wins over both. The scale is applied through the
    toolkit's global scale factor, over what the toolkit finds by itself for the screen, so
    that the result is the scale asked for and never the two multiplied.
*/
class InterfaceScale
{
public:
    /** The value of Xft.dpi in an X resource database ("Xft.dpi:\\t144"); 0 when it holds
        none or a value no screen has. Reads at most maxLines lines. */
    static double parseXftDpi (const juce::String& resources);

    /** The desktop's scale from the value of GDK_SCALE and Xft.dpi (0 when unknown); 0 when
        neither says anything. */
    static double desktopScale (const juce::String& gdkScale, double xftDpi);

    /** The scale to draw at: the setting in percent when it is one of the choices, else the
        desktop's, else 1. */
    static double choose (int settingPercent, double desktop);

    /** The desktop's scale as this session tells it (GDK_SCALE, the X resources). */
    static double readDesktopScale();

    /** Applies the scale for the setting; returns the scale the window is drawn at. */
    static double apply (int settingPercent);

    static constexpr int maxLines = 10000;
    static constexpr double minScale = 1.0, maxScale = 4.0;
};
