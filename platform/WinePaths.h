#pragma once

#include <juce_core/juce_core.h>

/**
    Maps the program's Windows-form paths onto the host file system, the way Wine does.

    Drive c: is $WINEPREFIX/drive_c (default ~/.wine/drive_c, created when missing), z: is the
    host's root, and any other letter is $WINEPREFIX/dosdevices/<letter>: when that exists.
    Both "\" and "/" separate components. Windows ignores letter case, so every component of a
    mapped path resolves to an existing entry whatever its case; a component that does not exist
    yet keeps the case it is written in.

    Everything above this layer keeps paths in Windows form and converts them here, at the file
    system boundary.
*/
class WinePaths
{
public:
    /** The prefix folder: $WINEPREFIX, or ~/.wine when the variable is not set. */
    static juce::File getPrefix();

    /** The host folder of drive c:, created when missing. */
    static juce::File getDriveC();

    /** The host folder of a drive letter, or an invalid File when that drive does not exist. */
    static juce::File getDriveRoot (juce::juce_wchar letter);

    /** True when the path starts with a letter and a colon of an existing drive. */
    static bool driveExists (const juce::String& windowsPath);

    /** The host file a Windows-form path names, or an invalid File when it has no drive or its
        drive does not exist. A host path starting with "/" is accepted as it is. */
    static juce::File toHost (const juce::String& windowsPath);

    /** What to show a user for a Windows-form path: the host path
        ("/home/me/.wine/drive_c/Program Files/Common Files/VST3"), or the text unchanged when it
        names no existing drive. */
    static juce::String toHostText (const juce::String& windowsPath);

    /** The Windows form of a host file: c:\... under drive_c, z:\... elsewhere. */
    static juce::String toWindows (const juce::File& hostFile);

    /** True for "\" and "/". */
    static bool isSeparator (juce::juce_wchar c) noexcept  { return c == '\\' || c == '/'; }

    /** A host path below folder, by a relative path with either separator (an archive entry's
        name, a path component). Unlike File::getChildFile, a name starting with "~" stays a
        name instead of becoming a home folder (or, for an unknown user, a relative path). ".."
        climbs (never above "/"); the result is not checked against the folder. */
    static juce::File childOf (const juce::File& folder, const juce::String& relativePath);

private:
    static juce::File resolveComponents (juce::File root, const juce::String& rest);
};
