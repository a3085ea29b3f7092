/*
 * Writes one download's body to a temporary file through a small buffer and keeps a JSON record of
 * how much of it can be continued. Calls run in order: open() settles what is kept and sets
 * offset, getRequestHeaders() asks for the rest, accept() judges the answer, write() takes the
 * body, and complete(), keep() or discard() ends it. After startOver the offset is 0, so the next
 * headers are empty and the whole file is asked for. offset, written and syncedUpTo carry the
 * position between these steps, and writeError, once set, makes write() refuse more data.
 */
#include "PartialDownload.h"
#include "CurlEasy.h"
#include "platform/CheckedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The pointer belongs to the File's own string, so it is valid only as long as that File
    // lives.
    const char* raw (const juce::File& f)     { return f.getFullPathName().toRawUTF8(); }

    /** A validator goes out as a header value: printable ASCII only, so no line break in it can
        add a header of its own. */
    bool isHeaderValue (const juce::String& text)
    {
        for (auto c : text)
            if (c < 0x20 || c > 0x7e)
                return false;

        // An empty text passes here, so callers that need a validator test for emptiness
        // themselves.
        return text.length() <= 1024;
    }

    /** A whole number of bytes from a header field: digits only, no sign, no overflow. */
    bool parseCount (const juce::String& text, juce::int64& value)
    {
        // Eighteen digits at most stay below the largest int64, about 9.2e18, so the conversion
        // can't overflow.
        if (text.isEmpty() || text.length() > 18 || ! text.containsOnly ("0123456789"))
            return false;

        value = text.getLargeIntValue();
        return true;
    }
}

//==============================================================================
juce::String PartialDownload::Record::toJson() const
{
    auto* o = new juce::DynamicObject();
    // The var holds the reference that owns the object; o is valid only while v lives.
    juce::var v (o);
    o->setProperty ("address", address);
    o->setProperty ("length", length);
    o->setProperty ("validator", validator);
    o->setProperty ("synced", synced);
    return juce::JSON::toString (v, true);
}

bool PartialDownload::Record::fromJson (const juce::String& text, Record& record)
{
    // Outside data: a flat object of four members, nothing else is looked at.
    if (text.length() > (int) maxRecordBytes || ! text.trimStart().startsWithChar ('{'))
        return false;

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject())
        return false;

    // A missing member comes back as a void var, which fails the type tests below.
    auto length = parsed["length"], synced = parsed["synced"];

    // A length such as 1.5, true or "100" is refused here and never converted to a number.
    if (! (length.isInt() || length.isInt64()) || ! (synced.isInt() || synced.isInt64())
         || ! parsed["address"].isString() || ! parsed["validator"].isString())
        return false;

    Record r;
    r.address = parsed["address"].toString();
    r.validator = parsed["validator"].toString();
    r.length = (juce::int64) length;
    r.synced = (juce::int64) synced;

    if (! CurlEasy::isWebAddress (r.address) || r.validator.isEmpty() || ! isHeaderValue (r.validator)
         || r.length <= 0 || r.synced <= 0 || r.synced > r.length)
        return false;

    // The caller's record is assigned only after every test has passed, so a false return leaves
    // it as it was.
    record = r;
    return true;
}

//==============================================================================
PartialDownload::PartialDownload (const juce::File& d, const juce::String& a,
                                  const juce::StringArray& others, bool canResume)
    : destination (d),
      temporaryFile (d == juce::File() ? juce::File() : d.withFileExtension (".tmp")),
      recordFile (recordFileFor (temporaryFile)),
      address (a),
      sameFileAddresses (others),
      resumable (canResume)
{
}

// Closes the descriptor only: buffered bytes are not flushed and no record is written, so
// complete(), keep() or discard() has to come first.
PartialDownload::~PartialDownload()
{
    closeFile();
}

juce::File PartialDownload::recordFileFor (const juce::File& temporaryFile)
{
    return temporaryFile == juce::File() ? juce::File() : temporaryFile.withFileExtension (".resume");
}

