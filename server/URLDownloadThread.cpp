#include "URLDownloadThread.h"
#include "CurlEasy.h"
#include "PartialDownload.h"
#include "platform/WinePaths.h"

URLDownloadThread::URLDownloadThread (const juce::String& threadName, void* c1, void* c2,
                                      const juce::String& urlToUse, const juce::String& destination,
                                      ProgressCallback callback, float total, float* progress,
                                      juce::Thread* cancel, bool* success, int* error,
                                      juce::int64 maximum, Resume resumeRule)
    : TransferThread (threadName),
      resume (std::move (resumeRule)),
      url (urlToUse),
      destinationPath (destination),
      totalSize (total),
      maximumBytes (maximum),
      progressValue (progress),
      context1 (c1),
      context2 (c2),
      cancelSource (cancel),
      successFlag (success),
      errorCode (error),
      progressCallback (callback)
{
    startThread();
}

URLDownloadThread::~URLDownloadThread()
{
    stopThread (2000);
    stopTimer();
}

bool URLDownloadThread::isCancelled() const
{
    return cancelSource != nullptr && cancelSource->threadShouldExit();
}

void URLDownloadThread::report (int phase, double elapsed)
{
    if (progressCallback != nullptr)
        progressCallback (phase, context1, context2, destinationPath, downloaded.load(), totalSize, elapsed,
                          bytesPerSecond.load());
}

void URLDownloadThread::hiResTimerCallback()
{
    rate.add (juce::Time::getMillisecondCounterHiRes(), (double) bytesReceived.load());
    bytesPerSecond = rate.getBytesPerSecond();
    report (progress, 0.0);
}

void URLDownloadThread::transfer()
{
    if (successFlag != nullptr)
        *successFlag = true;

    startTime = juce::Time::getMillisecondCounterHiRes();
    const auto base = progressValue != nullptr ? *progressValue : 0.0f;
    downloaded = base;

    report (started, 0.0);

    auto destination = WinePaths::toHost (destinationPath);
    PartialDownload part (destination, url, resume.sameFileAddresses, resume.enabled);
    const auto openError = part.open();
    const bool opened = openError.isEmpty();

    if (! opened)
        failure = "The download can't be written to " + part.getTemporaryFile().getFullPathName() + ": " + openError;

    downloaded = base + (float) part.getOffset();
    rate.add (startTime, 0.0);
    startTimer (progressPeriodMs);

    bool received = false;

    // A kept file that the answer can't continue is asked for again, whole, once.
    for (int round = 0; opened && round < 2; ++round)
    {
        CurlEasy request;
        request.setRequest (url, {}, part.getRequestHeaders());
        request.setReceiveBufferSize (copyStepBytes);
        request.setRedirectRule (CurlEasy::RedirectRule::anyServer);

        // Without a declared length a download can never be complete: it isn't written at all.
        request.setBodyLimit (maximumBytes, true);

        auto decision = PartialDownload::Decision::refuse;
        bool decided = false, tooLong = false;

        auto decide = [&]
        {
            const auto kept = part.getOffset();
            decided = true;
            decision = part.accept (request.getStatusCode(), request.getDeclaredLength(),
                                    request.getResponseHeader ("Content-Range"),
                                    request.getResponseHeader ("ETag"),
                                    request.getResponseHeader ("Last-Modified"));
            downloaded = base + (float) part.getLength();
            startOffset = part.getOffset();

            if (kept > 0 && startOffset == 0 && decision == PartialDownload::Decision::write)
                startOverReason = "the whole file came again (HTTP " + juce::String (request.getStatusCode()) + ")";

            // A range's own length is bounded by curl; the whole file's is checked here.
            tooLong = decision == PartialDownload::Decision::write && maximumBytes >= 0
                       && part.getTotalLength() > maximumBytes;
        };

        // Each piece curl hands over is at most one step; the cancel check runs between steps
        // and, while the network is quiet, in curl's progress callback.
        const bool ok = request.perform ([&] (const char* data, size_t size)
                                          {
                                              if (isCancelled() || threadShouldExit())
                                                  return false;

                                              if (! decided)
                                                  decide();

                                              // An error page is read to its end but is no part of the file.
                                              if (decision == PartialDownload::Decision::refuse)
                                                  return true;

                                              if (decision == PartialDownload::Decision::startOver || tooLong
                                                   || ! part.write (data, size))
                                                  return false;

                                              bytesReceived += (juce::int64) size;
                                              downloaded = downloaded.load() + (float) size;
                                              return true;
                                          },
                                          [this] { return isCancelled() || threadShouldExit(); });

        // An answer without a body (an empty file, an error status) is decided on afterwards.
        if (! decided && request.getStatusCode() > 0 && ok)
            decide();

        if (decision == PartialDownload::Decision::startOver && ! isCancelled() && ! threadShouldExit())
        {
            startOverReason = part.getRefusal();
            failure = "Answer refused, " + startOverReason + ": " + url;
            continue;
        }

        // An error page is no archive: a provider that answers with an error status has failed.
        const auto status = request.getStatusCode();
        received = ok && ! tooLong && decision == PartialDownload::Decision::write && status >= 200 && status <= 299;

        if (tooLong)
            failure = "Answer refused, the file is longer than " + juce::String (maximumBytes) + " bytes: " + url;
        else if (! ok && ! isCancelled() && ! threadShouldExit())
            failure = request.getErrorText();
        else if (ok && ! received)
            failure = "HTTP status " + juce::String (status) + ": " + url;
        else
            failure.clear();

        break;
    }

    stopTimer();

    const bool writeOk = opened && part.writesSucceeded();
    const bool complete = received && part.isComplete();

    if (complete && ! isCancelled())
    {
        // Only a complete download replaces the destination, synced and in one step (the
        // temporary file is its sibling); a failed replacement is a failed download.
        if (auto error = part.complete(); error.isNotEmpty())
        {
            failure = "The download can't be put in place: " + error;
            if (successFlag != nullptr)  *successFlag = false;
            if (errorCode != nullptr)    *errorCode = 1;
        }
    }
    else
    {
        if (! complete)
        {
            if (successFlag != nullptr)
                *successFlag = false;

            if (! writeOk && errorCode != nullptr)
                *errorCode = 1;
        }

        // What arrived stays for the next attempt when it can be continued.
        part.keep();
        fileLength = part.getTemporaryFile().existsAsFile() ? part.getLength() : 0;
    }

    if (progressValue != nullptr)
        *progressValue = downloaded.load();

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startTime;

    if (isCancelled())
    {
        report (cancelled, elapsed);
    }
    else if (successFlag != nullptr && ! *successFlag)
    {
        report (failed, elapsed);
    }
    else
    {
        report (progress, 0.0);
        report (finished, elapsed);
    }
}
