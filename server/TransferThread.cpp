#include "TransferThread.h"
#include "TransferWorkers.h"
#include "MessageLoopWaker.h"

TransferThread::TransferThread (const juce::String& name)
    : threadName (name),
      requester (juce::Thread::getCurrentThread())
{
}

TransferThread::~TransferThread()
{
    waitUntilEnded();
}

bool TransferThread::startThread()
{
    jassert (! started.load());   // a transfer object is never reused
    started = true;
    running = true;

    if (TransferWorkers::getInstance().run (*this))
        return true;

    running = false;
    ended.signal();
    return false;
}

void TransferThread::markEnded()
{
    // Sequentially consistent with wakeMessageLoopWhenEnded() and isThreadRunning(): either the
    // waiter sees the end, or the worker sees that it must wake the waiter.
    running.store (false);

    if (wakesMessageLoop.load())
        MessageLoopWaker::wake();

    // The last touch of this object by the worker: once the event is set, the requester may
    // delete it.
    ended.signal();
}

void TransferThread::waitUntilEnded()
{
    if (! started.load())
        return;

    // The event, not the flag, says that the worker is done with this object.
    ended.wait (-1);
}

bool TransferThread::stopThread (int timeOutMilliseconds)
{
    signalThreadShouldExit();

    if (! started.load())
        return true;

    if (ended.wait (timeOutMilliseconds))
        return true;

    DBG ("transfer " + threadName + " is slow to stop");
    ended.wait (-1);
    return false;
}
