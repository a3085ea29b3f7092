#include "URLDownloadThread.h"
#include "URLThread.h"
#include "platform/WinePaths.h"

URLDownloadThread::URLDownloadThread (const juce::String& threadName, void* c1, void* c2,
                                      const juce::String& urlToUse, const juce::String& destination,
                                      ProgressCallback callback, float total, float* progress,
                                      juce::Thread* cancel, bool* success, int* error)
    : juce::Thread (threadName),
      url (urlToUse),
      destinationPath (destination),
      totalSize (total),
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

void URLDownloadThread::run()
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

    int statusCode = 0;
    auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                       .withConnectionTimeoutMs (URLThread::timeoutMs)
                       .withNumRedirectsToFollow (URLThread::maxRedirects)
                       .withStatusCode (&statusCode);

    auto input = juce::URL (url).createInputStream (options);

    // An error page is no archive: a provider that answers with an error status has failed.
    if (input != nullptr && (statusCode < 200 || statusCode > 299))
        input.reset();
    const juce::int64 totalLength = input != nullptr ? input->getTotalLength() : 0;

    startTimer (progressPeriodMs);

    juce::int64 written = 0;

    if (output != nullptr)
    {
        // One read per step: the HTTP stream moves its unread bytes along at every read, so
        // small reads would copy the same data many times over.
        juce::HeapBlock<char> step ((size_t) copyStepBytes);

        while (input != nullptr && ! input->isExhausted() && ! isCancelled() && ! threadShouldExit())
        {
            auto copied = input->read (step.get(), copyStepBytes);

            if (copied <= 0 || ! output->write (step.get(), (size_t) copied))
                break;

            written += copied;
            downloaded = downloaded.load() + (float) copied;
        }

        output->flush();
    }

    stopTimer();

    const bool writeOk = output != nullptr && output->getStatus().wasOk();
    output.reset();   // closes the temporary file before it is copied

    const bool complete = input != nullptr && writeOk
                           && written == totalLength
                           && temporaryFile.getSize() == written;

    if (complete && ! isCancelled())
    {
        // Only a complete download replaces the destination, in one step (the temporary file is
        // its sibling); a failed replacement is a failed download.
        if (! temporaryFile.replaceFileIn (destination))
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

    input.reset();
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
