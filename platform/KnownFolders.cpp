/*
 * Builds the Windows-form folders as plain strings from the logon name, without looking at the
 * disk, and converts the executable's host path through WinePaths. The name is read again on each
 * call.
 */
#include "KnownFolders.h"
#include "WinePaths.h"

using juce::String;

String KnownFolders::getLogonName()
{
    auto name = juce::SystemStats::getEnvironmentVariable ("USER", {}).trim();

    if (name.isEmpty())
        name = juce::SystemStats::getLogonName().trim();

    // Keeps the home path from ending in a bare backslash.
    if (name.isEmpty())
        name = "user";

    return name;
}

String KnownFolders::getUserHome()           { return "c:\\users\\" + getLogonName(); }
String KnownFolders::getApplicationData()    { return getUserHome() + "\\AppData\\Roaming"; }
String KnownFolders::getDesktop()            { return getUserHome() + "\\Desktop"; }

String KnownFolders::getProgramFile()
{
    return WinePaths::toWindows (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

String KnownFolders::getProgramFolder()
{
    return WinePaths::toWindows (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                     .getParentDirectory());
}
