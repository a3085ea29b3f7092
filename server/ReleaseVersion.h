#pragma once

#include <juce_core/juce_core.h>

/**
    Orders release ids the way people read them: "1.10" comes after "1.9", "2.0.3" after
    "2.0", "10" after "9".

    An id is read as a run of parts, each a run of digits or a run of letters; anything else
    (".", "-", "_", blanks) only separates them. Parts are compared in order: digit runs by their
    value (any length, leading zeros ignored), letter runs as text ignoring case, and a number is
    newer than letters in the same place ("1.0" after "1.a"). When every part compared is equal,
    the id with more parts is the newer one ("1.0.1" after "1.0", "2.3.1b" after "2.3.1"). Ids
    that differ only in letter case, leading zeros or separators compare equal.
*/
struct ReleaseVersion
{
    /** Negative when a is older than b, zero when they are the same release, positive when a is
        newer. */
    static int compare (const juce::String& a, const juce::String& b);

    static bool isNewer (const juce::String& candidate, const juce::String& installed)
    {
        return compare (candidate, installed) > 0;
    }
};
