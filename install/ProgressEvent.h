#pragma once

#include <juce_core/juce_core.h>

/**
    A download's progress as one line of JSON, the way a job reports it to the object that
    started it: {"phase":1,"filename":"c:/Stage/...","size":...,"totalsize":...,"elapsed":...,
    "rate":...}. The members come in that order, without spaces; the path is written with
    forward slashes. An event without "rate" reads as one whose speed is unknown.
*/
struct ProgressEvent
{
    int phase = 0;              /**< URLDownloadThread::Phase: 0 started ... 4 failed */
    juce::String filename;
    double size = 0.0;          /**< bytes of the job downloaded so far */
    double totalSize = 0.0;     /**< the job's total bytes */
    double elapsed = 0.0;       /**< milliseconds; meaningful in phases 2 to 4 */
    double rate = 0.0;          /**< bytes per second over the last few seconds; 0: unknown */
    juce::String part;          /**< "Engine 2.3.1"; empty when not known */

    /** The event's text. */
    static juce::String make (int phase, const juce::String& destinationPath,
                              float size, float totalSize, double elapsed, double rate = 0.0,
                              const juce::String& part = {});

    /** True for a text that is a progress event rather than a question (it starts with "{"). */
    static bool isProgressEvent (const juce::String& text)     { return text.startsWithChar ('{'); }

    /** Reads an event's text; false when it is not a JSON object with a phase. */
    static bool parse (const juce::String& text, ProgressEvent& event);

    /** "A of B MB": the sizes in MiB, each rounded to a whole number (the installation log's line). */
    juce::String getSizeText() const;

    /** The speed and the time left ("8.4 MB/s - 1 min left"); empty while the speed is
        unknown, the speed alone when the total is. */
    juce::String getRateText() const;

    /** What the user reads: the part and the sizes, "Engine 2.3.1 - 4 of 6 MB"; a total below
        one MiB in KiB ("12 of 300 KB"), an unknown total as the size alone. */
    juce::String getProgressLine() const;

    /** The progress line and, when known, the speed and time left:
        "Engine 2.3.1 - 12 of 480 MB - 8.4 MB/s - 1 min left". */
    juce::String getProgressText() const;

    /** The sizes as the progress line shows them: "4 of 6 MB", "12 of 300 KB", "12 KB". */
    static juce::String formatSizes (double size, double totalSize);

    /** size × 100 ÷ totalsize, 0 when the total is unknown. */
    double getPercent() const;
};
