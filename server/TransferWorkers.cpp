#include "TransferWorkers.h"
#include "TransferThread.h"
#include "CurlEasy.h"

struct TransferWorkers::Worker
{
    std::atomic<TransferThread*> job { nullptr };
    TransferThread* current = nullptr;   // from hand-over to end, under the workers' lock
    std::atomic<bool> quit { false };
    std::mutex sleepLock;
    std::condition_variable wake;
    std::thread thread;
};

TransferWorkers::TransferWorkers()
{
    // libcurl and its TLS library are set up first, so that at exit they are cleaned up only
    // after the workers have ended: a worker ending after the TLS library's clean-up would
    // leave its per-thread state behind.
    CurlEasy::initialiseLibrary();
}

TransferWorkers& TransferWorkers::getInstance()
{
    static TransferWorkers instance;
    return instance;
}

TransferWorkers::~TransferWorkers()
{
    std::vector<std::unique_ptr<Worker>> ending;

    {
        const std::lock_guard<std::mutex> sl (lock);
        quitting = true;

        // A transfer still running at the process's end would hold the exit for up to its
        // time-out: ask it to stop.
        for (auto& worker : workers)
            if (worker->current != nullptr)
                worker->current->signalThreadShouldExit();

        ending.swap (workers);
        idle.clear();
    }

    for (auto& worker : ending)
    {
        worker->quit = true;
        { const std::lock_guard<std::mutex> sl (worker->sleepLock); }
        worker->wake.notify_one();
    }

    for (auto& worker : ending)
        if (worker->thread.joinable())
            worker->thread.join();
}

bool TransferWorkers::run (TransferThread& transfer)
{
    Worker* worker = nullptr;

    {
        const std::lock_guard<std::mutex> sl (lock);

        if (quitting)
            return false;

        if (! idle.empty())
        {
            worker = idle.back();
            idle.pop_back();
            worker->current = &transfer;
        }
        else
        {
            auto fresh = std::make_unique<Worker>();
            fresh->job = &transfer;
            fresh->current = &transfer;

            try
            {
                fresh->thread = std::thread ([this, w = fresh.get()] { workerLoop (*w); });
            }
            catch (const std::system_error&)
            {
                return false;
            }

            workers.push_back (std::move (fresh));
            return true;
        }
    }

    worker->job.store (&transfer, std::memory_order_release);

    // Taking the lock orders this hand-over before a worker that is about to sleep checks for
    // a job, so the wake-up can't be lost.
    { const std::lock_guard<std::mutex> sl (worker->sleepLock); }
    worker->wake.notify_one();
    return true;
}

int TransferWorkers::getNumWorkers()
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) workers.size();
}

TransferThread* TransferWorkers::takeNextJob (Worker& worker)
{
    // No spinning while waiting: on a machine with few cores a spinning thread takes the time
    // the server and the transfer need.
    std::unique_lock<std::mutex> sl (worker.sleepLock);
    worker.wake.wait (sl, [&] { return worker.job.load (std::memory_order_acquire) != nullptr || worker.quit.load(); });
    return worker.job.exchange (nullptr, std::memory_order_acquire);
}

void TransferWorkers::workerLoop (Worker& worker)
{
    for (;;)
    {
        auto* job = takeNextJob (worker);

        if (job == nullptr)
            return;   // quitting

        juce::Thread::setCurrentThreadName (job->getThreadName());
        job->transfer();

        // Back among the idle workers before the requester hears of the end, so that its next
        // request finds this worker instead of starting another.
        {
            const std::lock_guard<std::mutex> sl (lock);
            worker.current = nullptr;

            if (! quitting)
                idle.push_back (&worker);
        }

        job->markEnded();   // the last touch of the job
    }
}
