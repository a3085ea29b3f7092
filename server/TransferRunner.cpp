#include "TransferRunner.h"
#include "TransferThread.h"
#include "MessageLoopWaker.h"
#include "URLThread.h"
#include "URLBinaryThread.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
    template <typename Waited>
    void pumpWhileRunning (Waited& waited, TransferRunner::WaitForm form)
    {
        if (form == TransferRunner::WaitForm::pump && juce::MessageManager::existsAndIsCurrentThread())
        {
            while (waited.isThreadRunning())
            {
                // After a quit message the loop returns at once: the program is ending, so the
                // transfer is asked to stop, and the rest is a short blocking wait.
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (2))
                {
                    waited.signalThreadShouldExit();
                    break;
                }
            }
        }
    }
}

void TransferRunner::wait (TransferThread& transfer, WaitForm form)
{
    if (form == WaitForm::pump && juce::MessageManager::existsAndIsCurrentThread())
    {
        // The loop sleeps until its next event, and the transfer's end is one: the answer is
        // taken the moment it is there. After a quit message the program is ending: the
        // transfer is asked to stop, and the rest is a short blocking wait.
        transfer.wakeMessageLoopWhenEnded();

        if (! MessageLoopWaker::dispatchUntil ([&transfer] { return ! transfer.isThreadRunning(); }))
            transfer.signalThreadShouldExit();
    }

    transfer.waitUntilEnded();   // wakes the moment the transfer ends
}

void TransferRunner::wait (juce::Thread& thread, WaitForm form)
{
    // After the pump the thread has ended or been asked to exit; a thread waited for this way
    // does its work through transfers it makes itself, which take it as their cancel source
    // and so return within a second of the signal (see TransferThread::waitUntilEnded).
    pumpWhileRunning (thread, form);
    thread.waitForThreadToExit (-1);
}

void TransferRunner::add (TransferThread& transfer)
{
    const juce::ScopedLock sl (lock);
    running.add (&transfer);

    if (closed)
        transfer.signalThreadShouldExit();
}

void TransferRunner::remove (TransferThread& transfer)
{
    const juce::ScopedLock sl (lock);
    running.removeFirstMatchingValue (&transfer);
}

void TransferRunner::waitFor (TransferThread& transfer, WaitForm form)
{
    add (transfer);
    wait (transfer, form);
    remove (transfer);
}

void TransferRunner::stop()
{
    // Held while waiting, so the requester can't delete a thread under our feet.
    const juce::ScopedLock sl (lock);

    for (auto* transfer : running)
        transfer->signalThreadShouldExit();

    for (auto* transfer : running)
        wait (*transfer, WaitForm::block);
}

void TransferRunner::close()
{
    {
        const juce::ScopedLock sl (lock);
        closed = true;
    }

    stop();
}

bool TransferRunner::isClosed() const
{
    const juce::ScopedLock sl (lock);
    return closed;
}

bool TransferRunner::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return ! running.isEmpty();
}

juce::String TransferRunner::fetchText (const juce::String& threadName, const juce::String& address,
                                        const juce::String& body, WaitForm form, juce::String* failure)
{
    if (isClosed())
    {
        if (failure != nullptr)
            *failure = "stopped";

        return {};
    }

    auto thread = std::make_unique<URLThread> (threadName, address, body);
    waitFor (*thread, form);

    if (failure != nullptr)
        *failure = thread->getFailure();

    return thread->getResponseText();
}

juce::StringArray TransferRunner::fetchTexts (const juce::String& threadName, const juce::StringArray& addresses,
                                              const juce::StringArray& bodies, WaitForm form, int maxAtOnce,
                                              juce::StringArray& failures)
{
    const auto count = addresses.size();
    juce::StringArray answers;
    failures.clear();

    // A window of transfers in flight, waited for in order: the next one starts as soon as the
    // oldest has been read, while the others go on.
    std::vector<std::unique_ptr<URLThread>> threads ((size_t) count);
    int started = 0;

    // Once the requester is told to stop (its thread, the program's end, close()), no other
    // transfer starts, and the ones in flight are stopped together, not one after the other.
    auto stopping = [this, form]
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return juce::Thread::currentThreadShouldExit() || isClosed()
                || (form == WaitForm::pump && messageManager != nullptr && messageManager->hasStopMessageBeenSent());
    };

    for (int i = 0; i < count; ++i)
    {
        for (; started < count && started < i + juce::jmax (1, maxAtOnce) && ! stopping(); ++started)
        {
            threads[(size_t) started] = std::make_unique<URLThread> (threadName, addresses[started], bodies[started]);
            add (*threads[(size_t) started]);
        }

        if (threads[(size_t) i] == nullptr)
        {
            answers.add ({});
            failures.add ("stopped");
            continue;
        }

        auto& thread = *threads[(size_t) i];
        wait (thread, form);

        if (stopping())
            for (int j = i + 1; j < started; ++j)
                threads[(size_t) j]->signalThreadShouldExit();

        remove (thread);
        answers.add (thread.getResponseText());
        failures.add (thread.getFailure());
        threads[(size_t) i].reset();
    }

    return answers;
}

bool TransferRunner::fetchBinary (const juce::String& threadName, const juce::String& address,
                                  const juce::String& body, WaitForm form, juce::MemoryBlock& data,
                                  juce::String* failure)
{
    if (isClosed())
    {
        if (failure != nullptr)
            *failure = "stopped";

        return false;
    }

    auto thread = std::make_unique<URLBinaryThread> (threadName, address, body);
    waitFor (*thread, form);

    if (failure != nullptr)
        *failure = thread->getFailure();

    if (! thread->hasSucceeded())
        return false;

    data = thread->getReceivedData();
    return true;
}
