#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The base of the three transfer threads: one transfer, started from the constructor of the
    derived class, waited for by its requester, read and then deleted; never reused.

    The transfer runs on one of a few worker threads that the process keeps between transfers
    (see TransferWorkers) rather than on an operating-system thread started for it: starting
    and ending a thread costs as much as a whole request to a nearby server. To its requester
    the object behaves as a thread that runs once: it is running from startThread() until the
    transfer has returned, it can be asked to exit, and its requester waits for its end.

    The thread that makes the transfer object (a job's worker, say) is its second cancel
    source: once that thread is asked to exit, the transfer stops as if it had been asked
    itself, so a job's Stop reaches whatever request the job waits for.

    Derived classes call startThread() at the end of their constructor and stopThread() first
    thing in their destructor, so that the transfer never runs on a half-built or half-destroyed
    object.
*/
class TransferThread
{
public:
    explicit TransferThread (const juce::String& threadName);

    /** Waits for a transfer that is still running (a derived class has stopped it already). */
    virtual ~TransferThread();

    /** Hands the transfer to a worker. Returns false when no worker could be had, in which case
        the transfer never runs and the object counts as ended. */
    bool startThread();

    /** True from startThread() until the transfer has returned. */
    bool isThreadRunning() const noexcept     { return running.load(); }

    /** Asks the worker to wake the message loop when the transfer ends (MessageLoopWaker),
        for a requester that waits inside the loop. Call before looking at isThreadRunning(). */
    void wakeMessageLoopWhenEnded() noexcept  { wakesMessageLoop.store (true); }

    /** Asks the transfer to stop; curl's progress callback sees it within about a second. */
    void signalThreadShouldExit() noexcept    { shouldExit.store (true, std::memory_order_release); }

    /** True once signalThreadShouldExit() was called, or the thread that made this transfer was
        asked to exit. */
    bool threadShouldExit() const noexcept
    {
        return shouldExit.load (std::memory_order_acquire)
                || (requester != nullptr && requester->threadShouldExit());
    }

    /** Blocks until the transfer has returned (no time limit). Afterwards the worker no longer
        touches this object, so it may be read and deleted.

        Why that can't hang: every way to stop the waiting thread's work reaches the transfer
        (its own signal, TransferRunner::stop, or the signal of the thread that made it, which is
        usually the one waiting here), and a signalled transfer returns within about a second:
        curl asks the stop check at least once a second while it waits for the network, and
        after every piece it receives, whose handling is bounded (one piece of at most the
        receive buffer). Unsignalled, the minimum rate and the connect time-out end it. */
    void waitUntilEnded();

    /** Asks the transfer to stop and waits for it to return. A transfer can't be killed
        halfway (that would leave the transfer library's state undefined), so the time-out
        only chooses when to log a transfer that is slow to stop; the wait goes on until it
        has. Returns true when it stopped within the time-out. */
    bool stopThread (int timeOutMilliseconds);

    const juce::String& getThreadName() const noexcept     { return threadName; }

    /** Why the transfer brought no answer (a refusal, the network's error, "stopped"); empty
        when it did. Read it only after the transfer has ended. */
    const juce::String& getFailure() const noexcept        { return failure; }

protected:
    /** The transfer itself, on a worker thread. */
    virtual void transfer() = 0;

    /** Written by transfer() only. */
    juce::String failure;

private:
    friend class TransferWorkers;

    /** Called by the worker after transfer(): wakes the requester. */
    void markEnded();

    const juce::String threadName;
    juce::Thread* const requester;
    std::atomic<bool> started { false }, running { false }, shouldExit { false }, wakesMessageLoop { false };
    juce::WaitableEvent ended { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferThread)
};
