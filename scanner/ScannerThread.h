#pragma once

#include <juce_events/juce_events.h>

class Scanner;

/**
    Runs one scan of a Scanner on its own thread, named "scanner".

    While it runs, a 100 ms timer on the message thread turns an exit request of the thread
    into the scanner's cancel flag, which the scan checks between folders. Deleting the thread
    stops the timer and waits at most 2000 ms for the scan to end.
*/
class ScannerThread   : public juce::Thread,
                        private juce::Timer
{
public:
    explicit ScannerThread (Scanner& scanner);
    ~ScannerThread() override;

    /** Starts the timer, then scans; the thread ends when the scan returns. */
    void run() override;

    /** The thread priority for a SCANNERTHREADPRIORITY value (0 lowest .. 10 highest, the old
        JUCE scale; values outside are clamped): 10 highest, 8-9 high, 5-7 normal, 2-4 low,
        0-1 background. */
    static juce::Thread::Priority priorityFromSetting (int setting) noexcept;

    static constexpr int cancelCheckIntervalMs = 100;
    static constexpr int stopTimeoutMs = 2000;

private:
    void timerCallback() override;

    Scanner* scanner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerThread)
};
