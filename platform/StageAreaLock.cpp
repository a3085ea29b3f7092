/*
 * Keeps an exclusive flock on one open descriptor, which doubles as the state: fd is 0 or above
 * exactly while the lock is held between calls, so a failed attempt closes it and puts -1 back.
 */
#include "StageAreaLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StageAreaLock::~StageAreaLock()
{
    release();
}

bool StageAreaLock::tryAcquire (const juce::File& stageArea)
{
    heldElsewhere = false;

    if (fd >= 0)
        return true;

    if (stageArea == juce::File())
        return false;

    auto path = stageArea.getChildFile (lockFileName).getFullPathName();
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);

    if (fd < 0)
        return false;

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return true;

        if (errno != EINTR)
        {
            // Read errno before close() below, which may change it.
            heldElsewhere = errno == EWOULDBLOCK;
            break;
        }
    }

    ::close (fd);
    fd = -1;
    return false;
}

void StageAreaLock::release()
{
    if (fd < 0)
        return;

    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
}
