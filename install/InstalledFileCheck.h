#pragma once

#include <juce_core/juce_core.h>

struct SettingsBlock;

/**
    Checks, after a job, that the plug-in binaries it placed are there and are what a host will
    load: each file exists with the size it had in its archive; a ".dll", ".vst3" or
    ".aaxplugin" binary is a Windows image of the word size of the folder it is in (the 64-bit
    or the 32-bit plug-in folder, or inside a bundle its "Contents/<arch>" folder); a bundle in a
    plug-in folder has the "Contents/<arch>" folder the hosts of that folder's word size look in
    ("x86_64-win" or "x86-win" for VST3, "x64" or "Win32" for AAX).

    The job records each placed binary as an entry of its cache changes: "=", the size, a blank
    and the Windows-form path (see makeEntry). Paths are resolved through WinePaths.
*/
class InstalledFileCheck
{
public:
    /** @param folders64  the plug-in folders whose plug-ins must be 64-bit (Windows form)
        @param folders32  those whose plug-ins must be 32-bit */
    InstalledFileCheck (const juce::StringArray& folders64, const juce::StringArray& folders32);

    /** The check for the plug-in folders of the settings. */
    static InstalledFileCheck forSettings (const SettingsBlock& settings);

    /** True for a file name a host loads as a plug-in binary. */
    static bool isPluginBinary (const juce::String& path);

    /** The cache-change entry of a placed binary of that size. */
    static juce::String makeEntry (const juce::String& windowsPath, juce::int64 size);

    /** Reads an entry made by makeEntry; false for any other cache change. */
    static bool parseEntry (const juce::String& entry, juce::String& windowsPath, juce::int64& size);

    /** Checks the binaries the entries among the changes name (other changes are skipped; a
        path met twice counts with its last size). Returns one line per problem, such as
        "Raven.vst3 is a 32-bit plug-in in the 64-bit folder"; empty when all is right. */
    juce::StringArray check (const juce::StringArray& changes) const;

    /** Checks one placed file; a negative size is not compared. Empty when it is right, and
        for a file outside the plug-in folders (a runtime library in the system folder). */
    juce::StringArray checkFile (const juce::String& windowsPath, juce::int64 size) const;

private:
    int expectedBits (const juce::File& file) const;
    juce::String checkBundle (const juce::File& bundle, int bits) const;

    juce::Array<juce::File> hostFolders64, hostFolders32;

    JUCE_LEAK_DETECTOR (InstalledFileCheck)
};
