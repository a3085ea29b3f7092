// What a hostile or broken server can do to the transfers: addresses of other protocols,
// redirects that would carry a request elsewhere, answers without end, and servers that hold a
// request open while the user stops the job.

#include "StoreFixture.h"
#include "server/CurlEasy.h"
#include "server/ServerChoice.h"
#include "server/TransferRunner.h"
#include "server/URLDownloadThread.h"
#include "support/SessionJobThread.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <iostream>

using Abuse = StoreServer::Abuse;
using Rule = CurlEasy::RedirectRule;

namespace
{
    /** A port that must hear nothing: counts the connections it accepts. */
    class Listener  : private juce::Thread
    {
    public:
        // Port 0 lets the system pick a free port. The socket is bound before the thread starts,
        // so getPort() is valid as soon as the constructor returns.
        Listener() : juce::Thread ("listener")
        {
            socket.createListener (0, "127.0.0.1");
            startThread();
        }

        ~Listener() override
        {
            // The flag goes up before the socket closes, so a peer that run() gets while the
            // listener is shutting down isn't counted. Closing the socket is what ends the
            // blocking wait in run().
            signalThreadShouldExit();
            socket.close();
            stopThread (2000);
        }

        int getPort() const          { return socket.getBoundPort(); }
        int getConnections() const   { return connections.load(); }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                // The peer is dropped at the end of each round without an answer: a client that
                // does connect is counted and then sees its connection close.
                std::unique_ptr<juce::StreamingSocket> peer (socket.waitForNextConnection());

                if (peer != nullptr && ! threadShouldExit())
                    ++connections;
            }
        }

        juce::StreamingSocket socket;
        std::atomic<int> connections { 0 };
    };

    /** The process's resident memory in bytes. */
    juce::int64 residentBytes()
    {
        // The line reads like "VmRSS:   20480 kB". getLargeIntValue() takes the leading digits and
        // stops at the unit, so this gives 20480 * 1024 = 20971520 bytes. Where /proc doesn't
        // exist the text is empty and the result is 0.
        auto status = juce::File ("/proc/self/status").loadFileAsString();
        auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getLargeIntValue() * 1024;
    }

   #if defined (__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB by default) instead of
    // reusing them: the resident memory says nothing about a bound then.
    constexpr bool residentMemoryTellsABound = false;
   #else
    constexpr bool residentMemoryTellsABound = true;
   #endif

    /** Samples the resident memory while it exists; growth() is the peak over the start. */
    class MemoryWatch  : private juce::Thread
    {
    public:
        MemoryWatch() : juce::Thread ("memory"), start (residentBytes()), peak (start)
        {
            startThread();
        }

        // stopThread() also wakes the thread from its wait, so the sampling ends before the
        // members it writes are destroyed.
        ~MemoryWatch() override    { stopThread (2000); }

        juce::int64 growth()
        {
            // Takes a sample of its own, so that memory gained since the thread's last round
            // counts too. The result is never negative, because the peak begins at the starting
            // value.
            peak = juce::jmax (peak.load(), residentBytes());
            return peak.load() - start;
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                peak = juce::jmax (peak.load(), residentBytes());
                // A peak that comes and goes between two samples, about 5 ms apart, can be missed.
                // wait() rather than sleep() lets the destructor cut the pause short.
                wait (5);
            }
        }

        // Must stay declared before peak, which is initialised from it.
        const juce::int64 start;
        std::atomic<juce::int64> peak;
    };

    /** An envelope whose payload the test writes. */
    juce::String envelopeWith (const juce::String& payload)
    {
        // The payload is spliced in unquoted and unescaped, so it has to be a complete JSON value,
        // such as {"update":[]}.
        return "{\"retSuccess\":1,\"retStatusCode\":\"STATUS200\",\"executionTime\":\"0.0010\",\"retObject\":" + payload + "}";
    }

    double millisecondsSince (double start)    { return juce::Time::getMillisecondCounterHiRes() - start; }

    /** True once the store has received a request whose path contains the text. */
    bool received (const StoreServer& store, const juce::String& pathPart)
    {
        for (auto& request : store.getRequestLog())
            if (request.path.contains (pathPart))
                return true;

        return false;
    }

    bool waitUntil (std::function<bool()> condition, int timeoutMs)
    {
        // The condition is tested before the deadline in each round, so one that already holds
        // gives true even with a timeout of 0. It runs on the calling thread, and the total wait
        // can pass the timeout by a pause and one evaluation.
        for (auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs; ! condition();)
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }
}

