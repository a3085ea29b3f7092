/*
 * Works out the scale to draw at and hands it to JUCE. apply() takes the toolkit's own part of the
 * primary display's scale, lets choose() pick between the setting and the desktop's word or that
 * part, and sets the global factor to the quotient. In the parsing helpers 0 means unknown, which
 * lets the next source take over.
 */
#include "InterfaceScale.h"
#include "DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

double InterfaceScale::parseXftDpi (const juce::String& resources)
{
    int lines = 0;

    for (auto p = resources.getCharPointer(); ! p.isEmpty() && lines < maxLines; ++lines)
    {
        auto start = p;

        while (! p.isEmpty() && *p != '\n')
            ++p;

        auto line = juce::String (start, p).trim();

        if (! p.isEmpty())
            ++p;

        if (! line.startsWith ("Xft.dpi:"))
            continue;

        auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        // The first Xft.dpi line decides: a value such as -96 or 96dpi ends the search.
        if (value.isEmpty() || ! value.containsOnly ("0123456789."))
            return 0.0;

        auto dpi = value.getDoubleValue();
        return dpi >= 48.0 && dpi <= 960.0 ? dpi : 0.0;
    }

    return 0.0;
}

double InterfaceScale::desktopScale (const juce::String& gdkScale, double xftDpi)
{
    auto whole = gdkScale.trim();

    // Two digits at most can't overflow; 0, or 5 and above, falls through to the DPI.
    if (whole.isNotEmpty() && whole.containsOnly ("0123456789") && whole.length() <= 2)
        if (auto factor = whole.getIntValue(); factor >= 1 && factor <= (int) maxScale)
            return (double) factor;

    // 110 dpi is 1.146, times 4 is 4.58, rounded 5, so 1.25. 72 dpi would give 0.75 and is raised
    // to 1.
    if (xftDpi > 0.0)
        return juce::jlimit (minScale, maxScale, std::round (xftDpi / 96.0 * 4.0) / 4.0);

    return 0.0;
}

double InterfaceScale::choose (int settingPercent, double desktop)
{
    switch (settingPercent)
    {
        case 100: case 125: case 150: case 200:
            return settingPercent / 100.0;

        default:
            return desktop > 0.0 ? desktop : 1.0;
    }
}

double InterfaceScale::readDesktopScale()
{
    auto resources = juce::String::fromUTF8 (DisplayConnection::readResources().c_str());
    return desktopScale (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}), parseXftDpi (resources));
}

double InterfaceScale::apply (int settingPercent)
{
    auto& desktop = juce::Desktop::getInstance();

    // What the toolkit found for the screen by itself: the display's scale over its own factor.
    double found = 1.0;

    if (auto* display = desktop.getDisplays().getPrimaryDisplay())
        if (desktop.getGlobalScaleFactor() > 0.0f && display->scale > 0.0)
            found = display->scale / desktop.getGlobalScaleFactor();

    // Without a word from the desktop, what the toolkit found stands.
    auto desktopSays = readDesktopScale();
    auto wanted = choose (settingPercent, desktopSays > 0.0 ? desktopSays : found);

    // With 2 wanted and 1.5 found, the factor is 1.333, and both multiply to 2.
    desktop.setGlobalScaleFactor ((float) (wanted / (found > 0.0 ? found : 1.0)));
    return wanted;
}
