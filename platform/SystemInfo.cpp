/*
 * Answers questions about the host through JUCE and POSIX calls, keeping no state of its own.
 */
#include "SystemInfo.h"
#include "WinePaths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

bool SystemInfo::is64BitWindows()
{
    return juce::SystemStats::isOperatingSystem64Bit();
}

juce::String SystemInfo::getOperatingSystemName()
{
    return juce::SystemStats::getOperatingSystemName();
}

juce::uint32 SystemInfo::getVolumeNumberOfDriveC()
{
    auto path = WinePaths::getDriveC().getFullPathName();
    juce::uint64 id = 0;

    struct statvfs fs {};
    if (statvfs (path.toRawUTF8(), &fs) == 0)
        id = (juce::uint64) fs.f_fsid;

    // An id of 0, whether reported or left by a failed call, says nothing about the volume, so the
    // device number is used instead. If that fails too, the result is 0.
    if (id == 0)
    {
        struct stat st {};
        if (stat (path.toRawUTF8(), &st) == 0)
            id = (juce::uint64) st.st_dev;
    }

    // Folds the upper half into the lower so that both count: 0x0000000200000005 gives 5 ^ 2 = 7.
    return (juce::uint32) (id ^ (id >> 32));
}

juce::String SystemInfo::getLastErrorText()
{
    return getErrorText (errno);
}

juce::String SystemInfo::getErrorText (int errorNumber)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    auto* text = strerror_r (errorNumber, buffer, sizeof (buffer));
    return juce::String (juce::CharPointer_UTF8 (text));
}
