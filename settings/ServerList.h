#pragma once

#include <juce_core/juce_core.h>

/**
    The servers the user can choose from, read once from "orvelant.servers" (XML or JSON,
    through JXWrapper); the program never writes that file.

    Layout: root "ORVELANT", one "SERVERS" under it, and any number of "SERVER" under that,
    each with its name and address as the attributes NAME and URL or as child elements of
    those names (a child element wins over the attribute).
*/
class ServerList
{
public:
    struct Entry
    {
        juce::String name;
        juce::String url;
    };

    ServerList() = default;

    /** Replaces the list with the entries of the file (Windows form or host path). A missing,
        unreadable or foreign file leaves the list empty. */
    void loadServerList (const juce::String& serversFile);

    /** Replaces the list with the entries of a document text. */
    void loadFromText (const juce::String& text);

    const juce::Array<Entry>& getEntries() const noexcept   { return entries; }
    int size() const noexcept                                { return entries.size(); }
    bool isEmpty() const noexcept                            { return entries.isEmpty(); }

private:
    juce::Array<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerList)
};
