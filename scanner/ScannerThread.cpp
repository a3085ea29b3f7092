#include "ScannerThread.h"
#include "Scanner.h"

ScannerThread::ScannerThread (Scanner& s)
    : juce::Thread ("scanner"), scanner (&s)
{
}

ScannerThread::~ScannerThread()
{
    stopTimer();

    // The timer that would pass the exit request on is gone: tell the scan directly, so that
    // it ends within the wait below instead of being killed by force.
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        scanner->requestAbort();
    }

    stopThread (stopTimeoutMs);
}

void ScannerThread::run()
{
    scanner->clearAbortRequest();

    if (threadShouldExit())
        return;

    startTimer (cancelCheckIntervalMs);
    scanner->scan();
}

void ScannerThread::timerCallback()
{
    if (threadShouldExit())
        scanner->requestCancel();
}

juce::Thread::Priority ScannerThread::priorityFromSetting (int setting) noexcept
{
    setting = juce::jlimit (0, 10, setting);

    if (setting >= 10)   return Priority::highest;
    if (setting >= 8)    return Priority::high;
    if (setting >= 5)    return Priority::normal;
    if (setting >= 2)    return Priority::low;

    return Priority::background;
}
