#pragma once

// The store server's inner workings, shared by its source files; not for clients.

#include "store/StoreServer.h"
#include "store/StoreCatalogue.h"

#include <httplib.h>
#include <thread>
#include <mutex>
#include <map>
#include <atomic>

/** What a request handler answers: a JSON payload with its status, or a ready text. */
struct StoreAnswer
{
    bool success = true;
    juce::String statusCode { "STATUS200" };
    juce::var payload;

    static StoreAnswer ok (const juce::var& payload)
    {
        StoreAnswer a;
        a.payload = payload;
        return a;
    }

    static StoreAnswer failure (const juce::String& code)
    {
        StoreAnswer a;
        a.success = false;
        a.statusCode = code;
        a.payload = juce::var (new juce::DynamicObject());
        return a;
    }
};

struct StoreServer::Impl
{
    struct Token
    {
        juce::String email;
        juce::uint32 issuedAt = 0;    // milliseconds counter
        int uses = 0;
    };

    struct Fault
    {
        AnswerFault fault = AnswerFault::none;
        juce::String code;
    };

    /** The server's workers, counting the connections handed to them: every accepted
        connection is one task. */
    struct CountingTaskQueue  : public httplib::TaskQueue
    {
        explicit CountingTaskQueue (std::atomic<int>& counter) : count (counter) {}

        void enqueue (std::function<void()> task) override
        {
            ++count;
            pool.enqueue (std::move (task));
        }

        void shutdown() override    { pool.shutdown(); }

        std::atomic<int>& count;
        httplib::ThreadPool pool { 32 };
    };

    static constexpr int streamPieceBytes = 262144;

    //==============================================================================
    StoreServer* owner = nullptr;
    std::atomic<int> acceptedConnections { 0 };
    std::atomic<std::int64_t> handlingMicroseconds { 0 };    // time spent in request handlers
    StoreCatalogue catalogue;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = 0;

    std::atomic<bool> stopping { false };   // stop() has begun: stalled transfers end

    mutable std::mutex lock;           // guards everything below
    juce::Array<LoggedRequest> requestLog;
    std::map<juce::String, Token> tokens;
    std::map<juce::String, juce::String> hashes;    // user (lower case) -> current hash
    int tokenLifetimeRequests = 0;
    int tokenLifetimeSeconds = 3600;
    int failingLogins = 0;
    bool expireNext = false;
    juce::Array<std::pair<juce::String, Fault>> answerFaults;
    juce::Array<std::pair<juce::String, ProviderFault>> providerFaults;

    /** The faults that add to a provider's others. */
    struct RangeFaults
    {
        juce::int64 dropAfter = 0;
        bool rangeIgnored = false;
        bool changedFile = false;
    };

    std::map<juce::String, RangeFaults> rangeFaults;
    int fileChanges = 0;
    std::atomic<juce::int64> providerBytesSent { 0 };
    juce::Array<std::pair<juce::String, std::pair<Abuse, juce::String>>> abuses;
    int delayMs = 0;
    int extraPurchased = 0;
    juce::String redirectAddress;
    std::map<int, juce::String> programVersions;

    //==============================================================================
    juce::String baseAddress() const    { return "http://127.0.0.1:" + juce::String (port); }

    void install (httplib::Server&);
    void handleApi (const httplib::Request&, httplib::Response&, const juce::String& name);
    void handleMedia (const httplib::Request&, httplib::Response&);
    void handleProvider (const httplib::Request&, httplib::Response&);
    /** The fault switched on for a provider path (the last one whose name it contains). */
    ProviderFault providerFaultFor (const juce::String& path);
    /** The range faults of every provider whose name the path contains, together. */
    RangeFaults rangeFaultsFor (const juce::String& path);
    void handleControl (const httplib::Request&, httplib::Response&);

    // Abuses (StoreServerAbuse.cpp)
    /** The abuse switched on for a path (the last one whose text it contains), and its target. */
    Abuse abuseFor (const juce::String& path, juce::String* target = nullptr);

    /** Serves the path's abuse instead of the answer; false when it has none. */
    bool serveAbuse (const juce::String& path, httplib::Response&);

    /** Shuts down every connection the server has accepted and still holds open. */
    void closeOpenConnections() const;

    /** Serves the archive with the damage of a corruptZip fault. */
    void serveDamaged (const juce::File& archive, ProviderFault, httplib::Response&);

    /** The envelope text, with the fault of the request path applied. */
    juce::String envelope (const StoreAnswer&, const juce::String& path, double seconds);

    /** Checks the body's token: an empty text when it is valid, else the status code. */
    juce::String checkToken (const juce::var& body, juce::var& user);

    juce::String newSecret (int hexDigits);

    /** The body with the value of "password" replaced by as many '*'; for logs that leave the process. */
    static juce::String maskPassword (const juce::String& body);

    //==============================================================================
    // Requests (StoreServerRequests.cpp)
    StoreAnswer login (const juce::var& body);
    StoreAnswer purchased (const juce::var& user, const juce::var& body);
    StoreAnswer search (const juce::var& user, const juce::var& body);
    StoreAnswer chartAnswer (const juce::var& user, const juce::var& body);
    StoreAnswer detail (const juce::var& user, const juce::var& body);
    StoreAnswer map (const juce::var& user, const juce::var& body);
    StoreAnswer updates (const juce::var& user, const juce::var& body);
    StoreAnswer vendor (const juce::var& user);
    StoreAnswer serverAddress();
    StoreAnswer providerAddress (const juce::var& body);
    StoreAnswer version (const juce::var& body);

    juce::var listElement (const juce::var& user, const juce::var& item, int style);

    /** The extra purchased product that an item id ("BENCH-00001") or a master id ("BENCH_00001")
        names, while that many are switched on: the first catalogue item under the product's own
        names, so that it can be installed and checked for updates like any other. Void otherwise. */
    juce::var extraItem (const juce::String& id);

    /** The catalogue item of a master id, or the extra purchased product it names. */
    juce::var findItemByMasterId (const juce::String& masterId);
    juce::String providerAddressFor (const juce::String& provider, const juce::String& fileName) const;

    // Install headers (StoreServerInstall.cpp)
    StoreAnswer retrieveNew (const juce::var& user, const juce::var& body);
    StoreAnswer retrieveUpdate (const juce::var& user, const juce::var& body);
    StoreAnswer retrieveUninstaller (const juce::var& user, const juce::var& body);
    StoreAnswer retrieveHisto (const juce::var& user, const juce::var& body);

    juce::var buildHeader (const juce::var& user, const juce::var& item, const juce::var& release,
                           int targetMask, const juce::var* installedRelease, bool uninstall);
    enum class ItemKind { explicitItem, updateItem, deleteItem };
    juce::var itemObject (const juce::var& component, ItemKind, const juce::String& pathOverride = {});
};

namespace StoreJson
{
    /** A new object var. */
    inline juce::var object()    { return juce::var (new juce::DynamicObject()); }

    inline void set (juce::var& o, const char* name, const juce::var& value)
    {
        if (auto* d = o.getDynamicObject())
            d->setProperty (name, value);
    }
}
