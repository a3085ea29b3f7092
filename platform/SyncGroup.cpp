/*
 * Collects the files that checked writes have placed and syncs them together. The groups of a
 * thread form a stack: each remembers the one before it and puts it back when it ends, so they
 * must end in reverse order on the thread that made them. add() gathers both a file list and one
 * open folder per device, because sync() picks between the two by the final count.
 */
#include "SyncGroup.h"
#include "CheckedFile.h"
#include "SystemInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    thread_local SyncGroup* activeGroup = nullptr;
}

SyncGroup::SyncGroup() : previous (activeGroup)
{
    activeGroup = this;
}

SyncGroup::~SyncGroup()
{
    sync();
    jassert (activeGroup == this);
    activeGroup = previous;
}

SyncGroup* SyncGroup::current() noexcept
{
    return activeGroup;
}

void SyncGroup::add (const juce::File& file)
{
    // The 17th file empties the list, and later ones aren't listed either, since the count stays
    // above the limit until sync() resets it.
    if (++pendingFiles <= fewFiles)
        files.add (file);
    else
        files.clear();

    auto folder = file.getParentDirectory().getFullPathName();
    struct stat st {};

    if (::stat (folder.toRawUTF8(), &st) != 0 || folders.count (st.st_dev) != 0)
        return;

    int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
        folders[st.st_dev] = fd;
}

juce::String SyncGroup::sync()
{
    int error = 0;
    const bool fileByFile = pendingFiles <= fewFiles;

    if (fileByFile && CheckedFile::isSyncing())
    {
        juce::Array<juce::File> synced;

        for (auto& file : files)
        {
            // (a file gone since, replaced or removed by a later step, has nothing left to sync)
            int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

            // Only the first error is kept, and the remaining files are still synced.
            if (fd < 0 && errno != ENOENT && error == 0)
                error = errno;

            if (fd >= 0)
            {
                if (::fdatasync (fd) != 0 && error == 0)
                    error = errno;

                ::close (fd);
            }

            if (auto folder = file.getParentDirectory(); ! synced.contains (folder))
            {
                synced.add (folder);
                CheckedFile::syncFolder (folder);
            }
        }
    }

    for (auto& [device, fd] : folders)
    {
        if (! fileByFile && CheckedFile::isSyncing() && ::syncfs (fd) != 0 && error == 0)
            error = errno;

        ::close (fd);
    }

    folders.clear();
    files.clear();
    pendingFiles = 0;

    if (error == 0)
        return {};

    auto text = SystemInfo::getErrorText (error);
    // Set again last, because the calls since the failure may have changed errno.
    errno = error;
    return text;
}