//==============================================================================
TEST (TransferRules, OnlyAbsoluteWebAddressesAreAccepted)
{
    // The scheme is matched without regard to case, and a bracketed IPv6 host with a port is
    // accepted.
    for (auto* address : { "http://example.com", "https://example.com/a/b?c=d", "HTTP://127.0.0.1:8080/x",
                           "https://[::1]:443/" })
        EXPECT_TRUE (CurlEasy::isWebAddress (address)) << address;

    // Besides other schemes, these cover a scheme without a host, addresses that are relative or
    // empty, and a space before the scheme or inside the host.
    for (auto* address : { "gopher://127.0.0.1:70/_x", "dict://127.0.0.1/d:x", "telnet://127.0.0.1", "file:///etc/passwd",
                           "ftp://127.0.0.1/x", "ldap://h/", "javascript:alert(1)", "http://", "example.com/x",
                           "/orvelant/x", "", " http://example.com", "http://exa mple.com/" })
        EXPECT_FALSE (CurlEasy::isWebAddress (address)) << address;
}

TEST (TransferRules, RedirectsFollowTheRuleOfTheirTransfer)
{
    // An empty refusal means that the redirect may be followed. Otherwise it is the reason that
    // stands after "Redirect refused, " in the log.
    struct Case { Rule rule; const char* from; const char* to; bool withBody; const char* refusal; };

    const Case cases[] = {
        { Rule::sameServer, "http://a.test/x",       "http://a.test/y",        true,  "" },
        { Rule::sameServer, "http://a.test/x",       "https://a.test/y",       true,  "" },
        { Rule::sameServer, "https://a.test/x",      "https://A.TEST:443/y",   true,  "" },
        { Rule::sameServer, "http://a.test/x",       "http://b.test/x",        true,  "to another server" },
        { Rule::sameServer, "http://a.test/x",       "http://b.test/x",        false, "to another server" },
        { Rule::sameServer, "http://a.test:80/x",    "http://a.test:81/x",     false, "to another server" },
        { Rule::sameServer, "https://a.test/x",      "http://a.test/x",        false, "from https to http" },
        { Rule::sameServer, "http://a.test/x",       "gopher://a.test/_x",     false, "to an address that is not http or https" },
        { Rule::anyServer,  "http://a.test/x.zip",   "https://cdn.test/x.zip", false, "" },
        { Rule::anyServer,  "http://a.test/x.zip",   "http://cdn.test/x.zip",  false, "" },
        { Rule::anyServer,  "https://a.test/x.zip",  "https://cdn.test/x.zip", false, "" },
        { Rule::anyServer,  "https://a.test/x.zip",  "http://cdn.test/x.zip",  false, "from https to http" },
        { Rule::anyServer,  "http://a.test/x.zip",   "file:///etc/passwd",     false, "to an address that is not http or https" },
        { Rule::anyServer,  "http://a.test/x",       "http://cdn.test/x",      true,  "of a request with a body" },
    };

    for (auto& c : cases)
        EXPECT_EQ (CurlEasy::checkRedirect (c.rule, c.from, c.to, c.withBody), c.refusal) << c.from << " -> " << c.to;
}

//==============================================================================
class HostileServer  : public StoreFixture
{
public:
    // for the tables of cases below
    using StoreFixture::session;
    using StoreFixture::store;
    using StoreFixture::thumbnailsFolder;
    using StoreFixture::logText;
};

