/*
 * Finds one entry of a zip archive through the central directory and spoils its data in a copy.
 * All checks come before the result is filled, so a refusal leaves it empty. Flipping a byte
 * changes no length; cutting the data moves all that follows, so the sizes and offsets stored in
 * the headers are then rewritten to match.
 */
#include "ArchiveDamage.h"

#include <algorithm>
#include <vector>

namespace
{
    // Zip numbers are little-endian and may lie at odd addresses, so they are put together byte by
    // byte.
    juce::uint16 read16 (const juce::uint8* p)   { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 read32 (const juce::uint8* p)   { return (juce::uint32) read16 (p) | ((juce::uint32) read16 (p + 2) << 16); }

    void write32 (juce::uint8* p, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (8 * i));
    }

    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature    = 0x04034b50;
    constexpr size_t endOfDirectorySize = 22, directoryEntrySize = 46, localHeaderSize = 30;

    struct Entry
    {
        size_t directoryPosition;    // of its central directory record
        juce::uint16 method;
        juce::uint32 compressedSize, localOffset;
    };
}

bool ArchiveDamage::apply (const juce::MemoryBlock& archive, Kind kind, juce::MemoryBlock& result)
{
    result.reset();

    auto* data = static_cast<const juce::uint8*> (archive.getData());
    const auto size = archive.getSize();

    if (size < endOfDirectorySize)
        return false;

    // The end record can be followed by a comment, so the search starts at the last place it fits
    // and walks back to the first byte.
    size_t end = size - endOfDirectorySize;

    while (read32 (data + end) != endOfDirectorySignature)
        if (end-- == 0)
            return false;

    const auto entries = read16 (data + end + 10);
    const size_t directoryStart = read32 (data + end + 16);

    std::vector<Entry> list;

    for (size_t p = directoryStart, i = 0; i < entries; ++i)
    {
        if (p + directoryEntrySize > end || read32 (data + p) != directoryEntrySignature)
            return false;

        list.push_back ({ p, read16 (data + p + 10), read32 (data + p + 20), read32 (data + p + 42) });
        p += directoryEntrySize + read16 (data + p + 28) + read16 (data + p + 30) + read16 (data + p + 32);
    }

    const auto wantedMethod = kind == Kind::flipStoredByte ? 0 : 8;
    // Two bytes are the least that can be halved with something both kept and removed.
    auto victim = std::find_if (list.begin(), list.end(), [&] (const Entry& e)
                                { return e.method == wantedMethod && e.compressedSize >= 2; });

    if (victim == list.end() || victim->localOffset + localHeaderSize > directoryStart
         || read32 (data + victim->localOffset) != localHeaderSignature)
        return false;

    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's.
    const size_t dataStart = victim->localOffset + localHeaderSize
                              + read16 (data + victim->localOffset + 26) + read16 (data + victim->localOffset + 28);

    if (dataStart + victim->compressedSize > directoryStart)
        return false;

    if (kind != Kind::cutDeflateStream)
    {
        result = archive;
        static_cast<juce::uint8*> (result.getData())[dataStart + victim->compressedSize / 2] ^= 0xff;
        return true;
    }

    // Drop the second half of the entry's data and move everything after it down.
    const juce::uint32 kept = victim->compressedSize / 2, removed = victim->compressedSize - kept;
    // With 101 bytes of data starting at 100, 50 are kept and 51 removed, so a directory that
    // began at 201 now begins at 150. Checksum and unpacked size stay as they were.
    result.append (data, dataStart + kept);
    result.append (data + dataStart + kept + removed, size - (dataStart + kept + removed));

    auto* out = static_cast<juce::uint8*> (result.getData());
    write32 (out + victim->localOffset + 18, kept);

    for (auto& e : list)
    {
        // The directory lies behind the data, so each record has moved down by the removed length,
        // while local headers move only when they come after the damaged entry.
        auto* record = out + e.directoryPosition - removed;

        if (e.directoryPosition == victim->directoryPosition)
            write32 (record + 20, kept);

        if (e.localOffset > victim->localOffset)
            write32 (record + 42, e.localOffset - removed);
    }

    write32 (out + end - removed + 16, (juce::uint32) (directoryStart - removed));
    return true;
}
