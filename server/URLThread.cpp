#include "URLThread.h"
#include "CurlEasy.h"

URLThread::URLThread (const juce::String& threadName, const juce::String& urlToUse, const juce::String& postDataToUse)
    : TransferThread (threadName), url (urlToUse), postData (postDataToUse)
{
    startThread();
}

URLThread::~URLThread()
{
    stopThread (2000);
}

bool URLThread::fetch (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders,
                       TransferThread& thread, juce::MemoryOutputStream& destination)
{
    CurlEasy request;
    request.setRequest (url, postData, extraHeaders);

    const bool ok = request.perform ([&] (const char* data, size_t size)
                                      {
                                          return destination.write (data, size);
                                      },
                                      [&thread] { return thread.threadShouldExit(); });

    // A stopped or broken transfer leaves no answer rather than part of one.
    return ok && ! thread.threadShouldExit();
}

void URLThread::transfer()
{
    juce::MemoryOutputStream body;

    if (fetch (url, postData, jsonHeader, *this, body))
        responseText = body.toString();
}
