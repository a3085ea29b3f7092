/*
    Small requests through URLThread against a bare libcurl loop.

    Starts the store with the demo catalogue on loopback and sends 100 small POSTs
    ("/getOrvelantRetrieveServerAddress", body "{}") through URLThread (each a transfer object of
    its own, run by a transfer worker and waited for as a worker-thread requester waits), 100 the
    same way but waited for from the message thread as the window waits (the loop's events
    dispatched until the transfer's end wakes it), and 100 through one reused libcurl easy handle
    in a plain loop, in interleaved rounds; prints the medians and their ratios, and what the
    transfer object alone costs (one that transfers nothing).
    Run: build/bin/request_bench [rounds, default 7]
*/

#include "server/CurlEasy.h"
#include "server/URLThread.h"
#include "server/TransferRunner.h"
#include "store/StoreServer.h"

#include <juce_events/juce_events.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr int requestsPerRound = 100;

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    double timeMs (const std::function<bool()>& work, bool& ok)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        ok = work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    size_t collect (char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*> (target)->append (data, size * count);
        return size * count;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 7;

    StoreServer store;

    if (! store.start (StoreServer::getDemoCatalogue(), 0))
    {
        std::printf ("the store did not start\n");
        return 1;
    }

    const auto url = store.getBaseAddress() + "/orvelant/getOrvelantRetrieveServerAddress";
    const juce::String body ("{}");

    auto requests = [&] (TransferRunner::WaitForm form)
    {
        for (int i = 0; i < requestsPerRound; ++i)
        {
            URLThread thread ("/getOrvelantRetrieveServerAddress", url, body);
            TransferRunner::wait (thread, form);

            if (! thread.getResponseText().contains ("retSuccess"))
                return false;
        }

        return true;
    };

    auto throughThreads = [&] { return requests (TransferRunner::WaitForm::block); };

    // This thread is the message thread: the form the window's requests wait in.
    auto fromMessageThread = [&] { return requests (TransferRunner::WaitForm::pump); };

    // The same transfer without a thread of its own: what the thread itself costs.
    auto withoutThreads = [&]
    {
        for (int i = 0; i < requestsPerRound; ++i)
        {
            juce::MemoryOutputStream answer;
            CurlEasy transfer;
            transfer.setRequest (url, body, URLThread::jsonHeader);

            if (! transfer.perform ([&] (const char* data, size_t size) { return answer.write (data, size); },
                                    [] { return false; })
                 || ! answer.toString().contains ("retSuccess"))
                return false;
        }

        return true;
    };

    // A transfer thread that transfers nothing: what starting and waiting for one costs.
    struct EmptyTransfer final  : public TransferThread
    {
        EmptyTransfer() : TransferThread ("empty") { startThread(); }
        ~EmptyTransfer() override { stopThread (2000); }
        void transfer() override {}
    };

    auto emptyThreads = [&]
    {
        for (int i = 0; i < requestsPerRound; ++i)
        {
            EmptyTransfer thread;
            TransferRunner::wait (thread, TransferRunner::WaitForm::block);
        }

        return true;
    };

    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append (nullptr, "Content-Type: application/json");
    std::string answer;

    auto bareLoop = [&]
    {
        for (int i = 0; i < requestsPerRound; ++i)
        {
            answer.clear();
            curl_easy_setopt (curl, CURLOPT_URL, url.toRawUTF8());
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, "{}");
            curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt (curl, CURLOPT_WRITEDATA, &answer);

            if (curl_easy_perform (curl) != CURLE_OK || answer.find ("retSuccess") == std::string::npos)
                return false;
        }

        return true;
    };

    // one round of each to open the connections
    bool ok = throughThreads() && bareLoop();
    std::vector<double> ours, bare, unthreaded, empty, pumped;

    for (int round = 0; round < rounds && ok; ++round)
    {
        bool a = false, b = false, c = false, d = false, e = false;
        ours.push_back (timeMs (throughThreads, a));
        pumped.push_back (timeMs (fromMessageThread, e));
        bare.push_back (timeMs (bareLoop, b));
        unthreaded.push_back (timeMs (withoutThreads, c));
        empty.push_back (timeMs (emptyThreads, d));
        ok = a && b && c && d && e;
    }

    curl_slist_free_all (headers);
    curl_easy_cleanup (curl);
    store.stop();

    if (! ok)
    {
        std::printf ("a request failed\n");
        return 1;
    }

    const auto oursMs = median (ours), bareMs = median (bare);
    std::printf ("%d small POSTs, medians of %d interleaved rounds\n", requestsPerRound, rounds);
    std::printf ("bare libcurl loop:        %8.2f ms  (%.3f ms a request)\n", bareMs, bareMs / requestsPerRound);
    std::printf ("CurlEasy, no thread:      %8.2f ms  (%.3f ms a request)\n", median (unthreaded), median (unthreaded) / requestsPerRound);
    std::printf ("empty transfer thread:    %8.2f ms  (%.3f ms a thread)\n", median (empty), median (empty) / requestsPerRound);
    std::printf ("URLThread:                %8.2f ms  (%.3f ms a request)\n", oursMs, oursMs / requestsPerRound);
    std::printf ("URLThread, message thread:%8.2f ms  (%.3f ms a request)\n", median (pumped), median (pumped) / requestsPerRound);
    std::printf ("ratio URLThread / bare libcurl: %.2f\n", oursMs / bareMs);
    std::printf ("ratio A / B: %.2f (A = URLThread waited for from the message thread, B = bare libcurl)\n", median (pumped) / bareMs);
    return 0;
}
