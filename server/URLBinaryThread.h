#pragma once

#include "TransferThread.h"

/**
    One HTTP(S) request whose answer is kept as raw bytes (thumbnail images), run once by a
    transfer worker (see TransferThread).

    The thread starts itself from the constructor. A non-empty body is POSTed, an empty one
    makes a GET; no extra headers, 30-second time-outs, at most 5 redirects. Succeeded means a
    connection was made and an answer stream opened, whatever the HTTP status.
*/
class URLBinaryThread final  : public TransferThread
{
public:
    URLBinaryThread (const juce::String& threadName, const juce::String& url, const juce::String& postData);

    /** Asks the transfer to stop and waits for it to end. */
    ~URLBinaryThread() override;

    /** Read these only after the thread has ended. */
    bool hasSucceeded() const                           { return succeeded; }
    const juce::MemoryBlock& getReceivedData() const    { return receivedData; }


private:
    void transfer() override;
    bool succeeded = false;
    const juce::String url;
    juce::MemoryBlock receivedData;
    const juce::String postData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (URLBinaryThread)
};
