/*
    A typical session against the store, timed, against its own requests replayed with bare
    libcurl.

    Starts the store (orvelant-store, a process of its own) with the demo catalogue on loopback
    and runs, on the message thread as the program does: the server-address check, the program-version check, the login and the vendor
    label (start-up), the purchased list with every thumbnail, then one install of a demo product
    on a worker thread (retrieve request, archive downloads, unpacking, placement). Each round
    starts with an empty thumbnails folder, stage area and plug-in folders. Prints the medians
    of the session's total time, of the time the server spent in its own handlers, and the share
    of the total spent outside them (transfers, client and waiting).

    After each session, the same requests (methods, paths and bodies from the store's request
    log, the masked password put back) are sent again in order over one reused libcurl handle,
    the answers read and dropped: the least any client could spend on them. The ratio of the
    medians is printed.
    Run: build/bin/session_bench [rounds, default 5]
    Files go to a temporary Wine prefix and home, never to the user's own.
*/

#include "server/Session.h"
#include "server/TokenServerTask.h"
#include "settings/SettingsBlock.h"
#include "../support/StoreProcess.h"
#include "store/StoreServer.h"

#include <curl/curl.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    void ignoreLog (void*, const juce::String&) {}

    /** The install job's worker thread. */
    struct Job  : public juce::Thread
    {
        Job (Session& s, std::function<juce::String()> op)  : juce::Thread ("job"), session (s), operation (std::move (op)) {}

        void run() override
        {
            session.setWorkerThread (this);
            result = operation();
            session.setWorkerThread (nullptr);
        }

        Session& session;
        std::function<juce::String()> operation;
        juce::String result;
    };

    size_t collect (char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*> (target)->append (data, size * count);
        return size * count;
    }

    /** POSTs a body to the address over the handle; the answer, or empty when the transfer failed. */
    std::string post (CURL* curl, const juce::String& address, const juce::String& body)
    {
        std::string answer;
        curl_easy_reset (curl);
        curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &answer);
        return curl_easy_perform (curl) == CURLE_OK ? answer : std::string();
    }

    /** The store's request log since it was last cleared, and the time it spent handling them. */
    juce::var fetchLog (CURL* curl, const juce::String& base)
    {
        return juce::JSON::parse (juce::String (post (curl, base + "/control", "{\"action\":\"requestLog\"}")));
    }

    void clearLog (CURL* curl, const juce::String& base)
    {
        post (curl, base + "/control", "{\"action\":\"clearRequestLog\"}");
    }

    /** Sends the logged requests again in order over one handle; the milliseconds, or -1 when one failed. */
    double replay (CURL* curl, const juce::String& base, const juce::var& requests, const juce::String& password)
    {
        const auto masked = "\"password\":\"" + juce::String::repeatedString ("*", password.length()) + "\"";
        const auto real = "\"password\":\"" + password + "\"";
        std::vector<std::pair<juce::String, juce::String>> calls;

        if (auto* list = requests.getArray())
            for (auto& r : *list)
                calls.emplace_back (r["method"].toString() + " " + base + r["path"].toString(),
                                    r["body"].toString().replace (masked, real));

        struct curl_slist* headers = curl_slist_append (nullptr, "Content-Type: application/json");
        std::string answer;
        bool ok = true;
        auto start = juce::Time::getMillisecondCounterHiRes();

        for (auto& call : calls)
        {
            answer.clear();
            curl_easy_reset (curl);
            curl_easy_setopt (curl, CURLOPT_URL, call.first.fromFirstOccurrenceOf (" ", false, false).toRawUTF8());
            curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt (curl, CURLOPT_WRITEDATA, &answer);

            if (call.first.startsWith ("POST "))
            {
                curl_easy_setopt (curl, CURLOPT_POSTFIELDS, call.second.toRawUTF8());
                curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            }

            long status = 0;
            ok &= curl_easy_perform (curl) == CURLE_OK
                  && curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        }

        auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        curl_slist_free_all (headers);
        return ok && ! calls.empty() ? elapsed : -1.0;
    }

    const juce::String demoUser ("demo@orvelant.test"), demoPassword ("Velvet-Heron-42");
    const juce::String product ("VELTA-RAVEN");
    constexpr int vst3x64 = 0x8406;
}

