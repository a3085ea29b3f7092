#include "TransferRunner.h"
#include "TransferThread.h"
#include "MessageLoopWaker.h"
#include "URLThread.h"
#include "URLBinaryThread.h"

#include <juce_events/juce_events.h>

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

void TransferRunner::waitFor (TransferThread& transfer, WaitForm form)
{
    {
        const juce::ScopedLock sl (lock);
        current = &transfer;

        if (closed)
            transfer.signalThreadShouldExit();
    }

    wait (transfer, form);

    const juce::ScopedLock sl (lock);
    current = nullptr;
}

void TransferRunner::stop()
{
    // Held while waiting, so the requester can't delete the thread under our feet.
    const juce::ScopedLock sl (lock);

    if (current != nullptr)
    {
        current->signalThreadShouldExit();
        wait (*current, WaitForm::block);
    }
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
    return current != nullptr;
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
