#include "TransferRunner.h"
#include "TransferThread.h"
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
    pumpWhileRunning (transfer, form);
    transfer.waitUntilEnded();   // wakes the moment the transfer ends
}

void TransferRunner::wait (juce::Thread& thread, WaitForm form)
{
    pumpWhileRunning (thread, form);
    thread.waitForThreadToExit (-1);
}

void TransferRunner::waitFor (TransferThread& transfer, WaitForm form)
{
    {
        const juce::ScopedLock sl (lock);
        current = &transfer;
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

bool TransferRunner::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return current != nullptr;
}

juce::String TransferRunner::fetchText (const juce::String& threadName, const juce::String& address,
                                        const juce::String& body, WaitForm form, juce::String* failure)
{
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
    auto thread = std::make_unique<URLBinaryThread> (threadName, address, body);
    waitFor (*thread, form);

    if (failure != nullptr)
        *failure = thread->getFailure();

    if (! thread->hasSucceeded())
        return false;

    data = thread->getReceivedData();
    return true;
}