// Puts each target through the places where an address can enter: the start-up redirect, a
// redirected store request, the provider list, the self-update answer and a download. The network
// targets all name the listener's port, so one connection to it would show that an address was
// tried and not just reported as refused.
TEST_F (HostileServer, AddressesOfOtherProtocolsAreRefusedWhereverTheyComeFrom)
{
    logIn();
    Listener listener;
    const auto port = juce::String (listener.getPort());
    const juce::String targets[] = { "gopher://127.0.0.1:" + port + "/_HELO", "dict://127.0.0.1:" + port + "/d:x",
                                     "telnet://127.0.0.1:" + port, "ftp://127.0.0.1:" + port + "/x.zip",
                                     "file:///etc/passwd" };

    for (auto& target : targets)
    {
        // The check of the redirect message below leaves out the target, so a line left from the
        // previous target would satisfy it.
        clearLog();

        // the start-up server redirect
        store.setRetrievedServerAddress (target);
        // Both addresses name the test store, so the expected effective address after the refusal
        // is the one in use before.
        settings.defaultServerAddress = store.getBaseAddress();
        settings.url = store.getBaseAddress();
        ServerList servers;
        ServerChoice choice (settings, servers, "http://retired.example");
        EXPECT_FALSE (choice.checkServerRedirect (*session)) << target;
        EXPECT_EQ (choice.getEffectiveAddress(), store.getBaseAddress());
        EXPECT_TRUE (logText().contains ("Server address refused, not an http or https address: " + target)) << logText();

        // a redirect of a store request
        store.setAbuse ("/getOrvelantVendor", Abuse::redirect, target);
        // A refused redirect looks to the caller like a server that gave no answer, which is
        // STATUS700 as well. Only the log tells the two apart.
        EXPECT_EQ (session->requestOrvelantVendor (userName, password).getErrorMessage(), "STATUS700");
        EXPECT_TRUE (logText().contains ("Request error: Redirect refused, to an address that is not http or https: "
                                         + store.getBaseAddress() + "/orvelant/getOrvelantVendor -> ")) << logText();

        // alternate providers
        store.setAnswerFault ("/getOrvelantRetrieveProviderAddress", StoreServer::AnswerFault::cannedText,
                              envelopeWith ("{\"update\":[{\"providerAddress\":\"" + target + "\"},"
                                            "{\"providerAddress\":\"http://mirror.test/a.zip\"}]}"));
        EXPECT_TRUE (session->requestAlternateProviders ("http://primary.test/a.zip").wasOk());
        // One bad entry doesn't spoil the answer: the request succeeds, the refused address is
        // dropped and the web address beside it is kept.
        EXPECT_EQ (session->getAlternateProviders(), juce::StringArray ("http://mirror.test/a.zip"));
        EXPECT_TRUE (logText().contains ("Provider address refused (not http or https): " + target));

        // the self-update provider
        store.setAnswerFault ("/getOrvelantVersion", StoreServer::AnswerFault::cannedText,
                              envelopeWith ("{\"orvelant_id\":\"1\",\"orvelant_version\":\"9.9.9\",\"orvelant_desc\":\"\","
                                            "\"orvelant_provider_address_win\":\"" + target + "\","
                                            "\"orvelant_provider_address_mac\":\"" + target + "\"}"));
        // The check itself succeeds here too. The refused address is left empty, so the version is
        // known but there is nothing to fetch it from.
        EXPECT_TRUE (session->checkForProgramUpdate (0).wasOk());
        EXPECT_EQ (session->getProgramUpdate().windowsProviderAddress, "");
        EXPECT_TRUE (logText().contains ("Provider address refused (not http or https): " + target));

        // and a download from it, given directly or by a provider's redirect
        auto folder = TestEnvironment::makeTempFolder ("stage");

        // The first address is refused as given. The second is a web address and passes that
        // check, so its refusal has to come from following the redirect to the target.
        for (auto& address : { target, store.getBaseAddress() + "/providers/moved/pack1.zip" })
        {
            store.setAbuse ("/providers/moved/", Abuse::redirect, target);
            // Starts as true, so that the expectation below holds only if the download writes its
            // failure here. Both variables are handed over by address and are declared before the
            // download, so they outlive it.
            bool success = true;
            int errorCode = 0;
            URLDownloadThread download ("download", nullptr, nullptr, address, folder.getChildFile ("a.zip").getFullPathName(),
                                        nullptr, 0.0f, nullptr, nullptr, &success, &errorCode);
            TransferRunner::wait (download, TransferRunner::WaitForm::block);
            EXPECT_FALSE (success) << address;
            EXPECT_TRUE (download.getFailure().contains ("refused")) << download.getFailure();
        }

        // Neither the destination nor a partial file may be left, from the direct attempt or from
        // the redirected one.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        store.resetFaults();
    }

    // The error codes above could also come from a connection that was opened and then failed. The
    // count of 0 shows that none was accepted.
    EXPECT_EQ (listener.getConnections(), 0);
}

