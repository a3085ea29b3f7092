/*
 * Replaces the permission bits of group and others on the host file, so that 0700 becomes 0777 and
 * 0640 becomes 0666.
 */
#include "PlatformAccess.h"
#include "WinePaths.h"

#include <sys/stat.h>

bool PlatformAccess::grantFullAccessToUsers (const juce::String& windowsPath)
{
    auto file = WinePaths::toHost (windowsPath);
    struct stat st {};

    if (file == juce::File() || stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;

    auto mode = st.st_mode & (S_IRWXU | S_ISUID | S_ISGID | S_ISVTX);
    mode |= S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

    // A folder gets search permission even where its owner lacks it.
    if ((st.st_mode & S_IXUSR) != 0 || S_ISDIR (st.st_mode))
        mode |= S_IXGRP | S_IXOTH;

    return chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
}
