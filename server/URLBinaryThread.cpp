#include "URLBinaryThread.h"
#include "URLThread.h"

URLBinaryThread::URLBinaryThread (const juce::String& threadName, const juce::String& urlToUse, const juce::String& postDataToUse)
    : juce::Thread (threadName), url (urlToUse), postData (postDataToUse)
{
    startThread();
}

URLBinaryThread::~URLBinaryThread()
{
    stopThread (2000);
}

void URLBinaryThread::run()
{
    const bool post = postData.isNotEmpty();
    juce::URL address (url);

    if (post)
        address = address.withPOSTData (postData);

    auto options = juce::URL::InputStreamOptions (post ? juce::URL::ParameterHandling::inPostData
                                                       : juce::URL::ParameterHandling::inAddress)
                       .withConnectionTimeoutMs (URLThread::timeoutMs)
                       .withNumRedirectsToFollow (URLThread::maxRedirects);

    auto stream = address.createInputStream (options);
    succeeded = stream != nullptr;

    if (stream == nullptr)
        return;

    juce::MemoryOutputStream body (receivedData, false);

    while (! stream->isExhausted() && ! threadShouldExit())
        if (body.writeFromInputStream (*stream, 65536) <= 0)
            break;

    body.flush();
}
