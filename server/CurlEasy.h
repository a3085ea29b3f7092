#pragma once

#include <juce_core/juce_core.h>
#include <curl/curl.h>

#include <functional>

/**
    One HTTP(S) transfer on a libcurl easy handle, with the request shape every transfer of the
    program uses: a body makes it a POST, otherwise a GET; 30 seconds to connect, and a transfer
    that moves less than the minimum rate (1 KiB a second over 30 seconds unless set otherwise,
    see setMinimumRate) ends; certificates verified.

    Only http and https are spoken, for the address and for every redirect. Redirects are
    followed here, one hop at a time, by the rule the request was given (see RedirectRule), at
    most maxRedirects of them; a refused hop ends the transfer without contacting its target,
    and getRefusal() says why.

    A body limit bounds what is read while it arrives: the transfer ends as soon as the answer
    declares or delivers more than the limit, and, when a declared length is required, as soon
    as an answer declares none.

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

    /** Which redirects a transfer follows. */
    enum class RedirectRule
    {
        /** The store's own requests: only to the same host and port, never from https to
            http; a body is sent again only for 307 and 308 (301, 302 and 303 turn into a GET). */
        sameServer,

        /** Downloads from providers (content delivery networks redirect): any host, but
            http to http or https and https to https only, and only for a GET. */
        anyServer
    };

    CurlEasy();
    ~CurlEasy();

    /** Sets the address, the body (empty: a GET) and extra header lines ("Name: value",
        separated by line breaks). */
    void setRequest (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders);

    /** The largest piece the receiver gets at once. */
    void setReceiveBufferSize (int bytes);

    /** sameServer unless set. */
    void setRedirectRule (RedirectRule rule) noexcept      { redirectRule = rule; }

    /** Ends the transfer as soon as the answer declares or delivers more than maxBytes (-1: no
        limit); with declaredLengthRequired an answer without a declared length ends it at once. */
    void setBodyLimit (juce::int64 maxBytes, bool declaredLengthRequired);

    /** Runs the transfer; returns true when it ended without an error (whatever the HTTP status). */
    bool perform (Receiver receiver, StopCheck shouldStop);

    /** After perform: the final answer's HTTP status, 0 when none arrived. */
    int getStatusCode() const;

    /** After perform: the length the final answer declared, -1 when it declared none. */
    juce::int64 getDeclaredLength() const;

    /** The value of a header of the latest answer, also while its body arrives (in the
        receiver); empty when it has none. */
    juce::String getResponseHeader (const char* name) const;

    /** After perform: curl's text for the outcome, or the refusal, for diagnostics. */
    juce::String getErrorText() const;

    /** After perform: why the transfer was refused (an address that is no http or https one, a
        redirect against the rule, an answer past the body limit); empty when it wasn't. */
    const juce::String& getRefusal() const noexcept      { return refusal; }

    /** True when the transfer ended because shouldStop or the receiver asked it to. */
    bool wasStopped() const noexcept            { return stopped; }

    /** Initialises libcurl (and its TLS library) for the process, once. Whatever calls this
        from its own construction is destroyed before libcurl is cleaned up at exit. */
    static void initialiseLibrary();

    /** True for an absolute http or https address with a host: the only addresses the program
        accepts from a server for anything it fetches or opens. */
    static bool isWebAddress (const juce::String& address);

    /** Why a redirect from one address to another is refused under the rule (withBody: the
        request sends a body); empty when it may be followed. */
    static juce::String checkRedirect (RedirectRule rule, const juce::String& from, const juce::String& to, bool withBody);

    /** The slowest a transfer may move: less than bytesPerSecond, on average over a window of
        seconds, ends it. A trickle that keeps a connection alive can't hold a request open. */
    struct MinimumRate
    {
        long bytesPerSecond = 1024;
        int seconds = 30;
    };

    /** Sets the minimum rate of the transfers that start from now on, for the whole process
        (values below 1 are taken as 1). */
    static void setMinimumRate (MinimumRate rate);

    /** The minimum rate the next transfer gets. */
    static MinimumRate getMinimumRate();

    static constexpr int timeoutSeconds = 30;
    static constexpr int maxRedirects = 5;

    /** A redirect's own body is skipped; one longer than this ends the transfer. */
    static constexpr size_t maxRedirectBodyBytes = 65536;

private:
    static size_t writeCallback (char* data, size_t size, size_t count, void* self);
    static int progressCallback (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    bool isFollowedRedirect() const;
    bool refuse (const juce::String& why);

    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    juce::String url;
    std::string body;
    Receiver receiver;
    StopCheck stopCheck;
    CURLcode result = CURLE_OK;
    RedirectRule redirectRule = RedirectRule::sameServer;
    juce::int64 bodyLimit = -1;
    bool lengthRequired = false;
    juce::int64 received = 0;
    size_t skippedRedirectBytes = 0;
    juce::String refusal;
    bool stopped = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlEasy)
};
