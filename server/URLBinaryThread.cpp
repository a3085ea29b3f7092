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
    auto stream = URLThread::openStream (url, postData, {});
    succeeded = stream != nullptr;

    if (stream == nullptr)
        return;

    juce::MemoryOutputStream body (receivedData, false);
    URLThread::readAll (*stream, body, *this);
    body.flush();
}
