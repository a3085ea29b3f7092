#include "URLThread.h"

URLThread::URLThread (const juce::String& threadName, const juce::String& urlToUse, const juce::String& postDataToUse)
    : juce::Thread (threadName), url (urlToUse), postData (postDataToUse)
{
    startThread();
}

URLThread::~URLThread()
{
    stopThread (2000);
}

std::unique_ptr<juce::InputStream> URLThread::openStream (const juce::String& url, const juce::String& postData,
                                                         const juce::String& extraHeaders)
{
    const bool post = postData.isNotEmpty();
    juce::URL address (url);

    if (post)
        address = address.withPOSTData (postData);

    auto options = juce::URL::InputStreamOptions (post ? juce::URL::ParameterHandling::inPostData
                                                       : juce::URL::ParameterHandling::inAddress)
                       .withExtraHeaders (extraHeaders)
                       .withConnectionTimeoutMs (timeoutMs)
                       .withNumRedirectsToFollow (maxRedirects);

    return address.createInputStream (options);
}

void URLThread::readAll (juce::InputStream& stream, juce::OutputStream& destination, juce::Thread& thread)
{
    while (! stream.isExhausted() && ! thread.threadShouldExit())
        if (destination.writeFromInputStream (stream, 65536) <= 0)
            break;
}

void URLThread::run()
{
    auto stream = openStream (url, postData, jsonHeader);

    if (stream == nullptr)
        return;

    // A stopped transfer leaves no answer rather than half of one.
    juce::MemoryOutputStream body;
    readAll (*stream, body, *this);

    if (! threadShouldExit())
        responseText = body.toString();
}
