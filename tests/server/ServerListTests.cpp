/*
 * Checks how a server list is read from XML, JSON and unusable text, and how its file is found on
 * disk. Each table text is loaded into a fresh list, which describe() turns into name=url lines
 * for one comparison. The file test reuses one list instead, to see its content replaced.
 */
#include <gtest/gtest.h>

#include "settings/ServerList.h"
#include "support/TestEnvironment.h"

namespace
{
    // Keeps the list's order and leaves a missing address blank, so a SERVER with only the NAME M
    // gives "M=".
    juce::StringArray describe (const ServerList& list)
    {
        juce::StringArray lines;

        for (auto& entry : list.getEntries())
            lines.add (entry.name + "=" + entry.url);

        return lines;
    }
}

TEST (ServerList, ReadsEntriesInFileOrderFromEitherNotation)
{
    struct Case { const char* what; juce::String text; juce::StringArray expected; };

    // Where a value is given twice, the child element beats the attribute and the plain JSON key
    // beats the one with @. Blanks around a child's text are dropped.
    const Case cases[] = {
        { "attributes",
          R"(<ORVELANT><SERVERS><SERVER NAME="Main" URL="https://a"/><SERVER NAME="Beta" URL="https://b"/></SERVERS></ORVELANT>)",
          { "Main=https://a", "Beta=https://b" } },
        { "one element",
          R"(<ORVELANT><SERVERS><SERVER NAME="Only" URL="https://only"/></SERVERS></ORVELANT>)",
          { "Only=https://only" } },
        { "child elements win over attributes",
          R"(<ORVELANT><SERVERS><SERVER NAME="Attr" URL="https://attr"><URL> https://child </URL></SERVER></SERVERS></ORVELANT>)",
          { "Attr=https://child" } },
        { "child elements only",
          R"(<ORVELANT><SERVERS><SERVER><NAME>N</NAME><URL>https://n</URL></SERVER><SERVER><NAME>M</NAME></SERVER></SERVERS></ORVELANT>)",
          { "N=https://n", "M=" } },
        { "json array",
          R"({"ORVELANT":{"SERVERS":{"SERVER":[{"@NAME":"J1","@URL":"https://j1"},{"NAME":"J2","URL":"https://j2","@URL":"https://x"}]}}})",
          { "J1=https://j1", "J2=https://j2" } },
        { "json single object",
          R"({"ORVELANT":{"SERVERS":{"SERVER":{"@NAME":"One","@URL":"https://one"}}}})",
          { "One=https://one" } },
        { "no SERVER elements",  "<ORVELANT><SERVERS/></ORVELANT>", {} },
        { "no SERVERS",          "<ORVELANT><OTHER/></ORVELANT>", {} },
        { "foreign root",        R"(<SETTINGS><SERVERS><SERVER NAME="x" URL="y"/></SERVERS></SETTINGS>)", {} },
        { "not a document",      "servers: a, b", {} },
        { "empty",               {}, {} }
    };

    for (auto& c : cases)
    {
        ServerList list;
        list.loadFromText (c.text);
        EXPECT_EQ (describe (list), c.expected) << c.what;
    }
}

TEST (ServerList, ReadsTheFileByItsWindowsPathAndIsEmptyWithoutOne)
{
    auto folder = TestEnvironment::getPrefix().getChildFile ("drive_c/Orvelant");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("orvelant.servers")
                     .replaceWithText (R"(<ORVELANT><SERVERS><SERVER NAME="Main" URL="https://a"/></SERVERS></ORVELANT>)"));

    ServerList list;
    // The path differs in case from the folder and file just written, so the lookup must map the
    // drive and not depend on case.
    list.loadServerList ("C:\\orvelant\\ORVELANT.SERVERS");
    EXPECT_EQ (describe (list), juce::StringArray ("Main=https://a"));

    // The list still holds Main here, so an empty one afterwards means that the failed load
    // dropped it.
    list.loadServerList ("c:\\Orvelant\\missing.servers");
    EXPECT_TRUE (list.isEmpty());
}
