#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

/**
    The history file: one per installed product, named after its target master id with the
    extension ".orv", holding the history object of the answer that was installed as one line
    of JSON. It is the client's record of what is installed and goes back to the server with
    every later update, option analysis and uninstall.

    Paths are in Windows form.
*/
class HistoryFile
{
public:
    /** targetMasterId + ".orv" */
    static juce::String fileNameFor (const juce::String& targetMasterId)   { return targetMasterId + ".orv"; }

    /** The whole file as text; empty when it is missing, unreadable or beyond the JSON size bound. */
    static juce::String loadText (const juce::String& historyPath);

    /** The file parsed; a void var when it can't be read, isn't JSON or isn't an object. */
    static juce::var load (const juce::String& historyPath);

    /** The installed release: "releaseId" of the first element of "detail"."items"; empty when
        the file can't be parsed or the list is empty. */
    static juce::String readReleaseId (const juce::String& historyPath);

    /** "itemId" of the file; empty under the same conditions. */
    static juce::String readItemId (const juce::String& historyPath);

    /** The history text as the value of a request body's "history" member: the text unchanged
        when it is a JSON object, otherwise "null" (so a damaged file can't change the body). */
    static juce::String asBodyValue (const juce::String& historyText);

    /** The history object as one line of JSON. */
    static juce::String toText (const juce::var& history);

    /** The folder part of a path, up to and without its last separator. */
    static juce::String folderOf (const juce::String& path);

    /** While one exists, readReleaseId on the thread that made it reads each history file once
        and remembers the answer: a view classifies and builds its strips from one reading of
        the disk instead of one per use. Made around a view's build; a job's own thread never
        sees it. One made while another exists changes nothing. */
    class ReadSnapshot
    {
    public:
        ReadSnapshot();
        ~ReadSnapshot();

    private:
        ReadSnapshot* previous;
        std::unordered_map<std::string, juce::String> releaseIds;
        friend class HistoryFile;

        JUCE_DECLARE_NON_COPYABLE (ReadSnapshot)
    };

private:
    HistoryFile() = delete;
};
