#include "ProgressEvent.h"
#include "InstallQueue.h"

namespace
{
    // Byte counts are whole numbers: written in full, as the float-to-text conversion's six
    // significant digits would lose the low bytes of any archive above a megabyte.
    juce::String number (double value)
    {
        if (value == std::floor (value) && std::abs (value) < 1.0e15)
            return juce::String ((juce::int64) value);

        return juce::String (value, 3);
    }
}

juce::String ProgressEvent::make (int phase, const juce::String& destinationPath,
                                  float size, float totalSize, double elapsed, const juce::String& part)
{
    // Windows paths hold no quotes; the escape keeps the line valid JSON whatever comes.
    return "{\"phase\":" + juce::String (phase)
         + ",\"filename\":\"" + InstallQueue::quoteValue (destinationPath.replaceCharacter ('\\', '/'))
         + "\",\"size\":" + number (size)
         + ",\"totalsize\":" + number (totalSize)
         + ",\"elapsed\":" + number (elapsed)
         + (part.isNotEmpty() ? ",\"part\":\"" + InstallQueue::quoteValue (part) + "\"" : juce::String())
         + "}";
}

bool ProgressEvent::parse (const juce::String& text, ProgressEvent& event)
{
    if (! isProgressEvent (text))
        return false;

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject() || ! parsed.hasProperty ("phase"))
        return false;

    event.phase = (int) parsed["phase"];
    event.filename = parsed["filename"].toString();
    event.size = (double) parsed["size"];
    event.totalSize = (double) parsed["totalsize"];
    event.elapsed = (double) parsed["elapsed"];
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

    if (total <= 0.0)
        return size < mib ? whole (size / kib) + " KB" : whole (size / mib) + " MB";

    // Below one MiB whole megabytes say "0 of 0": kilobytes then, and a few bytes are 1 KB.
    if (total < mib)
        return whole (size / kib) + " of " + whole (juce::jmax (1.0, std::round (total / kib))) + " KB";

    return whole (size / mib) + " of " + whole (total / mib) + " MB";
}

juce::String ProgressEvent::getProgressLine() const
{
    auto sizes = formatSizes (size, totalSize);
    return part.isEmpty() ? sizes : part + " - " + sizes;
}

double ProgressEvent::getPercent() const
{
    return totalSize > 0.0 ? size * 100.0 / totalSize : 0.0;
}
