#pragma once

#include <juce_core/juce_core.h>

/**
    The maker's store server and its download providers, served on 127.0.0.1.

    Runs as the program orvelant-store and in-process for tests: start() binds a port (0 picks a
    free one) and serves on a background thread until stop(). Faults are off until a test (or the
    control request) switches them on. The request log keeps the path and body of every request in
    the order they arrived.

    This header is the contract between the store and the client's tests.
*/
class StoreServer
{
public:
    struct LoggedRequest
    {
        juce::String method;   /**< "GET" or "POST" */
        juce::String path;     /**< path with query, e.g. "/orvelant/getOrvelantPurchased" */
        juce::String body;     /**< the body exactly as received */
    };

    /** A switchable fault; see the setters below. */
    enum class AnswerFault
    {
        none,
        failureEnvelope,      /**< retSuccess 0 with the given status code */
        renamedPayload,       /**< the fourth member under another name */
        threeMembers,         /**< fewer than four members */
        notJson,              /**< text that isn't JSON */
        emptyBody,            /**< an empty body */
        deeplyNested,         /**< 100,000 nested '[' (a parser that recurses per level overflows its stack) */
        cannedText            /**< the given code text as the whole body, as it stands */
    };

    enum class ProviderFault
    {
        none,
        fail,                 /**< answers 404 */
        noContentLength,      /**< sends the body without a Content-Length */
        shortBody,            /**< announces the full length and cuts the body short */
        corruptZip,           /**< serves bytes that are not a valid zip */
        corruptZipStored,     /**< a readable archive with one byte flipped in a stored entry's data */
        corruptZipDeflated,   /**< a readable archive with one byte flipped in a deflated entry's data */
        corruptZipCutShort,   /**< a readable archive whose first deflated entry's data is cut short */
        slow,                 /**< sends the archive at about 20 KiB a second */
        paced,                /**< sends any archive in about 3 seconds, in 40 pieces */
        stall,                /**< sends the first piece, then nothing while the fault stays on
                                   (at most a minute); then drops the connection */

        // These three add to a provider's other faults (none switches them all off):
        dropAfter,            /**< every answer closes the connection after the given number of
                                   body bytes */
        rangeIgnored,         /**< answers 200 with the whole file to a Range request */
        changedFile           /**< a new ETag on every answer, as if the file changed between
                                   attempts (If-Range then never matches) */
    };

    /** What a hostile or broken server does instead of answering; for any request (store
        requests, pictures, provider downloads) whose path contains the given text. */
    enum class Abuse
    {
        none,
        silent,               /**< accepts the request and sends nothing while the abuse stays on
                                   (at most a minute); then drops the connection */
        trickle,              /**< declares 1 MiB and sends one byte a second */
        endlessChunked,       /**< a chunked answer that never ends */
        hugeLength,           /**< declares 5 GiB and sends it as fast as it is read */
        redirect              /**< answers 307 with the given address as its Location */
    };

    StoreServer();
    ~StoreServer();

    /** Loads the catalogue folder and starts serving; returns false when the port can't be bound
        or the catalogue can't be read. */
    bool start (const juce::File& catalogueFolder, int port = 0);
    void stop();

    int getPort() const;

    /** "http://127.0.0.1:<port>" */
    juce::String getBaseAddress() const;

    /** The demo catalogue the build generates. */
    static juce::File getDemoCatalogue();

    //==============================================================================
    juce::Array<LoggedRequest> getRequestLog() const;
    void clearRequestLog();

    /** Tokens expire after this many requests (0 = never) or seconds (0 = never). */
    void setTokenLifetime (int requests, int seconds);

    /** The next n logins answer "STATUS500". */
    void failNextLogins (int n);

    /** The next request that needs a token is answered "STATUS604". */
    void expireNextToken();

    /** Requests whose path ends with pathSuffix get the fault (code is used by failureEnvelope,
        and is the whole body for cannedText). */
    void setAnswerFault (const juce::String& pathSuffix, AnswerFault fault, const juce::String& code = {});

    /** Downloads from providers whose path contains providerName get the fault; bytes is the
        count of dropAfter. */
    void setProviderFault (const juce::String& providerName, ProviderFault fault, juce::int64 bytes = 0);

    /** The body bytes the providers have sent since the store started (or the last reset). */
    juce::int64 getProviderBytesSent() const;
    void resetProviderBytesSent();

    /** Requests whose path contains pathPart get the abuse (target is redirect's Location). */
    void setAbuse (const juce::String& pathPart, Abuse abuse, const juce::String& target = {});

    /** How many connections the server has accepted since it started. */
    int getAcceptedConnections() const;

    /** The time the server has spent in its request handlers since it started (benchmarks):
        what a request costs the server itself, without the network and the client. A
        streamed archive counts only up to the start of its body. */
    double getHandlingMilliseconds() const;

    /** Every answer waits this long first. */
    void setDelay (int milliseconds);

    /** The demo user's purchased list grows by this many generated items (benchmarks). */
    void setExtraPurchasedItems (int count);

    /** Switches every fault off. */
    void resetFaults();

    //==============================================================================
    /** The "url" that "/getOrvelantRetrieveServerAddress" answers; empty (the default) answers
        this server's own base address. */
    void setRetrievedServerAddress (const juce::String& url);

    /** The program version that "/getOrvelantVersion" announces on an update channel, replacing
        the catalogue's; an empty text goes back to the catalogue's. */
    void setProgramVersion (int channel, const juce::String& version);

    /** Runs the program: parses the command line (--catalogue DIR --port N ...), serves until
        SIGINT or SIGTERM, returns the exit code. */
    static int runFromCommandLine (int argc, char** argv);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoreServer)
};
