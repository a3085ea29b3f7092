#include "PlatformFiles.h"
#include "WinePaths.h"

#include <sys/stat.h>

// The attribute is the owner's write permission rather than access(): the super-user may write
// anywhere, yet a file without write permission still counts as read-only for everyone.
bool PlatformFiles::isReadOnly (const juce::String& windowsPath)
{
    auto file = WinePaths::toHost (windowsPath);
    struct stat st {};

    if (file == juce::File() || stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;

    return (st.st_mode & S_IWUSR) == 0;
}

bool PlatformFiles::setReadOnly (const juce::String& windowsPath, bool readOnly)
{
    auto file = WinePaths::toHost (windowsPath);
    return file.exists() && file.setReadOnly (readOnly, false);
}
