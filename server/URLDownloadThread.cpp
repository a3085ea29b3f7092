#include "URLDownloadThread.h"
#include "platform/CheckedFile.h"
#include "CurlEasy.h"
#include "platform/WinePaths.h"

URLDownloadThread::URLDownloadThread (const juce::String& threadName, void* c1, void* c2,
                                      const juce::String& urlToUse, const juce::String& destination,
                                      ProgressCallback callback, float total, float* progress,
                                      juce::Thread* cancel, bool* success, int* error,
                                      juce::int64 maximum)
    : TransferThread (threadName),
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
        progressCallback (phase, context1, context2, destinationPath, downloaded.load(), totalSize, elapsed);
}

void URLDownloadThread::hiResTimerCallback()
{
    report (progress, 0.0);
}

void URLDownloadThread::transfer()
{
    if (successFlag != nullptr)
        *successFlag = true;

    startTime = juce::Time::getMillisecondCounterHiRes();
    downloaded = progressValue != nullptr ? *progressValue : 0.0f;

    report (started, 0.0);

    auto destination = WinePaths::toHost (destinationPath);
    auto temporaryFile = destination.withFileExtension (".tmp");

    std::unique_ptr<juce::FileOutputStream> output;

    if (destination != juce::File() && (! temporaryFile.exists() || temporaryFile.deleteFile()))
    {
        output = std::make_unique<juce::FileOutputStream> (temporaryFile, writeBufferBytes);

        if (output->failedToOpen())
            output.reset();
    }

    startTimer (progressPeriodMs);

    juce::int64 written = 0;
    bool received = false;
    juce::int64 declaredLength = -1;

    if (output != nullptr)
    {
        CurlEasy request;
        request.setRequest (url, {}, {});
        request.setReceiveBufferSize (copyStepBytes);
        request.setRedirectRule (CurlEasy::RedirectRule::anyServer);

        // Without a declared length a download can never be complete: it isn't written at all.
        request.setBodyLimit (maximumBytes, true);

        // Each piece curl hands over is at most one step; the cancel check runs between steps
        // and, while the network is quiet, in curl's progress callback.
        const bool ok = request.perform ([&] (const char* data, size_t size)
                                          {
                                              if (isCancelled() || threadShouldExit())
                                                  return false;

                                              if (! output->write (data, size))
                                                  return false;

                                              written += (juce::int64) size;
                                              downloaded = downloaded.load() + (float) size;
                                              return true;
                                          },
                                          [this] { return isCancelled() || threadShouldExit(); });

        // An error page is no archive: a provider that answers with an error status has failed.
        const auto status = request.getStatusCode();
        received = ok && status >= 200 && status <= 299;
        declaredLength = request.getDeclaredLength();

        if (! ok && ! isCancelled() && ! threadShouldExit())
            failure = request.getErrorText();
        else if (ok && ! received)
            failure = "HTTP status " + juce::String (status) + ": " + url;

        output->flush();
    }

    stopTimer();

    const bool writeOk = output != nullptr && output->getStatus().wasOk();
    output.reset();   // closes the temporary file before it is copied

    // A server that declares no length never gives a complete download.
    const bool complete = received && writeOk
                           && declaredLength >= 0 && written == declaredLength
                           && temporaryFile.getSize() == written;

    if (complete && ! isCancelled())
    {
        // Only a complete download replaces the destination, synced and in one step (the
        // temporary file is its sibling); a failed replacement is a failed download.
        if (CheckedFile::commit (temporaryFile, destination).isNotEmpty())
        {
            if (successFlag != nullptr)  *successFlag = false;
            if (errorCode != nullptr)    *errorCode = 1;
        }
    }
    else if (! complete)
    {
        if (successFlag != nullptr)
            *successFlag = false;

        if (! writeOk && errorCode != nullptr)
            *errorCode = 1;
    }

    temporaryFile.deleteFile();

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
