#pragma once

#include <juce_core/juce_core.h>

/**
    What the user is shown for a text a running job sends and waits on: the four coded questions
    ("MSG001" copy failure, "MSG002" framework files not installed, "MSG003" unzip failure,
    "MSG004" delete failure; fields separated by ";") and any other text as it stands, with OK.
*/
struct JobMessage
{
    juce::StringArray lines;
    int buttons = 0;            /**< message box flags: ok 0x01, cancel 0x02, retry 0x10, timed retry 0x80 */

    /** The dialog for a job's text. */
    static JobMessage fromText (const juce::String& text);

    /** The text split at ";" with the double quote as quote character; field 0 is the code. */
    static juce::StringArray splitFields (const juce::String& text);

    /** A job's question as it travels on its starter's job channel: "ASK:", the number of the
        job that waits for the answer, ":", the text. Progress events travel on the same channel
        as bare JSON objects; the prefix keeps any question apart from them, whatever it says. */
    static juce::String frameQuestion (int jobNumber, const juce::String& text);

    /** Reads a framed question; false for any other text. */
    static bool unframeQuestion (const juce::String& message, int& jobNumber, juce::String& text);

    static constexpr int ok = 0x01, cancel = 0x02, retry = 0x10, timedRetry = 0x80;
};
