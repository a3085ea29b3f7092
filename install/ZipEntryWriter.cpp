#include "ZipEntryWriter.h"
#include "platform/PlatformFiles.h"

#include <cstring>

#include <zlib.h>

namespace
{
    juce::uint16 read16 (const void* p)
    {
        auto* b = static_cast<const juce::uint8*> (p);
        return (juce::uint16) (b[0] | (b[1] << 8));
    }

    juce::uint32 read32 (const void* p)
    {
        auto* b = static_cast<const juce::uint8*> (p);
        return (juce::uint32) read16 (b) | ((juce::uint32) read16 (b + 2) << 16);
    }

    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature    = 0x04034b50;
    constexpr int endOfDirectorySize = 22, directoryEntrySize = 46, localHeaderSize = 30;
    constexpr int maxCommentLength = 65535;
}

/** One raw-deflate decompressor, reset for every entry. */
struct ZipEntryWriter::Inflater
{
    Inflater()      { ok = inflateInit2 (&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()     { if (ok) inflateEnd (&stream); }

    z_stream stream {};
    bool ok = false;
};

ZipEntryWriter::ZipEntryWriter (const juce::File& archive)
    : archiveFile (archive)
{
    input = std::make_unique<juce::FileInputStream> (archiveFile);

    if (input->failedToOpen())
        input.reset();
    else
        readDirectory();
}

ZipEntryWriter::~ZipEntryWriter() = default;

void ZipEntryWriter::readDirectory()
{
    const auto size = input->getTotalLength();

    if (size < endOfDirectorySize)
        return;

    // The end record sits in the last 22 bytes plus at most a maximal comment.
    const auto tailStart = juce::jmax ((juce::int64) 0, size - endOfDirectorySize - maxCommentLength);
    juce::MemoryBlock tail;
    input->setPosition (tailStart);

    if (input->readIntoMemoryBlock (tail, (ssize_t) (size - tailStart)) != (size_t) (size - tailStart))
        return;

    auto* bytes = static_cast<const char*> (tail.getData());
    int end = (int) tail.getSize() - endOfDirectorySize;

    while (end >= 0 && read32 (bytes + end) != endOfDirectorySignature)
        --end;

    if (end < 0)
        return;

    const auto count = read16 (bytes + end + 10);
    juce::int64 directoryStart = read32 (bytes + end + 16);
    const auto directoryEnd = tailStart + end;

    if (directoryStart > directoryEnd)
        return;

    juce::MemoryBlock directory;
    input->setPosition (directoryStart);

    if (input->readIntoMemoryBlock (directory, (ssize_t) (directoryEnd - directoryStart))
            != (size_t) (directoryEnd - directoryStart))
        return;

    auto* d = static_cast<const char*> (directory.getData());
    const auto length = directory.getSize();
    size_t pos = 0;

    for (int i = 0; i < count; ++i)
    {
        if (pos + directoryEntrySize > length || read32 (d + pos) != directoryEntrySignature)
            break;

        const auto nameLength = read16 (d + pos + 28);

        if (pos + directoryEntrySize + nameLength > length)
            break;

        Record r;
        r.flags            = read16 (d + pos + 8);
        r.method           = read16 (d + pos + 10);
        r.crc              = read32 (d + pos + 16);
        r.compressedSize   = read32 (d + pos + 20);
        r.uncompressedSize = read32 (d + pos + 24);
        r.localOffset      = read32 (d + pos + 42);
        r.name             = juce::String::fromUTF8 (d + pos + directoryEntrySize, nameLength);
        records.push_back (r);

        pos += (size_t) directoryEntrySize + nameLength + read16 (d + pos + 30) + read16 (d + pos + 32);
    }
}

juce::String ZipEntryWriter::getName (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? records[(size_t) index].name : juce::String();
}

juce::String ZipEntryWriter::write (int index, const juce::File& target)
{
    if (input == nullptr || ! juce::isPositiveAndBelow (index, getNumEntries()))
        return "The archive's directory can't be read";

    auto& record = records[(size_t) index];

    if ((record.flags & 1) != 0)
        return "Entry " + record.name + " is encrypted";

    if (record.method != 0 && record.method != 8)
        return "Entry " + record.name + " uses an unknown compression method (" + juce::String (record.method) + ")";

    char header[localHeaderSize];

    if (! input->setPosition (record.localOffset)
         || input->read (header, localHeaderSize) != localHeaderSize
         || read32 (header) != localHeaderSignature)
        return "Entry " + record.name + " has no local header";

    const auto dataStart = (juce::int64) record.localOffset + localHeaderSize + read16 (header + 26) + read16 (header + 28);

    if (dataStart + record.compressedSize > input->getTotalLength())
        return "Entry " + record.name + " reaches past the end of the archive";

    // A link in the file's place (even a dangling one) goes, rather than being written through.
    if ((target.exists() || target.isSymbolicLink()) && ! target.deleteFile())
        return writeFailurePrefix + target.getFullPathName();

    juce::String error;

    {
        // Unbuffered: the pieces are large, and every write reports its own success.
        juce::FileOutputStream out (target, 0);

        if (out.failedToOpen())
            return writeFailurePrefix + target.getFullPathName();

        error = copyData (record, dataStart, out);
    }

    if (error.isNotEmpty())
        target.deleteFile();

    return error;
}

juce::String ZipEntryWriter::copyData (const Record& record, juce::int64 dataStart, juce::FileOutputStream& out)
{
    if (inBuffer == nullptr)
    {
        inBuffer.malloc (pieceBytes);
        outBuffer.malloc (pieceBytes);
    }

    const bool deflated = record.method == 8;

    if (deflated)
    {
        if (inflater == nullptr)
            inflater = std::make_unique<Inflater>();

        if (! inflater->ok || inflateReset (&inflater->stream) != Z_OK)
            return "The decompressor can't be started";
    }

    // Writes the piece, unless the disk refuses it first; the error names the file and why.
    auto write = [&] (const void* data, size_t size) -> juce::String
    {
        juce::String reason;

        if (auto refused = PlatformFiles::checkWrite (out.getFile(), (juce::int64) size))
            reason = std::strerror (refused);
        else if (! out.write (data, size))
            reason = out.getStatus().getErrorMessage();
        else
            return {};

        return writeFailurePrefix + out.getFile().getFullPathName() + " (" + reason + ")";
    };

    input->setPosition (dataStart);
    juce::uint32 remaining = record.compressedSize;
    uLong crc = crc32 (0, nullptr, 0);
    juce::uint64 produced = 0;
    // Some archivers record an empty file as a deflated entry without any data.
    bool streamEnded = ! deflated || (record.compressedSize == 0 && record.uncompressedSize == 0);

    while (remaining > 0 && ! (deflated && streamEnded))
    {
        const auto want = (int) juce::jmin ((juce::uint32) pieceBytes, remaining);

        if (input->read (inBuffer.get(), want) != want)
            return "Entry " + record.name + " is cut short in the archive";

        remaining -= (juce::uint32) want;

        if (! deflated)
        {
            crc = crc32 (crc, reinterpret_cast<const Bytef*> (inBuffer.get()), (uInt) want);
            produced += (juce::uint64) want;

            if (auto failed = write (inBuffer.get(), (size_t) want); failed.isNotEmpty())
                return failed;

            continue;
        }

        auto& z = inflater->stream;
        z.next_in = reinterpret_cast<Bytef*> (inBuffer.get());
        z.avail_in = (uInt) want;

        for (;;)
        {
            z.next_out = reinterpret_cast<Bytef*> (outBuffer.get());
            z.avail_out = (uInt) pieceBytes;

            const auto result = inflate (&z, Z_NO_FLUSH);

            if (result == Z_BUF_ERROR && z.avail_in == 0)
                break;   // nothing left to do with this piece

            if (result != Z_OK && result != Z_STREAM_END)
                return "Entry " + record.name + " is damaged (the compressed data is invalid)";

            const auto made = (uInt) pieceBytes - z.avail_out;

            if (made > 0)
            {
                crc = crc32 (crc, reinterpret_cast<const Bytef*> (outBuffer.get()), made);
                produced += made;

                // More than the directory announces is already wrong; don't write it.
                if (produced > record.uncompressedSize)
                    return "Entry " + record.name + " is damaged (it holds more than its recorded size)";

                if (auto failed = write (outBuffer.get(), made); failed.isNotEmpty())
                    return failed;
            }

            if (result == Z_STREAM_END)
            {
                streamEnded = true;
                break;
            }

            if (z.avail_in == 0 && z.avail_out > 0)
                break;
        }
    }

    if (! streamEnded)
        return "Entry " + record.name + " is damaged (the compressed data ends early)";

    if (produced != record.uncompressedSize)
        return "Entry " + record.name + " is damaged (" + juce::String ((juce::int64) produced) + " bytes instead of "
                 + juce::String ((juce::int64) record.uncompressedSize) + ")";

    if ((juce::uint32) crc != record.crc)
        return "Entry " + record.name + " is damaged (CRC-32 mismatch)";

    return {};
}
