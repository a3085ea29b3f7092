#include "TransferRunner.h"
#include "TransferThread.h"
#include "URLThread.h"
#include "URLBinaryThread.h"

#include <juce_events/juce_events.h>

void TransferRunner::wait (juce::Thread& thread, WaitForm form)
{
    if (form == WaitForm::pump && juce::MessageManager::existsAndIsCurrentThread())
    {
        while (thread.isThreadRunning())
        {
            // After a quit message the loop returns at once; block for the rest then.
            if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (2))
                break;
        }
    }

    // A transfer thread wakes its requester the moment it ends; others are polled.
    if (auto* transfer = dynamic_cast<TransferThread*> (&thread))
        transfer->waitUntilEnded();
    else
        thread.waitForThreadToExit (-1);
}

void TransferRunner::waitFor (juce::Thread& thread, WaitForm form)
{
    {
        const juce::ScopedLock sl (lock);
        current = &thread;
    }

    wait (thread, form);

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
