#pragma once

#include <juce_core/juce_core.h>

/** Facts about the machine that the program reports or decides on. */
class SystemInfo
{
public:
    /** True when the program counts as running on 64-bit Windows: on a 64-bit host. */
    static bool is64BitWindows();

    /** The operating system's name, for support reports. */
    static juce::String getOperatingSystemName();

    /** The volume number of drive c:, a stable 32-bit number of the file system that holds it. */
    static juce::uint32 getVolumeNumberOfDriveC();

    /** The system's text for the last error of the calling thread. */
    static juce::String getLastErrorText();

    /** The system's text for an error number. */
    static juce::String getErrorText (int errorNumber);
};