TEST_F (HostileServer, StoreRequestsAreNotRedirectedToAnotherHostAndDownloadsAre)
{
    logIn();
    Listener listener;

    // "localhost" is the same machine under another name: for the rule, another host
    const auto elsewhere = "http://localhost:" + juce::String (listener.getPort()) + "/orvelant/setOrvelantLogin";

    // The login request carries the user name and password in its body, so following this redirect
    // would hand them to the other host. The rule has to hold for it as it does for an ordinary
    // request.
    for (auto* path : { "/getOrvelantVendor", "/setOrvelantLogin" })
    {
        clearLog();
        store.setAbuse (path, Abuse::redirect, elsewhere);
        auto outcome = juce::String (path) == "/getOrvelantVendor" ? session->requestOrvelantVendor (userName, password)
                                                                   : session->renewToken (userName, password);
        EXPECT_EQ (outcome.getErrorMessage(), "STATUS700") << path;
        EXPECT_TRUE (logText().contains ("Request error: Redirect refused, to another server: " + store.getBaseAddress()
                                         + "/orvelant" + path + " -> " + elsewhere)) << logText();
        store.resetFaults();
    }

    // a redirect that leads back to itself ends after five hops
    clearLog();
    // The number of requests is compared below, and the first part of the test has already sent
    // some to the same path.
    store.clearRequestLog();
    // Same scheme, host and port, so the sameServer rule has no objection and only the limit on
    // hops can end the loop.
    store.setAbuse ("/getOrvelantVendor", Abuse::redirect, store.getBaseAddress() + "/orvelant/getOrvelantVendor");
    EXPECT_EQ (session->requestOrvelantVendor (userName, password).getErrorMessage(), "STATUS700");
    // The first request plus five followed redirects make 6 requests. The redirect in the sixth
    // answer is the one refused.
    EXPECT_EQ (bodiesOf ("/getOrvelantVendor").size(), 1 + CurlEasy::maxRedirects);
    EXPECT_TRUE (logText().contains ("Redirect refused, more than 5 in a row")) << logText();
    store.resetFaults();

    // a provider's download may move to another host (content delivery networks do)
    auto folder = TestEnvironment::makeTempFolder ("stage");
    auto destination = folder.getChildFile ("pack1.zip");
    // The port is the store's own, so the request comes back to the same store under its other
    // name. The new path lies outside "/providers/moved/" and is therefore answered with the
    // archive instead of another redirect.
    store.setAbuse ("/providers/moved/", Abuse::redirect,
                    "http://localhost:" + juce::String (store.getPort()) + "/providers/primary/pack1.zip");
    bool success = false;
    int errorCode = 0;

    {
        // The inner scope ends the download object before its file is measured.
        URLDownloadThread download ("download", nullptr, nullptr, store.getBaseAddress() + "/providers/moved/pack1.zip",
                                    destination.getFullPathName(), nullptr, 0.0f, nullptr, nullptr, &success, &errorCode);
        TransferRunner::wait (download, TransferRunner::WaitForm::block);
    }

    EXPECT_TRUE (success);
    // The full size shows that the archive itself was written, not the body of the redirect
    // answer.
    EXPECT_EQ (destination.getSize(), (juce::int64) archiveData.getSize());
    // Covers the store requests from the start of the test as well: they were refused without a
    // connection to the other host.
    EXPECT_EQ (listener.getConnections(), 0);
}