bool PartialDownload::readRecord (const juce::File& file, Record& record)
{
    struct stat info {};

    // Bounded before it is read; a link is no record.
    if (::lstat (raw (file), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxRecordBytes)
        return false;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    juce::MemoryBlock data;
    // One byte more than allowed is asked for, so a file that grew after lstat() shows up as 8193
    // bytes and is refused instead of being cut to a readable size.
    in.readIntoMemoryBlock (data, maxRecordBytes + 1);

    if ((juce::int64) data.getSize() > maxRecordBytes)
        return false;

    return Record::fromJson (data.toString(), record);
}

bool PartialDownload::parseContentRange (const juce::String& text, juce::int64& first, juce::int64& last, juce::int64& total)
{
    auto t = text.trim();

    if (! t.startsWithIgnoreCase ("bytes "))
        return false;

    t = t.substring (6).trim();
    auto range = t.upToFirstOccurrenceOf ("/", false, false);
    auto size = t.fromFirstOccurrenceOf ("/", false, false);

    if (! t.containsChar ('/') || ! range.containsChar ('-'))
        return false;

    return parseCount (range.upToFirstOccurrenceOf ("-", false, false), first)
            && parseCount (range.fromFirstOccurrenceOf ("-", false, false), last)
            && parseCount (size, total)
            && first <= last && last < total;
}

juce::String PartialDownload::validatorOf (const juce::String& etag, const juce::String& lastModified)
{
    // A weak ETag may not be used with If-Range.
    auto e = etag.trim();

    // A weak or unprintable ETag isn't fatal: Last-Modified is tried next.
    if (e.isNotEmpty() && ! e.startsWith ("W/") && isHeaderValue (e))
        return e;

    auto m = lastModified.trim();
    return isHeaderValue (m) ? m : juce::String();
}

//==============================================================================
juce::String PartialDownload::open()
{
    if (destination == juce::File())
        return "no destination";

    Record kept;
    bool keep = false;

    if (resumable && readRecord (recordFile, kept))
    {
        struct stat info {};
        // The file may be longer than the record claims, since bytes can be written after the last
        // sync, but a shorter one has lost recorded bytes and can't be continued.
        const bool fileSound = ::lstat (raw (temporaryFile), &info) == 0 && S_ISREG (info.st_mode)
                                && (juce::int64) info.st_size >= kept.synced;

        keep = fileSound && (kept.address == address || sameFileAddresses.contains (kept.address));
    }

    if (! keep)
    {
        // Not continued: whatever was there goes (a link is removed, never followed).
        if (::unlink (raw (temporaryFile)) != 0 && errno != ENOENT)
            return juce::String (strerror (errno));

        recordFile.deleteFile();
        kept = {};
    }

    // There is no O_TRUNC because kept bytes must survive the opening; truncateTo() below cuts the
    // file to the right length. O_NOFOLLOW makes the opening fail if a link has taken the name.
    fd = ::open (raw (temporaryFile), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);

    if (fd < 0)
        return juce::String (strerror (errno));

    record = kept;
    // With 1000 bytes recorded and 1000 synced, the offset becomes 999, the request asks for
    // "bytes=999-" and the fitting answer is "bytes 999-999/1000".
    offset = keep ? kept.synced : 0;

    // A file that is whole on disk asks for its last byte again, so that the server still
    // confirms it is the file it serves before it is used.
    if (keep && offset == kept.length)
        --offset;

    written = 0;
    syncedUpTo = offset;
    buffer.setSize ((size_t) writeBufferBytes);
    buffered = 0;
    writeError = 0;

    // Bytes past the synced length may be anything a killed program left.
    if (! truncateTo (offset))
        return juce::String (strerror (writeError));

    return {};
}

juce::String PartialDownload::getRequestHeaders() const
{
    // A fresh start has offset 0 and sends no range. Without a validator a range would be
    // unguarded, as the server could not tell that its file has changed.
    if (offset <= 0 || record.validator.isEmpty())
        return {};

    return "Range: bytes=" + juce::String (offset) + "-\nIf-Range: " + record.validator;
}

// Must run before the first write() of an answer, as it sets the offset and the record that the
// body is counted against. With 4000 of 10000 bytes kept, a 206 has to say "bytes 4000-9999/10000"
// and, if it declares a length, 6000.
PartialDownload::Decision PartialDownload::accept (int status, juce::int64 declared, const juce::String& contentRange,
                                                   const juce::String& etag, const juce::String& lastModified)
{
    refusal.clear();
    const auto validator = validatorOf (etag, lastModified);

    if (status == 206)
    {
        juce::int64 first = 0, last = 0, total = 0;

        if (! parseContentRange (contentRange, first, last, total))
            refusal = "a Content-Range that can't be read (" + contentRange.substring (0, 100) + ")";
        else if (first != offset || last != total - 1)
            refusal = "the range " + contentRange.substring (0, 100) + " is not the rest from byte " + juce::String (offset);
        else if (offset > 0 && total != record.length)
            refusal = "the file's length is " + juce::String (total) + ", not " + juce::String (record.length);
        else if (offset > 0 && validator.isNotEmpty() && validator != record.validator)
            refusal = "the file has changed (" + validator.substring (0, 100) + ")";
        else if (declared >= 0 && declared != total - first)
            refusal = "a declared length that doesn't match its range";

        if (refusal.isNotEmpty())
        {
            // Nothing of this answer is written; the next request asks for the whole file.
            truncateTo (0);
            offset = 0;
            written = 0;
            syncedUpTo = 0;
            record = {};
            recordFile.deleteFile();
            return Decision::startOver;
        }

        // A partial answer from byte 0 covers the whole file, so the record is made from it as for
        // a 200. When continuing, the kept record stays.
        if (offset == 0)
            record = { address, total, validator, 0 };

        return Decision::write;
    }

    if (status >= 200 && status <= 299)
    {
        // The whole file: whatever was kept goes.
        if (offset > 0 || written > 0)
        {
            // If the cut fails, writeError is set and write() then refuses the body.
            truncateTo (0);
            recordFile.deleteFile();
        }

        offset = 0;
        written = 0;
        syncedUpTo = 0;
        // A declared length of -1 is stored as it is; writeRecord() then writes nothing and
        // isComplete() stays false.
        record = { address, declared, validator, 0 };
        return Decision::write;
    }

    // File, offset and record are left untouched, so what was kept can still be continued later.
    refusal = "HTTP status " + juce::String (status);
    return Decision::refuse;
}

bool PartialDownload::write (const char* data, size_t size)
{
    if (fd < 0 || writeError != 0)
        return false;

    while (size > 0)
    {
        // There is always room for at least one byte here, because a full buffer is flushed at the
        // end of each pass.
        auto n = juce::jmin (size, buffer.getSize() - buffered);
        memcpy (static_cast<char*> (buffer.getData()) + buffered, data, n);
        buffered += n;
        // Bytes count as written once they are in the buffer, so getLength() can run ahead of the
        // file on disk.
        written += (juce::int64) n;
        data += n;
        size -= n;

        if (buffered == buffer.getSize() && ! flushBuffer())
            return false;
    }

    // What is synced is claimed in the record, a few megabytes at a time.
    if (getLength() - syncedUpTo >= syncStepBytes)
    {
        // The order matters: flush, then sync, then record. A record written earlier could claim
        // bytes that a crash would lose.
        if (! flushBuffer() || ! sync())
            return false;

        writeRecord();
    }

    return true;
}

bool PartialDownload::flushBuffer()
{
    if (buffered == 0)
        return writeError == 0;

    auto* p = static_cast<const char*> (buffer.getData());
    auto left = buffered;

    while (left > 0)
    {
        // The system may take fewer bytes than offered, so the loop goes on from where it stopped.
        auto n = ::write (fd, p, left);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            // A write that returns 0 sets no errno; ENOSPC stands in, so that a failure always
            // leaves writeError non-zero.
            writeError = n < 0 ? errno : ENOSPC;
            return false;
        }

        p += n;
        left -= (size_t) n;
    }

    buffered = 0;
    return true;
}

