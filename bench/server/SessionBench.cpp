/*
    A typical session against the store, timed.

    Starts the store with the demo catalogue on loopback and runs, on the message thread as the
    program does: the server-address check, the program-version check, the login and the vendor
    label (start-up), the purchased list with every thumbnail, then one install of a demo product
    on a worker thread (retrieve request, archive downloads, unpacking, placement). Each round
    starts with an empty thumbnails folder, stage area and plug-in folders. Prints the medians
    of the session's total time, of the time the server spent in its own handlers, and the share
    of the total spent outside them (transfers, client and waiting).
    Run: build/bin/session_bench [rounds, default 5]
    Files go to a temporary Wine prefix and home, never to the user's own.
*/

#include "server/Session.h"
#include "server/TokenServerTask.h"
#include "settings/SettingsBlock.h"
#include "store/StoreServer.h"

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

    StoreServer store;

    if (! store.start (StoreServer::getDemoCatalogue(), 0))
    {
        std::printf ("the store did not start\n");
        return 1;
    }

    std::vector<double> totals, handling, startUps, views, installs;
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

        store.clearRequestLog();
        const auto handledBefore = store.getHandlingMilliseconds();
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

        // one install, on a worker thread as a job runs
        if (failure.isEmpty())
        {
            Job job (session, [&] { return session.installProduct (demoUser, demoPassword, product, grantMask, vst3x64); });
            job.startThread();
            job.waitForThreadToExit (-1);
            failure = job.result;
        }

        const auto end = juce::Time::getMillisecondCounterHiRes();
        totals.push_back (end - start);
        startUps.push_back (startUpEnd - start);
        views.push_back (viewEnd - startUpEnd);
        installs.push_back (end - viewEnd);
        handling.push_back (store.getHandlingMilliseconds() - handledBefore);

        if (failure.isNotEmpty())
        {
            std::printf ("the session failed: %s\n", failure.toRawUTF8());
            return 1;
        }

        requests = store.getRequestLog().size();
        thumbnails = 0;

        for (auto& r : store.getRequestLog())
            thumbnails += r.path.startsWith ("/orvelant/media/") ? 1 : 0;
    }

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

    root.deleteRecursively();
    return 0;
}