//==============================================================================
TEST_F (HostileServer, AnswersWithoutEndAreCutOffWhileTheyArrive)
{
    logIn();

    struct Kind
    {
        const char* name;
        const char* path;
        // The lambdas below are stored outside the test class and get the fixture as a parameter,
        // which is why HostileServer makes the members they use public.
        std::function<bool (HostileServer&)> run;     // true when the request failed as it should
    };

    const Kind kinds[] = {
        { "version check", "/getOrvelantVersion",
          [] (HostileServer& t) { return t.session->checkForProgramUpdate (0).getErrorMessage() == "STATUS700"; } },
        { "list request", "/getOrvelantPurchased",
          [] (HostileServer& t) { return t.session->requestPurchasedList (userName, password, true, false).getErrorMessage() == "STATUS700"; } },
        { "thumbnail", "/media/",
          [] (HostileServer& t)
          {
              // No result is looked at here: a thumbnail that was refused shows only by its file
              // not being there.
              t.session->downloadThumbnail ("products/2024/thumb.png");
              return ! t.thumbnailsFolder.getChildFile ("thumb.png").exists();
          } },
    };

    // A chunked answer declares no length, so its size can be judged only while the bytes arrive.
    // The other kind announces its size in the header and can be refused before the body is read.
    for (auto abuse : { Abuse::endlessChunked, Abuse::hugeLength })
    {
        for (auto& kind : kinds)
        {
            const auto what = juce::String (kind.name) + (abuse == Abuse::hugeLength ? " (5 GiB declared)" : " (chunked)");
            clearLog();
            store.setAbuse (kind.path, abuse);

            // Created right before the request, so that its starting value leaves out what the
            // earlier rounds allocated and still hold.
            MemoryWatch memory;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (kind.run (*this)) << what;
            const auto elapsed = millisecondsSince (start);
            const auto growth = memory.growth();

            std::cout << "  " << what << ": ended after " << juce::roundToInt (elapsed) << " ms, memory grew "
                      << growth / 1024 << " KiB" << std::endl;
            // 64 MiB is an eightieth of the 5 GiB declared. It leaves room for buffers and
            // allocator noise, but a transfer that collected the answer without a limit would soon
            // pass it.
            if (residentMemoryTellsABound)
                EXPECT_LT (growth, 64 * 1024 * 1024) << what;
            else
                std::cout << "  (not compared: built with AddressSanitizer, whose quarantine keeps freed memory)" << std::endl;
            // Failing alone isn't enough, since a timeout or a lost connection would fail too. The
            // log has to name the refusal, and the reason after the comma is left open because it
            // differs between the cases.
            EXPECT_TRUE (logText().contains ("error: Answer refused, ")) << what << "\n" << logText();
            store.resetFaults();
        }
    }
}

TEST_F (HostileServer, ADownloadThatCanNeverBeCompleteIsNotWritten)
{
    struct Case { const char* what; Abuse abuse; juce::int64 maximumBytes; const char* failure; };

    // The limits come back in bytes in the message: 1024 * 1024 is 1048576 and 100 * 1024 is
    // 102400. The last case uses no abuse at all: the ordinary archive is larger than 100 KiB, so
    // a correct answer is refused just because it exceeds what the caller allows.
    const Case cases[] = {
        { "endless chunked",        Abuse::endlessChunked, -1,          "it declares no length" },
        { "5 GiB declared",         Abuse::hugeLength,     1024 * 1024, "it declares more than 1048576 bytes" },
        { "more than the header's", Abuse::none,           100 * 1024,  "it declares more than 102400 bytes" },
    };

    for (auto& c : cases)
    {
        auto folder = TestEnvironment::makeTempFolder ("stage");
        store.setAbuse ("/providers/primary/", c.abuse);
        // Starts as true so that the download has to write the failure itself.
        bool success = true;
        int errorCode = 0;
        MemoryWatch memory;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String failure;

        {
            URLDownloadThread download ("download", nullptr, nullptr, store.getBaseAddress() + "/providers/primary/pack1.zip",
                                        folder.getChildFile ("pack1.zip").getFullPathName(), nullptr, 0.0f, nullptr,
                                        nullptr, &success, &errorCode, c.maximumBytes);
            TransferRunner::wait (download, TransferRunner::WaitForm::block);
            // Copied out while the download still exists, because the expectations run after its
            // scope has ended.
            failure = download.getFailure();
        }

        std::cout << "  " << c.what << ": refused after " << juce::roundToInt (millisecondsSince (start)) << " ms, memory grew "
                  << memory.growth() / 1024 << " KiB" << std::endl;
        EXPECT_FALSE (success) << c.what;
        // A refusal doesn't set an error code. The caller learns of it from success and from the
        // failure text.
        EXPECT_EQ (errorCode, 0) << c.what;
        EXPECT_TRUE (failure.startsWith (juce::String ("Answer refused, ") + c.failure)) << c.what << ": " << failure;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
        // The refusal rests on what the answer declares, so it must not take as long as receiving
        // the body would.
        EXPECT_LT (millisecondsSince (start), 10000.0) << c.what;
        store.resetFaults();
    }
}

