#pragma once

#include <juce_core/juce_core.h>
#include <curl/curl.h>

#include <functional>

/**
    One HTTP(S) transfer on a libcurl easy handle, with the request shape every transfer of the
    program uses: a body makes it a POST, otherwise a GET; 30 seconds to connect, and a transfer
    that moves nothing for 30 seconds ends; at most 5 redirects; certificates verified.

    The easy handle comes from a pool shared by the whole program, which hands the most recently
    used handle to the next transfer; a handle keeps its live connections and TLS sessions
    between transfers, so the requests to one server reuse one connection (and one TLS
    handshake) whichever transfer worker runs them.

    The body is handed to a receiver in the pieces it arrives in; the receiver returns false to
    end the transfer. The transfer also ends soon after shouldStop returns true (it is asked
    while the transfer waits for the network, at least once a second).
*/
class CurlEasy
{
public:
    /** Gets each piece of the body; returns false to stop the transfer. */
    using Receiver = std::function<bool (const char* data, size_t size)>;

    /** Asked during the transfer; true stops it. */
    using StopCheck = std::function<bool()>;

    CurlEasy();
    ~CurlEasy();

    /** Sets the address, the body (empty: a GET) and extra header lines ("Name: value",
        separated by line breaks). */
    void setRequest (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders);

    /** The largest piece the receiver gets at once. */
    void setReceiveBufferSize (int bytes);

    /** Runs the transfer; returns true when it ended without an error (whatever the HTTP status). */
    bool perform (Receiver receiver, StopCheck shouldStop);

    /** After perform: the final answer's HTTP status, 0 when none arrived. */
    int getStatusCode() const;

    /** After perform: the length the final answer declared, -1 when it declared none. */
    juce::int64 getDeclaredLength() const;

    /** After perform: curl's text for the outcome, for diagnostics. */
    juce::String getErrorText() const;

    /** True when the transfer ended because shouldStop or the receiver asked it to. */
    bool wasStopped() const noexcept            { return stopped; }

    /** Initialises libcurl (and its TLS library) for the process, once. Whatever calls this
        from its own construction is destroyed before libcurl is cleaned up at exit. */
    static void initialiseLibrary();

    static constexpr int timeoutSeconds = 30;
    static constexpr int maxRedirects = 5;

private:
    static size_t writeCallback (char* data, size_t size, size_t count, void* self);
    static int progressCallback (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    Receiver receiver;
    StopCheck stopCheck;
    CURLcode result = CURLE_OK;
    bool stopped = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlEasy)
};
