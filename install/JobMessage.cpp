/*
 * Turns the text a job sends into the lines and buttons of a dialog, and packs a question together
 * with the number of the job waiting for it. frameQuestion and unframeQuestion have to agree on
 * the form, as one writes what the other reads.
 */
#include "JobMessage.h"

juce::StringArray JobMessage::splitFields (const juce::String& text)
{
    juce::StringArray fields;
    // A semicolon inside double quotes does not split: MSG004;"a;b";c gives three fields.
    fields.addTokens (text, ";", "\"");
    return fields;
}

JobMessage JobMessage::fromText (const juce::String& text)
{
    const juce::String closeOthers ("Please make sure you have closed any running programs like your DAW\n"
                                    "or other software that runs plugins.");
    // Indexing past the end of a StringArray gives an empty string, so a text with too few fields
    // still makes a dialog, with blanks after the labels.
    auto fields = splitFields (text);
    juce::String shown;
    JobMessage message;

    if (text.startsWith ("MSG001"))
    {
        shown = "COPY ERROR: file is corrupted, missing or used/locked by another program\n\n" + closeOthers
              + "\n\nSystem error: " + fields[1] + "\nSource file: " + fields[2] + "\nDestination file: " + fields[3];
        message.buttons = retry | cancel;
    }
    else if (text.startsWith ("MSG002"))
    {
        shown = "WARNING: framework files were not installed - they might be used by\n"
                "another program. Please make sure you have closed any running\n"
                "programs like your DAW or other software that runs plugins.";
        message.buttons = ok;
    }
    else if (text.startsWith ("MSG003"))
    {
        shown = "UNZIP ERROR: downloaded file is corrupted\n\n"
                "If the problem persists, purge your stage area and repeat installation\n\n"
                "Archive file: " + fields[1] + "\nFile to extract: " + fields[2];
        message.buttons = timedRetry | cancel;
    }
    else if (text.startsWith ("MSG004"))
    {
        shown = "DELETE ERROR: file missing or used/locked by another program\n\n" + closeOthers
              + "\n\nSystem error: " + fields[1] + "\nSource file: " + fields[2];
        message.buttons = retry | cancel;
    }
    else
    {
        shown = text;
        message.buttons = ok;
    }

    message.lines = juce::StringArray::fromLines (shown);
    return message;
}

juce::String JobMessage::frameQuestion (int jobNumber, const juce::String& text)
{
    return "ASK:" + juce::String (jobNumber) + ":" + text;
}

bool JobMessage::unframeQuestion (const juce::String& message, int& jobNumber, juce::String& text)
{
    if (! message.startsWith ("ASK:"))
        return false;

    auto rest = message.substring (4);
    // Only the first colon ends the number: "ASK:12:MSG001;a:b" gives 12 and "MSG001;a:b".
    auto colon = rest.indexOfChar (':');

    // This covers a missing colon (-1) and an empty number (0); on false the caller's variables
    // stay untouched.
    if (colon <= 0 || ! rest.substring (0, colon).containsOnly ("0123456789"))
        return false;

    jobNumber = rest.substring (0, colon).getIntValue();
    text = rest.substring (colon + 1);
    return true;
}
