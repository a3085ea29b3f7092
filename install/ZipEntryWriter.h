#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Writes the data of a zip archive's entries into files, checking every entry as it goes:
    the CRC-32 and the uncompressed size that the archive's central directory records, a clean
    end of the deflate stream, and the success of every write. A file whose entry fails any
    check is removed, so a damaged entry never leaves a file behind.

    Entries are numbered in the central directory's order (the order juce::ZipFile lists them).
    Stored and deflated entries are read; encrypted entries and other methods are refused.
*/
class ZipEntryWriter
{
public:
    explicit ZipEntryWriter (const juce::File& archive);
    ~ZipEntryWriter();

    /** The number of entries the central directory holds; 0 when it can't be read. */
    int getNumEntries() const noexcept      { return (int) records.size(); }

    /** The entry's name as the directory records it (UTF-8). */
    juce::String getName (int index) const;

    /** Writes the entry's data to the file, replacing it. Returns an error text naming what
        failed, or an empty text; on failure the file does not exist afterwards. */
    juce::String write (int index, const juce::File& target);

    static constexpr int pieceBytes = 262144;

    /** How every error of the writing side begins (the target file can't be made or written:
        a full disk, a folder without write permission), as opposed to damage in the archive. */
    static constexpr const char* writeFailurePrefix = "Failed to write to target file: ";

private:
    struct Record
    {
        juce::String name;
        juce::uint32 crc = 0, compressedSize = 0, uncompressedSize = 0, localOffset = 0;
        juce::uint16 method = 0, flags = 0;
    };

    void readDirectory();
    juce::String copyData (const Record&, juce::int64 dataStart, juce::FileOutputStream& out);

    juce::File archiveFile;
    std::unique_ptr<juce::FileInputStream> input;
    std::vector<Record> records;
    juce::HeapBlock<char> inBuffer, outBuffer;

    struct Inflater;
    std::unique_ptr<Inflater> inflater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipEntryWriter)
};
