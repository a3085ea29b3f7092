#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

/**
    A real small filesystem for the tests of a full disk: a tmpfs mounted on a folder of the
    test's world, filled up to a chosen number of free pages, unmounted again at the end.

    Mounting needs the super-user (CI runs the tests as root); without it mount() fails and the
    test skips with the reason it gives.
*/
class SmallDisk
{
public:
    SmallDisk() = default;
    ~SmallDisk()    { unmount(); }

    /** Mounts a tmpfs of the size on the folder (created when missing). Empty text on success,
        else why it could not be done. */
    juce::String mount (const juce::File& folder, int kilobytes)
    {
        if (geteuid() != 0)
            return "mounting a small filesystem needs the super-user";

        folder.createDirectory();
        auto options = "size=" + juce::String (kilobytes) + "k,mode=0755";

        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.toRawUTF8()) != 0)
            return "mount of a tmpfs failed: " + juce::String (std::strerror (errno));

        mountPoint = folder;
        return {};
    }

    /** Free bytes of the filesystem now. */
    juce::int64 freeBytes() const
    {
        struct statvfs st {};
        statvfs (mountPoint.getFullPathName().toRawUTF8(), &st);
        return (juce::int64) st.f_bavail * (juce::int64) st.f_frsize;
    }

    /** Writes a filler file that leaves exactly the number of free pages; false when the
        filesystem doesn't end up that way. */
    bool fill (int pagesLeft)
    {
        filler = mountPoint.getChildFile (".filler");
        const juce::int64 page = 4096;
        auto toWrite = freeBytes() - pagesLeft * page;

        int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);

        if (fd < 0)
            return false;

        juce::HeapBlock<char> block (page, true);

        while (toWrite > 0)
        {
            auto step = (size_t) juce::jmin (toWrite, page);

            if (::write (fd, block.get(), step) != (ssize_t) step)
                break;

            toWrite -= (juce::int64) step;
        }

        ::close (fd);
        return freeBytes() == pagesLeft * page;
    }

    /** Makes room again: the filler goes. */
    void makeRoom()     { filler.deleteFile(); }

    void unmount()
    {
        if (mountPoint == juce::File())
            return;

        if (::umount (mountPoint.getFullPathName().toRawUTF8()) != 0)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);

        mountPoint = juce::File();
    }

private:
    juce::File mountPoint, filler;

    JUCE_DECLARE_NON_COPYABLE (SmallDisk)
};
