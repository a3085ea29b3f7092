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

void URLThread::run()
{
    const bool post = postData.isNotEmpty();
    juce::URL address (url);

    if (post)
        address = address.withPOSTData (postData);

    auto options = juce::URL::InputStreamOptions (post ? juce::URL::ParameterHandling::inPostData
                                                       : juce::URL::ParameterHandling::inAddress)
                       .withExtraHeaders (jsonHeader)
                       .withConnectionTimeoutMs (timeoutMs)
                       .withNumRedirectsToFollow (maxRedirects);

    auto stream = address.createInputStream (options);

    if (stream == nullptr)
        return;

    // Read in pieces so that a stop request ends the transfer early; a stopped transfer
    // leaves no answer rather than half of one.
    juce::MemoryOutputStream body;

    while (! stream->isExhausted() && ! threadShouldExit())
        if (body.writeFromInputStream (*stream, 65536) <= 0)
            break;

    if (! threadShouldExit())
        responseText = body.toString();
}