int main (int argc, char** argv)
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-session-bench");
    root.deleteRecursively();
    root.getChildFile ("prefix").createDirectory();
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", root.getChildFile ("prefix").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5;

    StoreProcess store;

    if (! store.start (StoreServer::getDemoCatalogue()))
    {
        std::printf ("the store did not start: %s\n", store.getError().toRawUTF8());
        return 1;
    }

    curl_global_init (CURL_GLOBAL_DEFAULT);
    CURL* bare = curl_easy_init();
    std::vector<double> totals, handling, startUps, views, installs, replays, windowReplays, windowTimes;
    int requests = 0, thumbnails = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto thumbs = root.getChildFile ("thumbnails");
        thumbs.deleteRecursively();
        thumbs.createDirectory();
        root.getChildFile ("prefix/drive_c").deleteRecursively();

        SettingsBlock settings;
        settings.url = store.getBaseAddress();
        settings.defaultServerAddress = store.getBaseAddress();
        settings.userName = demoUser;
        settings.password = demoPassword;
        settings.thumbnailsFolder = thumbs.getFullPathName() + "/";
        settings.stageAreaPath = "c:\\Stage\\";
        settings.uuid = "{BENCH}";
        settings.vst2x64PluginPath = "c:\\VST2\\";
        settings.vst3x64PluginPath = "c:\\VST3\\";
        settings.vst3x86PluginPath = "c:\\VST3 x86\\";
        settings.s4RepositoryPath = "c:\\Repo\\";
        settings.aaxPresetsPath = "c:\\Presets\\";
        settings.aaxx64PluginPath = "c:\\AAX\\";
        settings.system32Path = "c:\\Windows\\SysWOW64\\";
        settings.system64Path = "c:\\Windows\\Sysnative\\";
        settings.engineType = 1;

        clearLog (bare, store.getBaseAddress());
        const auto handledBefore = (double) fetchLog (bare, store.getBaseAddress())["handlingMilliseconds"];
        clearLog (bare, store.getBaseAddress());
        const auto start = juce::Time::getMillisecondCounterHiRes();

        Session session (&settings, LogCallback (&ignoreLog, nullptr));
        session.setServerAddress (store.getBaseAddress());
        session.setThumbnailsFolder (settings.thumbnailsFolder);

        // start-up
        session.requestServerAddress();
        session.checkForProgramUpdate (1);
        TokenServerTask login (&session);
        login.setCredentials (demoUser, demoPassword, {});
        auto failure = login.execute().getErrorMessage();

        if (failure.isEmpty())
            failure = session.requestOrvelantVendor (demoUser, demoPassword).getErrorMessage();

        const auto startUpEnd = juce::Time::getMillisecondCounterHiRes();

        // the purchased view with its thumbnails
        if (failure.isEmpty())
            failure = session.requestPurchasedList (demoUser, demoPassword, true, false).getErrorMessage();

        if (failure.isEmpty())
            failure = session.loadPurchased (true).getErrorMessage();

        int grantMask = 0;

        for (auto* entry : session.getPurchasedViewList())
            if (entry->itemId == product)
                grantMask = entry->grantMaskNum;

        const auto viewEnd = juce::Time::getMillisecondCounterHiRes();

        // (untimed) how many of the requests were the window's, before the install
        const auto windowRequests = fetchLog (bare, store.getBaseAddress())["requests"].size();
        const auto installStart = juce::Time::getMillisecondCounterHiRes();

        // one install, on a worker thread as a job runs
        if (failure.isEmpty())
        {
            Job job (session, [&] { return session.installProduct (demoUser, demoPassword, product, grantMask, vst3x64); });
            job.startThread();
            job.waitForThreadToExit (-1);
            failure = job.result;
        }

        const auto end = juce::Time::getMillisecondCounterHiRes();
        totals.push_back (end - installStart + viewEnd - start);
        startUps.push_back (startUpEnd - start);
        views.push_back (viewEnd - startUpEnd);
        installs.push_back (end - installStart);
        auto log = fetchLog (bare, store.getBaseAddress());
        handling.push_back ((double) log["handlingMilliseconds"] - handledBefore);

        if (failure.isNotEmpty())
        {
            std::printf ("the session failed: %s\n", failure.toRawUTF8());
            return 1;
        }

        requests = log["requests"].size();
        thumbnails = 0;

        for (auto& r : *log["requests"].getArray())
            thumbnails += r["path"].toString().startsWith ("/orvelant/media/") ? 1 : 0;

        // the same requests, bare: all of them, and the window's alone (the log of the first
        // replay is cleared before the second, which repeats the window's in their order)
        clearLog (bare, store.getBaseAddress());
        auto replayed = replay (bare, store.getBaseAddress(), log["requests"], demoPassword);
        juce::Array<juce::var> windowPart;

        for (int i = 0; i < windowRequests && i < log["requests"].size(); ++i)
            windowPart.add (log["requests"][i]);

        auto windowReplayed = replay (bare, store.getBaseAddress(), windowPart, demoPassword);

        if (replayed < 0.0 || windowReplayed < 0.0)
        {
            std::printf ("a replayed request failed\n");
            return 1;
        }

        replays.push_back (replayed);
        windowReplays.push_back (windowReplayed);
        windowTimes.push_back (viewEnd - start);
    }

    curl_easy_cleanup (bare);
    store.stop();

    const auto total = median (totals), server = median (handling);
    std::printf ("typical session: %d requests (%d thumbnails), install of %s; medians of %d rounds\n",
                 requests, thumbnails, product.toRawUTF8(), rounds);
    std::printf ("start-up requests:        %8.1f ms\n", median (startUps));
    std::printf ("purchased list, pictures: %8.1f ms\n", median (views));
    std::printf ("install:                  %8.1f ms\n", median (installs));
    std::printf ("total:                    %8.1f ms\n", total);
    std::printf ("server's own handling:    %8.1f ms\n", server);
    std::printf ("outside the server:       %8.1f ms (%.0f %% of the total)\n", total - server, 100.0 * (total - server) / total);
    std::printf ("its requests, bare libcurl: %6.1f ms\n", median (replays));
    std::printf ("ratio session / bare requests: %.2f\n", total / median (replays));
    std::printf ("  (the install unpacks, checks and syncs what it places; the bare requests write nothing)\n");
    std::printf ("start-up and purchased view (message thread): %6.1f ms\n", median (windowTimes));
    std::printf ("their requests, bare libcurl:                 %6.1f ms\n", median (windowReplays));
    std::printf ("ratio window requests / bare requests: %.2f\n", median (windowTimes) / median (windowReplays));

    root.deleteRecursively();
    return 0;
}
