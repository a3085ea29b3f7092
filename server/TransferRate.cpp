/*
 * Measures transfer speed from the oldest and newest of a sliding row of samples.
 */
#include "TransferRate.h"

TransferRate::TransferRate (double window, double minimumSpan)
    : windowMs (window), minimumSpanMs (minimumSpan)
{
}

void TransferRate::reset()
{
    samples.clear();
}

void TransferRate::add (double timeMs, double bytes)
{
    // A clock that runs backwards also starts the samples again, so the span is never negative.
    if (! samples.empty() && (bytes < samples.back().second || timeMs < samples.back().first))
        samples.clear();

    samples.emplace_back (timeMs, bytes);

    // One sample at or before the window's start is kept, so the window is always covered.
    while (samples.size() > 2 && samples[1].first <= timeMs - windowMs)
        samples.pop_front();
}

double TransferRate::getBytesPerSecond() const
{
    if (samples.size() < 2)
        return 0.0;

    const auto span = samples.back().first - samples.front().first;

    if (span < minimumSpanMs)
        return 0.0;

    // From 1000 bytes at 0 ms to 5000 at 2000 ms: 4000 * 1000 / 2000 = 2000.
    return (samples.back().second - samples.front().second) * 1000.0 / span;
}
