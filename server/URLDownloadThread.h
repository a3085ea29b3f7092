#pragma once

#include "TransferThread.h"
#include <atomic>

/**
    One GET whose body is streamed into a file, run once by a transfer worker, with a
    progress report every second and a cancel check.

    The body goes to the destination with its extension replaced by ".tmp", 256 KiB at a time
    through a 32 KiB write buffer, and is copied onto the destination only when it is complete:
    the server declared a length, exactly that many bytes arrived and the temporary file holds
    them all. The temporary file never survives the thread.

    An answer that can never be complete is not written out: the download stops as soon as the
    answer declares no length, or declares or delivers more than the most the requester expects
    (maximumBytes). Providers may redirect (content delivery networks do), but only from http to
    http or https and from https to https, at most 5 times (see CurlEasy).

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
        elapsed milliseconds). Phase-1 reports come from a timer thread, all others from the
        download thread; elapsed means something only in phases 2, 3 and 4. */
    using ProgressCallback = void (*) (int phase, void* context1, void* context2,
                                       const juce::String& destinationPath,
                                       float downloaded, float totalSize, double elapsed);

    /** Starts the download.

        @param progressValue  read at the start and written back with the final figure, so
                              that consecutive downloads accumulate one running total
        @param cancelSource   the requester's worker thread; may be null
        @param successFlag    receives the outcome; must outlive the thread
        @param errorCode      set to 1 when the file could not be written; must outlive the thread
        @param maximumBytes   the most the file may hold (-1: no bound but the declared length)
    */
    URLDownloadThread (const juce::String& threadName, void* context1, void* context2,
                       const juce::String& url, const juce::String& destinationPath,
                       ProgressCallback progressCallback, float totalSize, float* progressValue,
                       juce::Thread* cancelSource, bool* successFlag, int* errorCode,
                       juce::int64 maximumBytes = -1);

    /** Asks the transfer to stop and waits for it to end. */
    ~URLDownloadThread() override;

    static constexpr int copyStepBytes = 262144;
    static constexpr int writeBufferBytes = 32768;
    static constexpr int progressPeriodMs = 1000;

private:
    void transfer() override;
    void hiResTimerCallback() override;
    bool isCancelled() const;
    void report (int phase, double elapsed);

    std::atomic<float> downloaded { 0.0f };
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
