#pragma once

#include <juce_core/juce_core.h>

/**
    A plain-text report of this computer for the support data file: the operating system's
    release, the kernel, the processor, the memory, the mounted disks with their free space, the
    Wine prefix and, when a "wine" program is on the PATH, its version.

    Everything comes from the host's own facts (/etc/os-release, uname, /proc), read with a size
    bound; nothing is run through a shell.
*/
class SystemReport
{
public:
    /** The report's text. */
    static juce::String build();

    /** Writes the report to the file, replacing it; false when it could not be written. */
    static bool write (const juce::File& target);

    /** The version text "wine --version" prints, empty when there is no wine on the PATH or it
        did not answer within a few seconds. */
    static juce::String getWineVersion();

    /** The value of a KEY=value line of an os-release text, without its quotes. */
    static juce::String readOsReleaseValue (const juce::String& osReleaseText, const juce::String& key);

private:
    SystemReport() = delete;
};
