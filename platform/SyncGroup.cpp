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
    ++pendingFiles;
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

    for (auto& [device, fd] : folders)
    {
        if (CheckedFile::isSyncing() && ::syncfs (fd) != 0 && error == 0)
            error = errno;

        ::close (fd);
    }

    folders.clear();
    pendingFiles = 0;

    if (error == 0)
        return {};

    auto text = SystemInfo::getErrorText (error);
    errno = error;
    return text;
}
