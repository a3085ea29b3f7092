#pragma once

#include <juce_core/juce_core.h>

/**
    The user's and the program's folders, in Windows form.

    Home is c:\users\<logon name>, application data is home\AppData\Roaming and the desktop is
    home\Desktop, all inside the prefix (see WinePaths). The program folder is the folder of the
    running executable.
*/
class KnownFolders
{
public:
    /** The logon name used for the home folder ($USER, else the system's logon name). */
    static juce::String getLogonName();

    /** c:\users\<logon name> */
    static juce::String getUserHome();

    /** c:\users\<logon name>\AppData\Roaming */
    static juce::String getApplicationData();

    /** c:\users\<logon name>\Desktop */
    static juce::String getDesktop();

    /** The folder that holds the running program file, in Windows form. */
    static juce::String getProgramFolder();

    /** The running program file itself, in Windows form. */
    static juce::String getProgramFile();
};
