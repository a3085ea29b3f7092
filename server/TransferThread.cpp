#include "TransferThread.h"

void TransferThread::run()
{
    transfer();
    ended.signal();
}

void TransferThread::waitUntilEnded()
{
    // The check of the running flag covers a thread that could not be started.
    while (isThreadRunning() && ! ended.wait (100))
    {
    }

    // Once the event is set, all that is left of the thread is its return from run().
    while (isThreadRunning())
        juce::Thread::yield();
}
