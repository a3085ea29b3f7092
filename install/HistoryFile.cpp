/*
 * Reads history files from disk, pulls single ids out of them and checks history text before it
 * goes into a request. Reading runs from loadText through load to readReleaseId and readItemId,
 * and a failure on the way shows up as empty text or a void var, not as an error. A thread-local
 * pointer to the active ReadSnapshot lets readReleaseId skip repeated reads; readItemId goes to
 * the disk on each call.
 */
#include "HistoryFile.h"
#include "settings/BoundedParser.h"
#include "platform/WinePaths.h"

juce::String HistoryFile::loadText (const juce::String& historyPath)
{
    // A file beyond the parser's bounds (damaged, or not ours) reads as none.
    juce::String text, error;
    return BoundedParser::readText (WinePaths::toHost (historyPath), text, error) ? text : juce::String();
}

juce::var HistoryFile::load (const juce::String& historyPath)
{
    juce::var parsed;
    auto text = loadText (historyPath);

    if (text.isEmpty() || BoundedParser::parseJson (text, parsed).failed() || ! parsed.isObject())
        return {};

    return parsed;
}

namespace
{
    thread_local HistoryFile::ReadSnapshot* currentSnapshot = nullptr;
}

// A snapshot made inside another leaves the outer one in charge: one reading for the whole build.
HistoryFile::ReadSnapshot::ReadSnapshot() : previous (currentSnapshot)    { if (previous == nullptr) currentSnapshot = this; }
// The outermost snapshot alone clears the pointer, so the end of an inner one doesn't stop the
// remembering. As the pointer is per thread, a snapshot has to be destroyed on the thread that
// made it.
HistoryFile::ReadSnapshot::~ReadSnapshot()                                 { if (previous == nullptr) currentSnapshot = nullptr; }

juce::String HistoryFile::readReleaseId (const juce::String& historyPath)
{
    auto read = [&historyPath]
    {
        auto history = load (historyPath);

        // getProperty on a void var returns the default, so a failed load or a missing member ends
        // in the empty text below.
        if (auto* items = history.getProperty ("detail", {}).getProperty ("items", {}).getArray())
            if (! items->isEmpty())
                return items->getFirst().getProperty ("releaseId", {}).toString();

        return juce::String();
    };

    if (currentSnapshot == nullptr)
        return read();

    auto key = historyPath.toStdString();
    auto found = currentSnapshot->releaseIds.find (key);

    if (found != currentSnapshot->releaseIds.end())
        return found->second;

    // An empty answer is remembered too, so a file that appears or changes while the snapshot
    // lives isn't noticed until the snapshot ends.
    auto releaseId = read();
    currentSnapshot->releaseIds.emplace (std::move (key), releaseId);
    return releaseId;
}

juce::String HistoryFile::readItemId (const juce::String& historyPath)
{
    return load (historyPath).getProperty ("itemId", {}).toString();
}

namespace
{
    /** True when the text is one JSON object and nothing after it (the framework's parser stops
        at the end of the first value and ignores the rest). */
    bool isSingleObject (const juce::String& text)
    {
        auto trimmed = text.trim();

        if (! trimmed.startsWithChar ('{'))
            return false;

        // Braces and brackets share one counter, and those inside strings are skipped. {"a":"}"}
        // gets back to 0 on its last character and passes; {"a":1} {"b":2} gets there with text
        // left and fails. Mismatched pairs are left to the parse in asBodyValue.
        int depth = 0;
        bool inString = false, escaped = false;
        auto p = trimmed.getCharPointer();

        for (int index = 0; ! p.isEmpty(); ++index)
        {
            auto c = p.getAndAdvance();

            if (inString)
            {
                if (escaped)            escaped = false;
                else if (c == '\\')    escaped = true;
                else if (c == '"')      inString = false;
                continue;
            }

            if (c == '"')                   inString = true;
            else if (c == '{' || c == '[')  ++depth;
            else if (c == '}' || c == ']')
            {
                if (--depth == 0)
                    return p.isEmpty();
            }
        }

        return false;
    }
}

juce::String HistoryFile::asBodyValue (const juce::String& historyText)
{
    juce::var parsed;

    if (! isSingleObject (historyText) || BoundedParser::parseJson (historyText, parsed).failed() || ! parsed.isObject())
        return "null";

    return historyText;
}

juce::String HistoryFile::toText (const juce::var& history)
{
    return juce::JSON::toString (history, true);
}

juce::String HistoryFile::folderOf (const juce::String& path)
{
    // The later of the two separators counts, so mixed paths work; a bare name gives -1 for both
    // and an empty folder.
    auto last = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return last >= 0 ? path.substring (0, last) : juce::String();
}
