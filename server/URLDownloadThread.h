#pragma once

#include "TransferThread.h"
#include "TransferRate.h"
#include <atomic>

/**
    One GET whose body is streamed into a file, run once by a transfer worker, with a
    progress report every second and a cancel check.

    The body goes to the destination with its extension replaced by ".tmp" (see
    PartialDownload), 256 KiB at a time through a 32 KiB write buffer, and is moved onto the
    destination only when it is complete: the server declared a length, exactly that many bytes
    are in the file and nothing failed to be written.

    A resumable download that breaks off (the network, a stall, a stop, the program ended)
    keeps its temporary file and a record of it; the next download of the same destination
    asks only for the rest (Range with If-Range), from the same address or from one of the
    addresses said to serve the same file. An answer that can't be appended (a 200, another
    validator, a wrong Content-Range) starts the file again from its first byte, in the same
    download. Without resume the temporary file never survives the thread.

    An answer that can never be complete is not written out: the download stops as soon as the
    answer declares no length, or declares or delivers more than the most the requester expects
    (maximumBytes). An answer with an error status is never written. Providers may redirect
    (content delivery networks do), but only from http to http or https and from https to
    https, at most 5 times (see CurlEasy). Proxies are libcurl's: http_proxy, https_proxy and
    no_proxy (and their upper-case forms) from the environment.

    The download stops as soon as the cancel source (the requester's worker thread) has been
    asked to exit. A cancelled download leaves the success flag true but produces no file; the
    requester tests the cancel condition itself. An incomplete download sets the success flag
    to false, and the error code to 1 when the file could not be written.

    The destination may be given in Windows form or as a host path.
*/
class URLDownloadThread final  : public TransferThread,
                                 private juce::HighResolutionTimer
{
public:
    enum Phase
    {
        started   = 0,
        progress  = 1,
        finished  = 2,
        cancelled = 3,
        failed    = 4
    };

    /** Called with (phase, context 1, context 2, destination path, downloaded, total size,
        elapsed milliseconds, bytes per second). Phase-1 reports come from a timer thread, all
        others from the download thread; elapsed means something only in phases 2, 3 and 4; the
        speed is averaged over the last few seconds, 0 while unknown. */
    using ProgressCallback = void (*) (int phase, void* context1, void* context2,
                                       const juce::String& destinationPath,
                                       float downloaded, float totalSize, double elapsed,
                                       double bytesPerSecond);

    /** Whether a download may continue a file an earlier one left. */
    struct Resume
    {
        bool enabled;           // false when the Resume is value-initialised ({})

        /** Other addresses that serve the same file (the providers of one archive). */
        juce::StringArray sameFileAddresses;
    };

    /** Starts the download.

        @param progressValue  read at the start and written back with the final figure, so
                              that consecutive downloads accumulate one running total
        @param cancelSource   the requester's worker thread; may be null
        @param successFlag    receives the outcome; must outlive the thread
        @param errorCode      set to 1 when the file could not be written; must outlive the thread
        @param maximumBytes   the most the file may hold (-1: no bound but the declared length)
        @param resume         whether the file survives a break-off for the next download
    */
    URLDownloadThread (const juce::String& threadName, void* context1, void* context2,
                       const juce::String& url, const juce::String& destinationPath,
                       ProgressCallback progressCallback, float totalSize, float* progressValue,
                       juce::Thread* cancelSource, bool* successFlag, int* errorCode,
                       juce::int64 maximumBytes = -1, Resume resume = {});

    /** Asks the transfer to stop and waits for it to end. */
    ~URLDownloadThread() override;

    /** After the end: the byte the download started from (what an earlier one left). */
    juce::int64 getStartOffset() const noexcept      { return startOffset; }

    /** Body bytes this download received and wrote, whatever became of them. */
    juce::int64 getBytesReceived() const noexcept    { return bytesReceived.load(); }

    /** After the end: the bytes the temporary file holds (0 when it was removed or completed). */
    juce::int64 getFileLength() const noexcept      { return fileLength; }

    /** After the end: why a kept file was not continued (empty when it was, or there was none). */
    const juce::String& getStartOverReason() const noexcept    { return startOverReason; }

    static constexpr int copyStepBytes = 262144;
    static constexpr int writeBufferBytes = 32768;
    static constexpr int progressPeriodMs = 1000;

private:
    void transfer() override;
    void hiResTimerCallback() override;
    bool isCancelled() const;
    void report (int phase, double elapsed);

    std::atomic<float> downloaded { 0.0f };
    std::atomic<juce::int64> bytesReceived { 0 };
    std::atomic<double> bytesPerSecond { 0.0 };
    TransferRate rate;            // used by the timer thread only
    juce::int64 startOffset = 0, fileLength = 0;
    juce::String startOverReason;
    const Resume resume;
    const juce::String url;
    const juce::String destinationPath;
    const float totalSize;
    const juce::int64 maximumBytes;
    double startTime = 0.0;
    float* const progressValue;
    void* const context1;
    void* const context2;
    juce::Thread* const cancelSource;
    bool* const successFlag;
    int* const errorCode;
    const ProgressCallback progressCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (URLDownloadThread)
};
