/*
 * Reads the read-only attribute from the owner's write bit, and can make write checks fail on
 * demand. The two simulate functions change one shared state under its lock and recompute any,
 * which checkWrite() tests before it takes the lock. An allowed checkWrite() below the limited
 * folder uses up its budget, so it is to be called once for each write.
 */
#include "PlatformFiles.h"
#include "WinePaths.h"

#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <mutex>

// The attribute is the owner's write permission rather than access(): the super-user may write
// anywhere, yet a file without write permission still counts as read-only for everyone.
bool PlatformFiles::isReadOnly (const juce::String& windowsPath)
{
    auto file = WinePaths::toHost (windowsPath);
    struct stat st {};

    // A path that can't be resolved or examined counts as not read-only.
    if (file == juce::File() || stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;

    return (st.st_mode & S_IWUSR) == 0;
}

bool PlatformFiles::setReadOnly (const juce::String& windowsPath, bool readOnly)
{
    auto file = WinePaths::toHost (windowsPath);
    // The second argument keeps the change to this one entry, without going into a folder's
    // contents.
    return file.exists() && file.setReadOnly (readOnly, false);
}

//==============================================================================
namespace
{
    struct WriteSimulation
    {
        std::atomic<bool> any { false };
        std::mutex lock;
        juce::File fullFolder;
        juce::int64 bytesLeft = -1;
        bool ordinaryUser = false;
    };

    WriteSimulation& writeSimulation()
    {
        static WriteSimulation s;
        return s;
    }
}

int PlatformFiles::checkWrite (const juce::File& file, juce::int64 bytes)
{
    auto& s = writeSimulation();

    if (! s.any)
        return 0;

    std::lock_guard<std::mutex> g (s.lock);

    if (s.ordinaryUser)
    {
        struct stat st {};
        auto folder = file.getParentDirectory();

        if (stat (folder.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
            return EACCES;

        // A file that doesn't exist yet depends on its folder alone.
        if (stat (file.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
            return EACCES;
    }

    if (s.bytesLeft >= 0 && file.isAChildOf (s.fullFolder))
    {
        // With 100 bytes left, a write of 60 leaves 40. A following one of 50 fails and empties
        // the budget, so even 1 byte fails after it.
        if (bytes > s.bytesLeft)
        {
            s.bytesLeft = 0;
            return ENOSPC;
        }

        s.bytesLeft -= bytes;
    }

    return 0;
}

void PlatformFiles::simulateDiskSpace (const juce::File& folder, juce::int64 bytesLeft)
{
    auto& s = writeSimulation();
    std::lock_guard<std::mutex> g (s.lock);
    s.fullFolder = folder;
    s.bytesLeft = bytesLeft < 0 ? -1 : bytesLeft;
    s.any = s.bytesLeft >= 0 || s.ordinaryUser;
}

void PlatformFiles::simulateOrdinaryUser (bool on)
{
    auto& s = writeSimulation();
    std::lock_guard<std::mutex> g (s.lock);
    s.ordinaryUser = on;
    // Ending one simulation leaves the other on.
    s.any = s.bytesLeft >= 0 || s.ordinaryUser;
}
