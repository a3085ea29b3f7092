#pragma once

#include "TransferThread.h"

/**
    One HTTP(S) request whose answer is kept as raw bytes (thumbnail images), run once by a
    transfer worker (see TransferThread).

    The thread starts itself from the constructor. A non-empty body is POSTed, an empty one
    makes a GET; no extra headers, 30-second time-outs, at most 5 redirects to the same server.
    Succeeded means an answer arrived whole, whatever the HTTP status; an answer longer than
    maxPictureBytes ends the transfer while it arrives and counts as none.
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

    /** The largest picture kept: a thumbnail is a few hundred KiB at most. */
    static constexpr juce::int64 maxPictureBytes = 8 * 1024 * 1024;


private:
    void transfer() override;
    bool succeeded = false;
    const juce::String url;
    juce::MemoryBlock receivedData;
    const juce::String postData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (URLBinaryThread)
};
