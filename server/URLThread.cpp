/*
 * Runs one HTTP request on a thread of its own and keeps the body as text. The constructor starts
 * the thread, and transfer() passes its own stream, limit and header to the static fetch(), which
 * any TransferThread can use with others.
 */
#include "URLThread.h"
#include "CurlEasy.h"

URLThread::URLThread (const juce::String& threadName, const juce::String& urlToUse, const juce::String& postDataToUse)
    : TransferThread (threadName), url (urlToUse), postData (postDataToUse)
{
    // Comes last because transfer() may begin at once and reads url and postData.
    startThread();
}

URLThread::~URLThread()
{
    // Must happen here: transfer() uses members that are gone before the base class destructor
    // runs.
    stopThread (2000);
}

bool URLThread::fetch (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders,
                       TransferThread& thread, juce::MemoryOutputStream& destination,
                       juce::int64 maxBytes, juce::String& failure)
{
    CurlEasy request;
    request.setRequest (url, postData, extraHeaders);
    request.setRedirectRule (CurlEasy::RedirectRule::sameServer);
    request.setBodyLimit (maxBytes, false);

    const bool ok = request.perform ([&] (const char* data, size_t size)
                                      {
                                          return destination.write (data, size);
                                      },
                                      [&thread] { return thread.threadShouldExit(); });

    // A stopped or broken transfer leaves no answer rather than part of one.
    if (thread.threadShouldExit())
    {
        failure = "stopped";
        return false;
    }

    // On failure the destination may already hold the bytes received so far, so callers must go by
    // the return value.
    if (! ok)
        failure = request.getErrorText();

    return ok;
}

void URLThread::transfer()
{
    juce::MemoryOutputStream body;

    if (fetch (url, postData, jsonHeader, *this, body, maxAnswerBytes, failure))
        responseText = body.toString();
}
