#pragma once

#include <juce_core/juce_core.h>

/**
    One HTTP(S) request whose answer is text, on a short-lived thread of its own.

    The thread starts itself from the constructor. A non-empty body is POSTed, an empty one
    makes a GET; both carry the header "Content-Type: application/json", time out after 30
    seconds and follow at most 5 redirects. Whatever body arrives is the answer, whatever the
    HTTP status; no connection leaves the answer empty.

    The requester waits for the thread to end (see TransferRunner), reads the answer and
    deletes the object; it is never reused.
*/
class URLThread final  : public juce::Thread
{
public:
    URLThread (const juce::String& threadName, const juce::String& url, const juce::String& postData);

    /** Asks the thread to stop and waits up to 2000 ms for it. */
    ~URLThread() override;

    /** The answer; read it only after the thread has ended. */
    juce::String getResponseText() const      { return responseText; }

    const juce::String& getURL() const        { return url; }
    const juce::String& getPostData() const   { return postData; }

    void run() override;

    /** Opens the address with the request shape every transfer uses: a body makes it a POST,
        30-second time-outs, at most 5 redirects, and the given extra header lines.
        Returns nullptr when no connection could be made. */
    static std::unique_ptr<juce::InputStream> openStream (const juce::String& url, const juce::String& postData,
                                                          const juce::String& extraHeaders);

    /** Reads the whole stream in pieces, giving up as soon as the thread is asked to exit. */
    static void readAll (juce::InputStream& stream, juce::OutputStream& destination, juce::Thread& thread);

    static constexpr int timeoutMs = 30000;
    static constexpr int maxRedirects = 5;
    static constexpr const char* jsonHeader = "Content-Type: application/json\r\n";

private:
    juce::String responseText;
    const juce::String url;
    const juce::String postData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (URLThread)
};
