/*
 * Carries download or install progress as one line of JSON and turns it into text for display.
 * make writes the line, parse reads it back into an event's fields, and the text methods compute
 * from those fields without changing them. A total of zero or less means the full size is unknown,
 * so percentage and time left are not worked out.
 */
#include "ProgressEvent.h"
#include "InstallQueue.h"

namespace
{
    // Byte counts are whole numbers: written in full, as the float-to-text conversion's six
    // significant digits would lose the low bytes of any archive above a megabyte.
    juce::String number (double value)
    {
        // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow.
        if (value == std::floor (value) && std::abs (value) < 1.0e15)
            return juce::String ((juce::int64) value);

        return juce::String (value, 3);
    }
}

juce::String ProgressEvent::make (int phase, const juce::String& destinationPath,
                                  float size, float totalSize, double elapsed, double rate, const juce::String& part)
{
    // Windows paths hold no quotes; the escape keeps the line valid JSON whatever comes.
    return "{\"phase\":" + juce::String (phase)
         + ",\"filename\":\"" + InstallQueue::quoteValue (destinationPath.replaceCharacter ('\\', '/'))
         + "\",\"size\":" + number (size)
         + ",\"totalsize\":" + number (totalSize)
         + ",\"elapsed\":" + number (elapsed)
         + ",\"rate\":" + number (std::round (juce::jmax (0.0, rate)))
         + (part.isNotEmpty() ? ",\"part\":\"" + InstallQueue::quoteValue (part) + "\"" : juce::String())
         + "}";
}

bool ProgressEvent::parse (const juce::String& text, ProgressEvent& event)
{
    if (! isProgressEvent (text))
        return false;

    juce::var parsed;

    // The event is filled only after this test, so a rejected line leaves the caller's old values
    // in place.
    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject() || ! parsed.hasProperty ("phase"))
        return false;

    event.phase = (int) parsed["phase"];
    event.filename = parsed["filename"].toString();
    // A property that is absent reads as 0 or empty text.
    event.size = (double) parsed["size"];
    event.totalSize = (double) parsed["totalsize"];
    event.elapsed = (double) parsed["elapsed"];
    event.rate = parsed.hasProperty ("rate") ? juce::jmax (0.0, (double) parsed["rate"]) : 0.0;
    event.part = parsed["part"].toString();
    return true;
}

juce::String ProgressEvent::getSizeText() const
{
    return juce::String::formatted ("%.0f", size / 1048576.0) + " of "
         + juce::String::formatted ("%.0f", totalSize / 1048576.0) + " MB";
}

juce::String ProgressEvent::formatSizes (double size, double total)
{
    constexpr double kib = 1024.0, mib = 1048576.0;
    auto whole = [] (double value) { return juce::String::formatted ("%.0f", value); };

    // Without a total only the amount done is shown, in KB below one MiB and in MB from there on.
    if (total <= 0.0)
        return size < mib ? whole (size / kib) + " KB" : whole (size / mib) + " MB";

    // Below one MiB whole megabytes say "0 of 0": kilobytes then, and a few bytes are 1 KB.
    if (total < mib)
        return whole (size / kib) + " of " + whole (juce::jmax (1.0, std::round (total / kib))) + " KB";

    // 5242880 of 10485760 bytes gives "5 of 10 MB".
    return whole (size / mib) + " of " + whole (total / mib) + " MB";
}

juce::String ProgressEvent::getProgressLine() const
{
    auto sizes = formatSizes (size, totalSize);
    return part.isEmpty() ? sizes : part + " - " + sizes;
}

double ProgressEvent::getPercent() const
{
    // The guard avoids dividing by zero. The result is not capped, so a size above the total gives
    // more than 100.
    return totalSize > 0.0 ? size * 100.0 / totalSize : 0.0;
}

// The test for a rate of at least 1 is written negated so that NaN fails it as well; the division
// by rate further down relies on that.
juce::String ProgressEvent::getRateText() const
{
    // Below a byte a second nothing moves that a person could wait for.
    if (! (rate >= 1.0) || ! std::isfinite (rate))
        return {};

    const auto megabytes = rate / 1048576.0;
    auto text = megabytes >= 1.0 ? juce::String (megabytes, 1) + " MB/s"
                                 : juce::String (juce::jmax (1.0, std::round (rate / 1024.0)), 0) + " KB/s";

    const auto left = totalSize - size;

    // Without a total, or with more received than announced, the speed is shown without a time.
    if (totalSize <= 0.0 || left < 0.0)
        return text;

    const auto seconds = left / rate;

    // Seconds round up and never show 0. 5400 s gives "1 h 30 min left", and from 100 hours on no
    // estimate is added.
    if (seconds < 60.0)
        text << " - " << juce::String ((int) std::ceil (juce::jmax (1.0, seconds))) << " s left";
    else if (seconds < 3600.0)
        text << " - " << juce::String ((int) std::round (seconds / 60.0)) << " min left";
    else if (seconds < 100.0 * 3600.0)
        text << " - " << juce::String ((int) (seconds / 3600.0)) << " h " << juce::String (((int) seconds % 3600) / 60) << " min left";

    return text;
}

juce::String ProgressEvent::getProgressText() const
{
    // With 50 of 100 MiB done at 2 MiB/s and no part name, the line reads "50 of 100 MB - 2.0 MB/s
    // - 25 s left".
    auto rateText = getRateText();
    return rateText.isEmpty() ? getProgressLine() : getProgressLine() + " - " + rateText;
}
