/*
    Download speed of URLDownloadThread against curl.

    Starts the store (orvelant-store, a process of its own, as the program meets it) on loopback
    with one archive of the given size at its primary provider, then
    fetches it with `curl -s -o FILE` followed by `sync FILE` (a URLDownloadThread flushes its file
    to disk before the rename, so the reference does too) and with a URLDownloadThread into fresh
    files, plain and resumable (its file synced and recorded every few megabytes), in interleaved
    rounds, checks that every copy is whole, and prints the medians and the ratios.
    Run: build/bin/download_bench [megabytes, default 128] [rounds, default 5]
*/

#include "server/URLDownloadThread.h"
#include "../support/StoreProcess.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();

        for (auto& m : members)
            o->setProperty (m.first, m.second);

        return juce::var (o);
    }

    double timeMs (const std::function<void()>& work)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int megabytes = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 128;
    const int rounds = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 5;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-download-bench");
    root.deleteRecursively();
    auto catalogue = root.getChildFile ("catalogue");
    catalogue.getChildFile ("archives").createDirectory();

    juce::MemoryBlock data ((size_t) megabytes * 1024 * 1024);
    juce::Random (99).fillBitsRandomly (data.getData(), data.getSize());
    catalogue.getChildFile ("archives/big.zip").replaceWithData (data.getData(), data.getSize());

    auto description = object ({
        { "providers", juce::Array<juce::var> { "primary" } },
        { "users", juce::Array<juce::var>() },
        { "items", juce::Array<juce::var>() },
        { "archives", object ({ { "big", object ({ { "file", "archives/big.zip" }, { "size", (int) data.getSize() } }) } }) } });
    catalogue.getChildFile ("catalogue.json").replaceWithText (juce::JSON::toString (description));

    StoreProcess store;

    if (! store.start (catalogue))
    {
        std::printf ("the store did not start: %s\n", store.getError().toRawUTF8());
        return 1;
    }

    auto url = store.getBaseAddress() + "/providers/primary/big.zip";
    std::printf ("downloading %d MB from %s\n", megabytes, url.toRawUTF8());

    std::vector<double> curlTimes, ourTimes, resumableTimes;

    for (int round = 0; round < rounds; ++round)
    {
        auto curlFile = root.getChildFile ("curl.zip");
        auto ourFile = root.getChildFile ("ours.zip");
        curlFile.deleteFile();
        ourFile.deleteFile();

        curlTimes.push_back (timeMs ([&]
        {
            juce::ChildProcess curl;
            curl.start (juce::StringArray { "curl", "-s", "-o", curlFile.getFullPathName(), url });
            curl.waitForProcessToFinish (-1);

            juce::ChildProcess sync;
            sync.start (juce::StringArray { "sync", curlFile.getFullPathName() });
            sync.waitForProcessToFinish (-1);
        }));

        bool success = false;
        int errorCode = 0;
        float progress = 0.0f;

        ourTimes.push_back (timeMs ([&]
        {
            URLDownloadThread thread ("download", nullptr, nullptr, url, ourFile.getFullPathName(),
                                      nullptr, (float) data.getSize(), &progress, nullptr, &success, &errorCode);
            thread.waitUntilEnded();
        }));

        // the same with the file kept for a resume: synced and recorded every few megabytes
        auto resumableFile = root.getChildFile ("resumable.zip");
        resumableFile.deleteFile();
        bool resumableSuccess = false;
        float resumableProgress = 0.0f;

        resumableTimes.push_back (timeMs ([&]
        {
            URLDownloadThread thread ("download", nullptr, nullptr, url, resumableFile.getFullPathName(),
                                      nullptr, (float) data.getSize(), &resumableProgress, nullptr, &resumableSuccess,
                                      &errorCode, -1, URLDownloadThread::Resume { true, {} });
            thread.waitUntilEnded();
        }));

        success = success && resumableSuccess && resumableFile.getSize() == ourFile.getSize();

        if (! success || ourFile.getSize() != (juce::int64) data.getSize() || curlFile.getSize() != ourFile.getSize())
        {
            std::printf ("a download was incomplete (ours %s, %lld bytes; curl %lld bytes)\n",
                         success ? "ok" : "failed", (long long) ourFile.getSize(), (long long) curlFile.getSize());
            return 1;
        }
    }

    store.stop();

    auto curlMs = median (curlTimes), ourMs = median (ourTimes), resumableMs = median (resumableTimes);
    auto rate = [megabytes] (double ms) { return megabytes / (ms / 1000.0); };
    std::printf ("curl -s -o, sync:         %8.1f ms  %7.1f MB/s\n", curlMs, rate (curlMs));
    std::printf ("URLDownloadThread:        %8.1f ms  %7.1f MB/s\n", ourMs, rate (ourMs));
    std::printf ("resumable (synced, 8 MiB):%8.1f ms  %7.1f MB/s\n", resumableMs, rate (resumableMs));
    std::printf ("ratio throughput URLDownloadThread / curl: %.2f\n", curlMs / ourMs);
    std::printf ("ratio throughput resumable / curl: %.2f\n", curlMs / resumableMs);
    std::printf ("medians of %d interleaved rounds\n", rounds);

    root.deleteRecursively();
    return 0;
}
