/*
 * Replaces files so that the target changes by a rename, not by writing into it. copy() and
 * write() drive a Placement: open() makes a temporary file, append() writes pieces while summing
 * length and CRC-32, and finish() flushes, reads the file back, compares and renames it over the
 * target. Once the temporary exists, a failing step calls abandon(), which closes and deletes it,
 * so callers must stop at the first non-empty text. commit() does the flush and rename for a file
 * that is already complete. Flushing depends on the shared syncing switch, and finish() leaves it
 * to a current SyncGroup.
 */
#include "CheckedFile.h"
#include "Crc32.h"
#include "PlatformFiles.h"
#include "SyncGroup.h"
#include "SystemInfo.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{
    std::atomic<bool> syncing { true };

    constexpr size_t chunkBytes = 256 * 1024;

    // The pointer goes into the file's own path string, so it is valid just while the file object
    // lives.
    const char* raw (const juce::File& file)    { return file.getFullPathName().toRawUTF8(); }

    /** The failure's text, with errno set to it for callers that read the last error. */
    juce::String failure (int error)
    {
        if (error == 0)
            error = EIO;

        errno = error;
        auto text = SystemInfo::getErrorText (error);
        // Set again because building the text may have changed it.
        errno = error;
        return text;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            auto written = ::write (fd, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            if (written == 0)
            {
                // A write of 0 bytes sets no errno, and without this exit the loop could run
                // forever.
                errno = EIO;
                return false;
            }

            // A write may take less than asked: of 262144 bytes, 100000 may go first, and the loop
            // goes on with the other 162144.
            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    ssize_t readSome (int fd, char* buffer, size_t size)
    {
        for (;;)
        {
            auto got = ::read (fd, buffer, size);

            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    /** The CRC-32 and length of a file as it can be read back now. */
    bool readBack (const juce::File& file, uLong& crc, juce::int64& length)
    {
        int fd = ::open (raw (file), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (fd < 0)
            return false;

        juce::HeapBlock<char> buffer (chunkBytes);
        crc = 0;
        length = 0;

        for (;;)
        {
            auto got = readSome (fd, buffer.get(), chunkBytes);

            if (got < 0)
            {
                // close() can overwrite errno, which the caller reports.
                auto error = errno;
                ::close (fd);
                errno = error;
                return false;
            }

            if (got == 0)
                break;

            crc = Crc32::update ((uint32_t) crc, buffer.get(), (size_t) got);
            length += got;
        }

        ::close (fd);
        return true;
    }

    /** Writes the temporary file from a producer of chunks, then checks and places it. */
    class Placement
    {
    public:
        Placement (const juce::File& t, const juce::File& named)
            : target (t), temporary (named != juce::File() ? named : CheckedFile::temporaryFor (t)) {}

        juce::String open (mode_t mode)
        {
            if (target == juce::File() || target.isDirectory())
                return failure (target == juce::File() ? ENOENT : EISDIR);

            // A leftover of a killed write (or a link someone put there) goes first.
            if (::unlink (raw (temporary)) != 0 && errno != ENOENT)
                return failure (errno);

            // O_EXCL makes this fail if the name has been taken again since the unlink, so the
            // data goes into a file created here.
            fd = ::open (raw (temporary), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);

            if (fd < 0)
                return failure (errno);

            // From here on abandon() may delete the temporary; before this it could be someone
            // else's file.
            created = true;

            // fchmod isn't cut by the umask, so the bits arrive as asked. Mode 0 keeps what open()
            // gave: 0666 under a umask of 022 becomes 0644.
            if (mode != 0 && ::fchmod (fd, mode) != 0)
                return abandon (errno);

            return {};
        }

        juce::String append (const char* data, size_t size)
        {
            // The tests' simulations of a full disk and of an ordinary user's rights.
            if (auto refused = PlatformFiles::checkWrite (temporary, (juce::int64) size))
                return abandon (refused);

            if (! writeAll (fd, data, size))
                return abandon (errno);

            // Summed from memory, not from the file, so that finish() has something independent to
            // compare with.
            crc = Crc32::update ((uint32_t) crc, data, (size_t) size);
            length += (juce::int64) size;
            return {};
        }

        juce::String finish (juce::int64 expectedLength)
        {
            auto* group = SyncGroup::current();

            // Flushed before the rename, or a crash could leave the target's name on data that
            // never reached the disk. Within a group the target is handed over below instead.
            if (syncing && group == nullptr && ::fdatasync (fd) != 0)
                return abandon (errno);

            auto closing = ::close (fd);
            // Cleared even when close() failed, so that abandon() doesn't close the same number
            // twice.
            fd = -1;

            if (closing != 0)
                return abandon (errno);

            uLong writtenCrc = 0;
            juce::int64 writtenLength = 0;

            if (! readBack (temporary, writtenCrc, writtenLength))
                return abandon (errno);

            // What is on disk must be what was meant, byte for byte.
            if (writtenLength != length || writtenLength != expectedLength || writtenCrc != crc)
                return abandon (EIO);

            // rename() replaces the target in one step but works just within one file system, so a
            // temporary named by the caller must lie on the target's.
            if (std::rename (raw (temporary), raw (target)) != 0)
                return abandon (errno);

            // The temporary name is gone, so the destructor has nothing to delete.
            created = false;

            if (group != nullptr)
                group->add (target);
            else if (syncing)
                CheckedFile::syncFolder (target.getParentDirectory());

            return {};
        }

        juce::String abandon (int error)
        {
            if (error == 0)
                error = EIO;

            if (fd >= 0)
                ::close (fd);

            fd = -1;

            if (created)
                ::unlink (raw (temporary));

            created = false;
            return failure (error);
        }

        ~Placement()
        {
            // Covers a placement that is left without finish() or abandon().
            if (fd >= 0 || created)
                abandon (EIO);
        }

    private:
        juce::File target, temporary;
        int fd = -1;
        bool created = false;
        uLong crc = 0;
        juce::int64 length = 0;
    };

    /** The permission bits a new file gets: the old target's when there is one. */
    mode_t modeFor (const juce::File& target)
    {
        struct stat st {};

        // A link or a missing target gives 0, which open() takes as no mode to set.
        if (::lstat (raw (target), &st) == 0 && S_ISREG (st.st_mode))
            return st.st_mode & 07777;

        return 0;
    }
}

//==============================================================================
juce::String CheckedFile::copy (const juce::File& source, const juce::File& target, const juce::File& temporary)
{
    int in = ::open (raw (source), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

    if (in < 0)
        return failure (errno);

    struct stat st {};

    if (::fstat (in, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        auto error = S_ISDIR (st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
        ::close (in);
        return failure (error);
    }

    Placement placement (target, temporary);
    auto result = placement.open (st.st_mode & 07777);

    if (result.isEmpty())
    {
        juce::HeapBlock<char> buffer (chunkBytes);
        juce::int64 total = 0;

        for (;;)
        {
            auto got = readSome (in, buffer.get(), chunkBytes);

            if (got < 0)
            {
                result = placement.abandon (errno);
                break;
            }

            if (got == 0)
            {
                // A source that changed size while it was read is no copy of it.
                result = total == (juce::int64) st.st_size ? placement.finish (total) : placement.abandon (EIO);
                break;
            }

            total += got;
            result = placement.append (buffer.get(), (size_t) got);

            if (result.isNotEmpty())
                break;
        }

    }

    // Callers may read errno after a failure, so close() mustn't change it.
    const auto error = errno;
    ::close (in);
    errno = error;
    return result;
}

juce::String CheckedFile::write (const juce::File& target, const void* data, size_t numBytes,
                                 const juce::File& temporary)
{
    Placement placement (target, temporary);
    auto result = placement.open (modeFor (target));

    auto* bytes = static_cast<const char*> (data);
    size_t done = 0;

    // 600000 bytes go out as 262144, 262144 and 75712. With 0 bytes the loop is skipped and
    // finish() places an empty file.
    while (result.isEmpty() && done < numBytes)
    {
        auto step = juce::jmin (chunkBytes, numBytes - done);
        result = placement.append (bytes + done, step);
        done += step;
    }

    if (result.isEmpty())
        result = placement.finish ((juce::int64) numBytes);

    return result;
}

juce::String CheckedFile::writeText (const juce::File& target, const juce::String& text, const juce::File& temporary)
{
    // The byte count leaves out the terminating null, so none lands in the file.
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), temporary);
}

juce::String CheckedFile::commit (const juce::File& complete, const juce::File& target)
{
    if (syncing)
    {
        int fd = ::open (raw (complete), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (fd < 0)
            return failure (errno);

        // The content has to reach the disk before the new name does. On failure the complete file
        // stays where it is.
        if (::fdatasync (fd) != 0)
        {
            auto error = errno;
            ::close (fd);
            return failure (error);
        }

        ::close (fd);
    }

    if (std::rename (raw (complete), raw (target)) != 0)
        return failure (errno);

    if (syncing)
        syncFolder (target.getParentDirectory());

    return {};
}

juce::File CheckedFile::temporaryFor (const juce::File& target)
{
    auto name = target.getFileName();
    // "a.orv" becomes "a.orv.temp" and "a.txt" becomes "a.txt.orv.temp": both endings satisfy
    // isTemporaryName().
    return target.getSiblingFile (name.endsWithIgnoreCase (".orv") ? name + ".temp" : name + ".orv.temp");
}

bool CheckedFile::isTemporaryName (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (".orv.temp");
}

bool CheckedFile::syncFolder (const juce::File& folder)
{
    int fd = ::open (raw (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // Syncing the folder makes the rename itself last; syncing the file covers its data. finish()
    // and commit() don't look at the result, as the target is already in place.
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

void CheckedFile::setSyncing (bool on)
{
    syncing = on;
}

bool CheckedFile::isSyncing() noexcept
{
    return syncing;
}
