/*
 * Turns a server document into the list of entries: the file route only fetches text, and one
 * parser walks JXWrapper's cursor down to each server node.
 */
#include "ServerList.h"
#include "JXWrapper.h"
#include "BoundedParser.h"
#include "platform/WinePaths.h"

void ServerList::loadServerList (const juce::String& serversFile)
{
    juce::String text, error;
    BoundedParser::readText (WinePaths::toHost (serversFile), text, error);
    loadFromText (text);
}

void ServerList::loadFromText (const juce::String& text)
{
    entries.clear();

    JXWrapper document (text);

    if (! document.hasRoot ("ORVELANT"))
        return;

    // In JSON the root is a member that must be entered before SERVERS can be found.
    if (document.getNotation() == JXWrapper::json)
        document.enter ("ORVELANT");

    if (! document.has ("SERVERS"))
        return;

    document.enter ("SERVERS");

    auto n = document.count ("SERVER");
    auto readOne = [&]
    {
        Entry entry;

        if (document.has ("@NAME"))  entry.name = document.getString ("@NAME");
        if (document.has ("NAME"))   entry.name = document.getString ("NAME");
        if (document.has ("@URL"))   entry.url = document.getString ("@URL");
        if (document.has ("URL"))    entry.url = document.getString ("URL");

        entries.add (entry);
        // Undoes the caller's enter(), so the next index is looked up under SERVERS again.
        document.leave();
    };

    // -1 stands for a lone SERVER, entered without an index; at 0 the loop adds nothing.
    if (n == -1)
    {
        document.enter ("SERVER");
        readOne();
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            document.enter ("SERVER", i);
            readOne();
        }
    }
}
