#pragma once

#include "TransferThread.h"
#include "settings/BoundedParser.h"

/**
    One HTTP(S) request whose answer is text, run once by a transfer worker (see TransferThread).

    The thread starts itself from the constructor. A non-empty body is POSTed, an empty one
    makes a GET; both carry the header "Content-Type: application/json", time out after 30
    seconds and follow at most 5 redirects, to the same server only (see CurlEasy). Whatever
    body arrives is the answer, whatever the HTTP status; no connection, a refused redirect or
    an answer longer than the parser reads (maxAnswerBytes, checked while it arrives) leaves
    the answer empty.

    The requester waits for the thread to end (see TransferRunner), reads the answer and
    deletes the object; it is never reused.
*/
class URLThread final  : public TransferThread
{
public:
    URLThread (const juce::String& threadName, const juce::String& url, const juce::String& postData);

    /** Asks the transfer to stop and waits for it to end. */
    ~URLThread() override;

    /** The answer; read it only after the thread has ended. */
    juce::String getResponseText() const      { return responseText; }

    const juce::String& getURL() const        { return url; }
    const juce::String& getPostData() const   { return postData; }


    /** Runs one transfer with the request shape every transfer uses (see CurlEasy): a body
        makes it a POST, 30-second time-outs, at most 5 redirects to the same server, and the
        given extra header lines. The body goes to the destination, never more than maxBytes
        of it. Returns true when an answer arrived whole, whatever its HTTP status; false when
        no connection could be made, the transfer broke off or was refused, or the thread was
        asked to exit, with the reason in failure. */
    static bool fetch (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders,
                       TransferThread& thread, juce::MemoryOutputStream& destination,
                       juce::int64 maxBytes, juce::String& failure);

    static constexpr const char* jsonHeader = "Content-Type: application/json\r\n";

    /** The longest text answer: as much as the JSON reader reads. */
    static constexpr juce::int64 maxAnswerBytes = BoundedParser::maxTextBytes;

private:
    void transfer() override;
    juce::String responseText;
    const juce::String url;
    const juce::String postData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (URLThread)
};