// Call only after a successful flushBuffer(): syncedUpTo takes getLength(), which includes
// buffered bytes.
bool PartialDownload::sync()
{
    if (CheckedFile::isSyncing() && ::fdatasync (fd) != 0)
    {
        writeError = errno;
        return false;
    }

    syncedUpTo = getLength();
    return true;
}

bool PartialDownload::truncateTo (juce::int64 length)
{
    if (fd < 0)
        return false;

    // ftruncate() doesn't move the write position. Without the seek, a file just opened with 4000
    // kept bytes would be overwritten from byte 0.
    if (::ftruncate (fd, (off_t) length) != 0 || ::lseek (fd, (off_t) length, SEEK_SET) < 0)
    {
        writeError = errno;
        return false;
    }

    return true;
}

void PartialDownload::writeRecord()
{
    // These are the conditions fromJson() demands, so no record is written that the next attempt
    // would refuse for them.
    if (! resumable || record.length <= 0 || record.validator.isEmpty() || syncedUpTo <= 0)
        return;

    auto r = record;
    r.synced = syncedUpTo;

    // A record that can't be written leaves the last one, which claims less.
    CheckedFile::writeText (recordFile, r.toJson());
}

void PartialDownload::closeFile()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

// Buffered bytes are counted too, so a true result still needs complete() to flush them.
bool PartialDownload::isComplete() const
{
    return writeError == 0 && record.length >= 0 && getLength() == record.length;
}

juce::String PartialDownload::complete()
{
    if (! flushBuffer())
    {
        closeFile();
        return juce::String (strerror (writeError));
    }

    closeFile();

    // The size is taken from the disk, not from the counters, before the file may replace the
    // destination.
    if (temporaryFile.getSize() != record.length)
        return "the file holds " + juce::String (temporaryFile.getSize()) + " bytes, not " + juce::String (record.length);

    auto error = CheckedFile::commit (temporaryFile, destination);
    recordFile.deleteFile();
    return error;
}

// Call it once, while the file is open: with the descriptor closed it falls through to discard().
// A flush that works followed by a failed sync also ends there.
void PartialDownload::keep()
{
    const bool flushed = fd >= 0 && flushBuffer();

    if (resumable && flushed && record.length > 0 && record.validator.isNotEmpty() && getLength() > 0 && sync())
    {
        writeRecord();
        closeFile();
        return;
    }

    // A failed write leaves the last record, which claims only what was synced before.
    if (resumable && fd >= 0 && ! flushed && recordFile.existsAsFile())
    {
        closeFile();
        return;
    }

    discard();
}

void PartialDownload::discard()
{
    closeFile();
    ::unlink (raw (temporaryFile));
    recordFile.deleteFile();
}