//==============================================================================
// A server that keeps a request alive with a trickle (a byte a second, well below the minimum
// rate) doesn't hold it open for ever: the rate rule ends it with its message. The window is
// shortened from the product's 30 s so that the test doesn't wait that long.

TEST_F (HostileServer, ATrickleIsEndedByTheMinimumRate)
{
    logIn();
    // Kept for the end of the test, and checked against the product's values so that a change of
    // the default is noticed here.
    const auto productRate = CurlEasy::getMinimumRate();
    EXPECT_EQ (productRate.bytesPerSecond, 1024);
    EXPECT_EQ (productRate.seconds, 30);

    // The rate is set on the class and not on one transfer, so it applies to the requests of all
    // three kinds below.
    CurlEasy::setMinimumRate ({ 1024, 2 });
    // This is libcurl's own wording. The numbers in it are the rate and window set above and have
    // to change together with them.
    const auto tooSlow = juce::String ("Operation too slow. Less than 1024 bytes/sec transferred the last 2 seconds");
    auto folder = TestEnvironment::makeTempFolder ("stage");

    struct Kind
    {
        const char* name;
        const char* path;
        std::function<juce::String (HostileServer&)> run;    // the failure the request reported
    };

    const Kind kinds[] = {
        { "store request", "/getOrvelantVendor",
          [] (HostileServer& t)
          {
              EXPECT_EQ (t.session->requestOrvelantVendor (userName, password).getErrorMessage(), "STATUS700");
              // Takes the rest of the first "Request error: " line. The log is cleared before each
              // kind, so that line belongs to this request.
              return t.logText().fromFirstOccurrenceOf ("Request error: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
          } },
        { "text request", "/getOrvelantVendor",
          [] (HostileServer& t)
          {
              juce::String failure;
              // fetchText() returns an empty text on failure, which an empty answer would look
              // like too. The reason comes through the last argument.
              EXPECT_EQ (t.session->getTransferRunner().fetchText ("trickle", t.store.getBaseAddress() + "/orvelant/getOrvelantVendor",
                                                                   {}, TransferRunner::WaitForm::block, &failure), "");
              return failure;
          } },
        { "download", "/providers/primary/",
          [&folder] (HostileServer& t)
          {
              bool success = true;
              int errorCode = 0;
              URLDownloadThread download ("download", nullptr, nullptr, t.store.getBaseAddress() + "/providers/primary/pack1.zip",
                                          folder.getChildFile ("pack1.zip").getFullPathName(), nullptr, 0.0f, nullptr,
                                          nullptr, &success, &errorCode);
              TransferRunner::wait (download, TransferRunner::WaitForm::block);
              EXPECT_FALSE (success);
              return download.getFailure();
          } },
    };

    for (auto& kind : kinds)
    {
        clearLog();
        store.setAbuse (kind.path, Abuse::trickle);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto failure = kind.run (*this);
        const auto elapsed = millisecondsSince (start);

        std::cout << "  " << kind.name << ": ended after " << juce::roundToInt (elapsed) << " ms: " << failure << std::endl;
        EXPECT_TRUE (failure.startsWith (tooSlow)) << kind.name << ": " << failure << "\n" << logText();
        // The lower bound sits a little under the 2 s window to allow for coarse timing, and shows
        // that the request wasn't dropped at once. The upper bound is well below the product's 30
        // s, so a shortened window that wasn't applied would fail the test.
        EXPECT_GE (elapsed, 1500.0) << kind.name << ": the window was not waited for";
        EXPECT_LT (elapsed, 10000.0) << kind.name;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << kind.name;
        store.resetFaults();
    }

    // Later tests in the process would otherwise run with the 2 s window. The checks above are
    // EXPECT and not ASSERT, so a failed one doesn't return before this line.
    CurlEasy::setMinimumRate (productRate);
}

//==============================================================================
// A job's Stop reaches the request it waits for, whatever the server does meanwhile.

TEST_F (HostileServer, AStopReachesTheRunningRequestOfAJob)
{
    logIn();
    auto folder = TestEnvironment::makeTempFolder ("stage");

    struct Kind
    {
        const char* name;
        const char* path;
        // Runs on the worker thread and returns the status the job ended with, ASTATUS100 for one
        // that was stopped.
        std::function<juce::String (HostileServer&)> run;
    };

    const Kind kinds[] = {
        { "store request", "/getOrvelantVendor",
          [] (HostileServer& t) { return t.session->requestOrvelantVendor (userName, password).getErrorMessage(); } },
        { "token renewal", "/setOrvelantLogin",
          [] (HostileServer& t)
          {
              // The expired token makes the vendor request renew it first, so the stop has to
              // reach a login nested inside another request. That login is the path this kind
              // waits for.
              t.store.expireNextToken();
              return t.session->requestOrvelantVendor (userName, password).getErrorMessage();
          } },
        { "alternate providers", "/getOrvelantRetrieveProviderAddress",
          [] (HostileServer& t) { return t.session->requestAlternateProviders ("http://primary.test/a.zip").getErrorMessage(); } },
        { "download", "/providers/primary/",
          [&folder] (HostileServer& t)
          {
              bool success = false;
              int errorCode = 0;
              URLDownloadThread download ("download", nullptr, nullptr, t.store.getBaseAddress() + "/providers/primary/pack1.zip",
                                          folder.getChildFile ("pack1.zip").getFullPathName(), nullptr, 0.0f, nullptr,
                                          juce::Thread::getCurrentThread(), &success, &errorCode);
              t.session->getTransferRunner().waitFor (download, TransferRunner::WaitForm::block);
              // A download has no status code of its own, so the stop is translated into the one
              // the other kinds return.
              return t.session->stopRequested() ? juce::String ("ASTATUS100") : juce::String ("finished");
          } },
    };

    for (auto abuse : { Abuse::silent, Abuse::trickle, Abuse::endlessChunked })
    {
        for (auto& kind : kinds)
        {
            const auto what = juce::String (kind.name) + (abuse == Abuse::silent  ? " (silent)"
                                                        : abuse == Abuse::trickle ? " (trickle)" : " (endless)");
            store.setAbuse (kind.path, abuse);
            // The job refers to kind and to the fixture, so the worker has to finish within this
            // round.
            SessionJobThread worker (*session, [this, &kind] { return kind.run (*this); });
            worker.startThread();

            // The request is under way before the stop.
            ASSERT_TRUE (waitUntil ([&] { return received (store, kind.path); }, 10000)) << what;
            // The log entry shows only that the request has arrived. The pause gives the transfer
            // time to settle into waiting for the answer, which is the state the stop has to
            // break.
            juce::Thread::sleep (300);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            // The clock runs from this signal until the thread has gone, so the time covers ending
            // the transfer and unwinding the job.
            worker.signalThreadShouldExit();
            ASSERT_TRUE (worker.waitForThreadToExit (10000)) << what;
            const auto elapsed = millisecondsSince (start);

            std::cout << "  " << what << ": stopped after " << juce::roundToInt (elapsed) << " ms" << std::endl;
            // Far below the 30 s window of the minimum rate, so a transfer that ended by that rule
            // instead of by the stop would fail here.
            EXPECT_LT (elapsed, 3000.0) << what;
            // An endless answer can be refused for its size during the pause, before the stop
            // arrives. The job has then ended with another result, so only its time and the empty
            // folder are checked.
            EXPECT_TRUE (worker.result == "ASTATUS100" || abuse == Abuse::endlessChunked) << what << ": " << worker.result;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << what;

            store.resetFaults();
            // Without this the next round would find this round's entry for the same path, and its
            // stop could come before its request was sent.
            store.clearRequestLog();
        }
    }
}
