#pragma once

#include <juce_core/juce_core.h>

struct zip;
struct zip_file;

/**
    Writes the data of a zip archive's entries (an archive opened with libzip) into files,
    checking every entry as it goes: the CRC-32 and the uncompressed size that the archive's
    central directory records, a clean end of the deflate stream, and the success of every
    write. A file whose entry fails any check is removed, so a damaged entry never leaves a file
    behind.

    Stored and deflated entries are read raw and checked here; the other methods that the
    system's libzip can decompress (bzip2, xz, ...) are decompressed by libzip and checked here
    as well. Encrypted entries and methods libzip can't decompress are refused.
*/
class ZipEntryWriter
{
public:
    /** The archive stays owned by the caller and must outlive the writer. */
    explicit ZipEntryWriter (zip* archive);
    ~ZipEntryWriter();

    /** Writes the data of the entry at that index of the central directory to the file,
        replacing it. Returns an error text naming what failed, or an empty text; on failure
        the file does not exist afterwards. */
    juce::String write (juce::int64 index, const juce::String& name, const juce::File& target);

    static constexpr int pieceBytes = 1048576;

    /** How every error of the writing side begins (the target file can't be made or written:
        a full disk, a folder without write permission), as opposed to damage in the archive. */
    static constexpr const char* writeFailurePrefix = "Failed to write to target file: ";

    /** The name of a zip compression method for messages ("LZMA" for 14), or empty. */
    static juce::String methodName (int method);

private:
    struct Expected
    {
        juce::String name;
        juce::uint64 size = 0, compressedSize = 0;
        juce::uint32 crc = 0;
        bool inflate = false;
    };

    juce::String copyData (zip_file* source, const Expected&, juce::FileOutputStream& out);
    juce::String readError (zip_file* source, const Expected&) const;

    zip* archive;
    juce::HeapBlock<char> inBuffer, outBuffer;

    struct Inflater;
    std::unique_ptr<Inflater> inflater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipEntryWriter)
};
