#pragma once

#include <juce_core/juce_core.h>
#include <deque>

/**
    A transfer's speed, averaged over the last few seconds: fed with the time and the bytes
    moved so far, it answers the bytes per second between the oldest sample of the window and
    the newest. Unknown (0) until the samples span at least minimumSpanMs.
*/
class TransferRate
{
public:
    explicit TransferRate (double windowMs = 5000.0, double minimumSpanMs = 900.0);

    /** Forgets every sample. */
    void reset();

    /** A sample: the time in milliseconds (any steady clock) and the bytes moved until then.
        A count below the last one (a transfer that started over) starts the samples again. */
    void add (double timeMs, double bytes);

    /** Bytes per second over the window; 0 while unknown. */
    double getBytesPerSecond() const;

private:
    const double windowMs, minimumSpanMs;
    std::deque<std::pair<double, double>> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferRate)
};
