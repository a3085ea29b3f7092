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
                // After a quit message the loop returns at once; block for the rest then.
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (2))
                    break;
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
                                        const juce::String& body, WaitForm form)
{
    auto thread = std::make_unique<URLThread> (threadName, address, body);
    waitFor (*thread, form);
    return thread->getResponseText();
}

bool TransferRunner::fetchBinary (const juce::String& threadName, const juce::String& address,
                                  const juce::String& body, WaitForm form, juce::MemoryBlock& data)
{
    auto thread = std::make_unique<URLBinaryThread> (threadName, address, body);
    waitFor (*thread, form);

    if (! thread->hasSucceeded())
        return false;

    data = thread->getReceivedData();
    return true;
}
