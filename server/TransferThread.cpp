#include "TransferThread.h"
#include "TransferWorkers.h"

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
    running.store (false, std::memory_order_release);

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
