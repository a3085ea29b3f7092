/*
 * Fetches one answer into memory on a transfer worker, from a request the constructor starts and
 * the destructor stops.
 */
#include "URLBinaryThread.h"
#include "URLThread.h"

URLBinaryThread::URLBinaryThread (const juce::String& threadName, const juce::String& urlToUse, const juce::String& postDataToUse)
    : TransferThread (threadName), url (urlToUse), postData (postDataToUse)
{
    startThread();
}

URLBinaryThread::~URLBinaryThread()
{
    stopThread (2000);
}

void URLBinaryThread::transfer()
{
    juce::MemoryOutputStream body (receivedData, false);
    succeeded = URLThread::fetch (url, postData, {}, *this, body, maxPictureBytes, failure);
    // The stream grows its block ahead of the writes; flushing trims it to the bytes received.
    body.flush();

    if (! succeeded)
        receivedData.reset();
}
