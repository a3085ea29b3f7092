/*
 * Checks how transfers share the process-wide pool of workers: requests made in turn reuse a
 * worker, while requests made together each get one and can be stopped singly. The pool outlives a
 * test, so worker counts are compared with an earlier count or a lower bound, not with a fixed
 * number.
 */
#include <gtest/gtest.h>

#include "RawHttpServer.h"
#include "server/TransferRunner.h"
#include "server/TransferWorkers.h"
#include "server/URLThread.h"

#include <memory>
#include <vector>

TEST (TransferWorkers, OneRequestAfterAnotherKeepsUsingTheSameWorker)
{
    const juce::String answer ("{\"retSuccess\":1}");
    RawHttpServer server (RawHttpServer::jsonAnswer (answer));
    ASSERT_TRUE (server.start());
    const auto address = server.getBaseAddress() + "/orvelant/getOrvelantVendor";

    TransferRunner runner;
    ASSERT_EQ (runner.fetchText ("/getOrvelantVendor", address, "{}", TransferRunner::WaitForm::block), answer);
    // Counted after the first request, which may itself have had to start a worker. The twenty
    // that follow must not add another.
    const auto workers = TransferWorkers::getInstance().getNumWorkers();

    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (runner.fetchText ("/getOrvelantVendor", address, "{}", TransferRunner::WaitForm::block), answer);

    EXPECT_EQ (TransferWorkers::getInstance().getNumWorkers(), workers);
}

TEST (TransferWorkers, TransfersAtTheSameTimeRunSideBySideAndEachStopsOnItsOwn)
{
    // The kernel accepts the connections; nobody ever answers.
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const auto address = "http://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/orvelant/getOrvelantVendor";

    std::vector<std::unique_ptr<URLThread>> transfers;

    for (int i = 0; i < 3; ++i)
        transfers.push_back (std::make_unique<URLThread> ("/getOrvelantVendor", address, "{}"));

    // All three transfers hang on the silent socket, so none can lend its worker to the next.
    EXPECT_GE (TransferWorkers::getInstance().getNumWorkers(), 3);

    // A stop from another thread, as a job's stop reaches its session's running request.
    juce::Thread::launch ([&] { transfers[0]->signalThreadShouldExit(); });
    // No answer ever comes, so this wait can return only because of the stop.
    transfers[0]->waitUntilEnded();
    EXPECT_TRUE (transfers[0]->getResponseText().isEmpty());

    // Stopping the first must leave its neighbours running, although they wait on the same
    // address.
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE (transfers[(size_t) i]->isThreadRunning()) << i;

    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE (transfers[(size_t) i]->stopThread (5000)) << i;

    for (auto& transfer : transfers)
        EXPECT_FALSE (transfer->isThreadRunning());
}
