#pragma once

#include <juce_core/juce_core.h>

/**
    The temporary file of one download, which a download that breaks off may leave for the next
    attempt to continue.

    The body goes to the destination with its extension replaced by ".tmp". Beside it a small
    record (the destination with the extension ".resume", a JSON object) keeps what the next
    attempt needs: the address, the length the server declared, its validator (a strong ETag,
    else Last-Modified) and how many bytes of the file are written and synced. The file is
    synced, and the record rewritten through CheckedFile, every syncStepBytes and when the
    download breaks off; the record never claims a byte that is not on the disk.

    The next attempt, in the same job or in a later program, asks for the rest with a Range
    request and If-Range with the validator. Only a 206 whose Content-Range starts at the kept
    length and ends at the recorded length, and whose validator (when it sends one) is the
    recorded one, is appended; a 200 starts the file again from its first byte; any other
    answer is never written. A record that can't be read, that names another file (another
    address that doesn't serve the same archive, another length) or claims more than the file
    holds is thrown away with its file.

    Without a validator or a declared length a download can't be continued: its file is
    removed when it breaks off, as is the file of a download that isn't resumable at all.

    One object is used by one thread at a time.
*/
class PartialDownload
{
public:
    /** What the kept file and its record say. */
    struct Record
    {
        juce::String address;
        juce::int64 length = -1;
        juce::String validator;
        juce::int64 synced = 0;

        juce::String toJson() const;

        /** Reads a record's text; false when it isn't a sound record. */
        static bool fromJson (const juce::String& text, Record& record);
    };

    /** What to do with an answer. */
    enum class Decision
    {
        write,        /**< the body goes on at the current length (from 0 after a start over) */
        startOver,    /**< the answer can't be appended: ask again for the whole file */
        refuse        /**< an answer that is no part of the file (an error status) */
    };

    /** @param destination        the complete file's place (host path)
        @param address            the address asked
        @param sameFileAddresses  other addresses that serve the same file: a file kept from
                                  one of them may be continued from this one
        @param resumable          false: the file never outlives the download */
    PartialDownload (const juce::File& destination, const juce::String& address,
                     const juce::StringArray& sameFileAddresses, bool resumable);

    ~PartialDownload();

    /** Opens the temporary file, keeping what a sound record claims of an earlier attempt;
        returns the system's text when the file can't be opened. */
    juce::String open();

    /** Bytes already in the file when the answer starts; the Range asks for what follows. */
    juce::int64 getOffset() const noexcept             { return offset; }

    /** The header lines of the next request: Range and If-Range, or nothing. */
    juce::String getRequestHeaders() const;

    /** Looks at an answer before its body is written.

        @param status         the HTTP status
        @param declared       the declared Content-Length, -1 when none
        @param contentRange   the Content-Range header, empty when none
        @param etag           the ETag header, empty when none
        @param lastModified   the Last-Modified header, empty when none */
    Decision accept (int status, juce::int64 declared, const juce::String& contentRange,
                     const juce::String& etag, const juce::String& lastModified);

    /** Why the last answer wasn't written (for the log). */
    const juce::String& getRefusal() const noexcept    { return refusal; }

    /** Appends a piece of the body; false when it could not be written. */
    bool write (const char* data, size_t size);

    /** Bytes the file holds (written, not necessarily synced). */
    juce::int64 getLength() const noexcept             { return offset + written; }

    /** The whole file's length, -1 when unknown. */
    juce::int64 getTotalLength() const noexcept        { return record.length; }

    /** True when every write so far succeeded. */
    bool writesSucceeded() const noexcept              { return writeError == 0; }

    /** True when the file holds the whole length and was written without an error. */
    bool isComplete() const;

    /** Puts a complete file in place of the destination and removes the record; the
        system's text on failure. */
    juce::String complete();

    /** The download broke off: a resumable file is synced and recorded for the next attempt,
        any other is removed. */
    void keep();

    /** Removes the file and its record. */
    void discard();

    juce::File getTemporaryFile() const                { return temporaryFile; }
    juce::File getRecordFile() const                   { return recordFile; }

    /** The record file beside a download's temporary file. */
    static juce::File recordFileFor (const juce::File& temporaryFile);

    /** Reads a record file (bounded); false when there is no sound one. */
    static bool readRecord (const juce::File& recordFile, Record& record);

    /** Parses "bytes first-last/total"; false for anything else. */
    static bool parseContentRange (const juce::String& text, juce::int64& first, juce::int64& last, juce::int64& total);

    /** The validator of an answer: a strong ETag, else Last-Modified; empty when neither. */
    static juce::String validatorOf (const juce::String& etag, const juce::String& lastModified);

    static constexpr juce::int64 syncStepBytes = 8 * 1024 * 1024;
    static constexpr juce::int64 maxRecordBytes = 8192;
    static constexpr int writeBufferBytes = 32768;

private:
    bool flushBuffer();
    bool sync();
    bool truncateTo (juce::int64 length);
    void writeRecord();
    void closeFile();

    const juce::File destination, temporaryFile, recordFile;
    const juce::String address;
    const juce::StringArray sameFileAddresses;
    const bool resumable;

    Record record;
    int fd = -1;
    int writeError = 0;
    juce::int64 offset = 0, written = 0, syncedUpTo = 0;
    juce::MemoryBlock buffer;
    size_t buffered = 0;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartialDownload)
};
