/*
 * Copies one archive entry into a file and checks it on the way. write() reads the directory's
 * record of the entry, refuses what can't be read, clears the target's place and opens both ends.
 * copyData() then moves the data in pieces of at most 1 MiB, inflating deflated ones itself, and
 * compares length and CRC-32 with the record at the end. Errors travel back as texts, an empty one
 * meaning success, and write() deletes the target when copyData() returns one. The buffers and the
 * decompressor are kept between entries, so a writer handles one entry at a time.
 */
#include "ZipEntryWriter.h"
#include "platform/Crc32.h"
#include "platform/PlatformFiles.h"

#include <cstring>

#include <sys/stat.h>

#include <zip.h>
#include <zlib.h>

/** One raw-deflate decompressor, reset for every entry. */
struct ZipEntryWriter::Inflater
{
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer, and
    // with a positive value inflate would reject them.
    Inflater()      { ok = inflateInit2 (&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()     { if (ok) inflateEnd (&stream); }

    z_stream stream {};
    bool ok = false;
};

ZipEntryWriter::ZipEntryWriter (zip* archiveToRead)
    : archive (archiveToRead)
{
}

ZipEntryWriter::~ZipEntryWriter() = default;

juce::String ZipEntryWriter::methodName (int method)
{
    switch (method)
    {
        case ZIP_CM_STORE:      return "stored";
        case ZIP_CM_DEFLATE:    return "deflate";
        case ZIP_CM_DEFLATE64:  return "deflate64";
        case ZIP_CM_IMPLODE:    return "implode";
        case ZIP_CM_SHRINK:     return "shrink";
        case ZIP_CM_BZIP2:      return "bzip2";
        case ZIP_CM_LZMA:       return "LZMA";
        case ZIP_CM_LZMA2:      return "LZMA2";
        case 93:                return "Zstandard";
        case ZIP_CM_XZ:         return "xz";
        case ZIP_CM_JPEG:       return "JPEG";
        case ZIP_CM_WAVPACK:    return "WavPack";
        case ZIP_CM_PPMD:       return "PPMd";
        default:                return {};
    }
}

namespace
{
    /** The entry's file in libzip, closed when it goes. */
    struct OpenEntry
    {
        OpenEntry (zip* archive, juce::int64 index, zip_flags_t flags)
            : file (zip_fopen_index (archive, (zip_uint64_t) index, flags)) {}

        ~OpenEntry()    { if (file != nullptr) zip_fclose (file); }

        zip_file_t* file;
    };
}

juce::String ZipEntryWriter::write (juce::int64 index, const juce::String& name, const juce::File& target)
{
    zip_stat_t stat;
    zip_stat_init (&stat);

    if (zip_stat_index (archive, (zip_uint64_t) index, 0, &stat) != 0)
        return "The archive's directory can't be read";

    constexpr auto needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;

    // The call can succeed with fields left unset, so each value used below must be marked as
    // valid.
    if ((stat.valid & needed) != needed)
        return "The archive's directory can't be read";

    if (stat.encryption_method != ZIP_EM_NONE)
        return "Entry " + name + " is encrypted";

    // Other methods come out of libzip already decompressed, so copyData() treats a bzip2 entry
    // like a stored one.
    const bool raw = stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE;

    if (! raw && ! zip_compression_method_supported (stat.comp_method, 0))
        return "Entry " + name + " uses an unknown compression method (" + juce::String (stat.comp_method) + ")";

    Expected expected;
    expected.name = name;
    expected.size = stat.size;
    expected.compressedSize = stat.comp_size;
    expected.crc = stat.crc;
    expected.inflate = stat.comp_method == ZIP_CM_DEFLATE;

    // Stored and deflated data are read as they lie in the archive and checked here.
    OpenEntry source (archive, index, raw ? ZIP_FL_COMPRESSED : 0);

    if (source.file == nullptr)
        return "Entry " + name + " can't be read (" + juce::String (zip_strerror (archive)) + ")";

    // A link in the file's place (even a dangling one) goes, rather than being written through.
    struct stat existing {};

    // lstat finds the link itself, even one whose target is gone. An ordinary file must go as
    // well: FileOutputStream appends to an existing file, so old bytes would stay in front of the
    // new ones.
    if (::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0 && ! target.deleteFile())
        return writeFailurePrefix + target.getFullPathName();

    juce::String error;

    {
        // Unbuffered: the pieces are large, and every write reports its own success.
        juce::FileOutputStream out (target, 0);

        if (out.failedToOpen())
            return writeFailurePrefix + target.getFullPathName();

        // The stream closes at the end of this block, before the file of a failed entry is
        // deleted.
        error = copyData (source.file, expected, out);
    }

    if (error.isNotEmpty())
        target.deleteFile();

    return error;
}

juce::String ZipEntryWriter::readError (zip_file* source, const Expected& expected) const
{
    auto* error = zip_file_get_error (source);

    // The CRC and decompression codes come from entries that libzip decompresses; raw reads leave
    // those checks to copyData().
    switch (error != nullptr ? error->zip_err : ZIP_ER_READ)
    {
        case ZIP_ER_CRC:                return "Entry " + expected.name + " is damaged (CRC-32 mismatch)";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:    return "Entry " + expected.name + " is damaged (the compressed data is invalid)";
        case ZIP_ER_EOF:
        case ZIP_ER_INCONS:             return "Entry " + expected.name + " is cut short in the archive";
        default:                        break;
    }

    return "Entry " + expected.name + " can't be read (" + juce::String (zip_error_strerror (error)) + ")";
}

juce::String ZipEntryWriter::copyData (zip_file* source, const Expected& expected, juce::FileOutputStream& out)
{
    // Allocated at the first entry and reused after that.
    if (inBuffer == nullptr)
    {
        inBuffer.malloc (pieceBytes);
        outBuffer.malloc (pieceBytes);
    }

    if (expected.inflate)
    {
        if (inflater == nullptr)
            inflater = std::make_unique<Inflater>();

        // The last entry may have stopped in the middle of its stream; the reset drops that state.
        if (! inflater->ok || inflateReset (&inflater->stream) != Z_OK)
            return "The decompressor can't be started";
    }

    // Writes the piece, unless the disk refuses it first; the error names the file and why.
    auto write = [&] (const void* data, size_t size) -> juce::String
    {
        juce::String reason;

        // A non-zero answer is taken as an errno value, and nothing is written then.
        if (auto refused = PlatformFiles::checkWrite (out.getFile(), (juce::int64) size))
            reason = std::strerror (refused);
        else if (! out.write (data, size))
            reason = out.getStatus().getErrorMessage();
        else
            return {};

        return writeFailurePrefix + out.getFile().getFullPathName() + " (" + reason + ")";
    };

    uLong crc = 0;
    juce::uint64 produced = 0;

    // Checks and writes a piece of uncompressed data.
    auto take = [&] (const char* data, size_t size) -> juce::String
    {
        // Counted before writing: with a recorded size of 10 and 8 bytes done, a piece of 4 makes
        // 12 and is refused whole.
        produced += size;

        // More than the directory announces is already wrong; don't write it.
        if (produced > expected.size)
            return "Entry " + expected.name + " is damaged (it holds more than its recorded size)";

        crc = Crc32::update ((uint32_t) crc, data, (size_t) size);
        return write (data, size);
    };

    // Some archivers record an empty file as a deflated entry without any data.
    bool streamEnded = ! expected.inflate || (expected.compressedSize == 0 && expected.size == 0);

    while (! (expected.inflate && streamEnded))
    {
        const auto got = zip_fread (source, inBuffer.get(), (zip_uint64_t) pieceBytes);

        if (got < 0)
            return readError (source, expected);

        if (got == 0)
            break;

        if (! expected.inflate)
        {
            if (auto failed = take (inBuffer.get(), (size_t) got); failed.isNotEmpty())
                return failed;

            continue;
        }

        auto& z = inflater->stream;
        z.next_in = reinterpret_cast<Bytef*> (inBuffer.get());
        z.avail_in = (uInt) got;

        // One input piece can fill the output buffer several times. A piece that inflates to 2.5
        // MiB takes three rounds: two hand on a full 1 MiB, the third 0.5 MiB with room left over.
        for (;;)
        {
            z.next_out = reinterpret_cast<Bytef*> (outBuffer.get());
            z.avail_out = (uInt) pieceBytes;

            const auto result = inflate (&z, Z_NO_FLUSH);

            // Happens when the last round filled the output exactly and used up the input: the
            // extra round finds nothing pending, which is no damage.
            if (result == Z_BUF_ERROR && z.avail_in == 0)
                break;   // nothing left to do with this piece

            if (result != Z_OK && result != Z_STREAM_END)
                return "Entry " + expected.name + " is damaged (the compressed data is invalid)";

            const auto made = (uInt) pieceBytes - z.avail_out;

            if (made > 0)
                if (auto failed = take (outBuffer.get(), made); failed.isNotEmpty())
                    return failed;

            if (result == Z_STREAM_END)
            {
                streamEnded = true;
                break;
            }

            // Spare output room shows that inflate holds nothing back. With a full buffer more may
            // be pending, so another round is needed even without input.
            if (z.avail_in == 0 && z.avail_out > 0)
                break;
        }
    }

    // The input ran out before the deflate end mark, which the length alone might not show.
    if (! streamEnded)
        return "Entry " + expected.name + " is damaged (the compressed data ends early)";

    if (produced != expected.size)
        return "Entry " + expected.name + " is damaged (" + juce::String ((juce::int64) produced) + " bytes instead of "
                 + juce::String ((juce::int64) expected.size) + ")";

    if ((juce::uint32) crc != expected.crc)
        return "Entry " + expected.name + " is damaged (CRC-32 mismatch)";

    return {};
}
