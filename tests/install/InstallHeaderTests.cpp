/*
 * Checks how a JSON install answer is turned into an InstallHeader, and the helpers for folder
 * variables, history files and queue keys. The parsing tests compose an answer as text, pass it to
 * Session::loadInstallHeader, which returns an empty string on success and an error text
 * otherwise, and then inspect the header. Log lines reach one shared array, which each new
 * SessionHolder empties. The remaining tests call the static helpers directly, mostly with tables
 * of inputs and expected results, and need no running store.
 */
#include <gtest/gtest.h>

#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/InstallQueue.h"
#include "install/PathVariables.h"
#include "platform/WinePaths.h"
#include "server/Session.h"

namespace
{
    // Shared by the whole file because the callback is registered with a null context. It holds
    // the lines since the latest SessionHolder was built, so a second holder in a test discards
    // those of the first.
    juce::StringArray logged;

    void collect (void*, const juce::String& line)   { logged.add (line); }

    // The settings must be declared before the session, which is constructed with their address
    // and destroyed before them. The constructor body runs after both members exist, so lines
    // logged while the session is built are dropped as well.
    struct SessionHolder
    {
        SessionHolder()   { logged.clear(); }

        SettingsBlock settings;
        Session session { &settings, LogCallback (&collect, nullptr) };
    };

    // The history is inserted as raw JSON and the lists follow it directly, so lists must be empty
    // or begin with a comma. With "retObject", "null" and "" the text ends in
    // "retObject":{"history":null}}.
    juce::String answerWith (const juce::String& payloadName, const juce::String& history, const juce::String& lists)
    {
        return "{\"retSuccess\":1,\"retStatusCode\":\"STATUS200\",\"executionTime\":\"0.1\",\"" + payloadName
             + "\":{\"history\":" + history + lists + "}}";
    }

    // Mixes forms on purpose: grantMaskNum is text and targetMaskNum a number, yet both must load
    // as integers. The type flag "A" conflicts with the master id containing INSTALLER, and
    // unknownMember must survive when the history is written back.
    const juce::String sampleHistory = "{\"itemId\":\"P-1\",\"itemTypeId\":\"\",\"releaseMasterId\":\"X_INSTALLER-TAVLINSYSTEMWIDE\","
                                       "\"itemTypeFlag\":\"A\",\"grantMaskNum\":\"7\",\"targetMaskNum\":33798,\"targetPathId\":\"$PLUGIN\\\\\","
                                       "\"detail\":{\"items\":[{\"releaseId\":\"1.2\"},{\"releaseId\":\"1.1\"}],\"targetMasterId\":\"P_ONE\"},"
                                       "\"option\":[{\"releaseId\":\"3\",\"targetMasterId\":\"Q\"}],\"unknownMember\":{\"a\":[1,2]}}";
}

TEST (InstallHeaderTest, AnswerIsReadWhateverTheFourthMemberIsCalled)
{
    SessionHolder h;
    InstallHeader header;
    // The flag executable comes as "1", 1, true and 0 to cover each conversion. Empty objects
    // still count as items, which is why three explicit items are expected although two of them
    // have no members.
    auto lists = ",\"explicit\":[{\"componentId\":\"E\",\"packedId\":\"P\",\"executable\":\"1\"},{},{}],"
                 "\"delete\":[{\"componentPathId\":\"old.dll\",\"providerAddress\":\"ignored\"}],"
                 "\"update\":[{\"componentPathId\":\"a.dll\",\"packedSize\":12.5,\"executable\":1,\"targetMagicNum\":\"9\"},"
                 "{\"executable\":true},{\"executable\":0}],"
                 "\"dependency\":[{\"itemId\":\"ENGINE\",\"toReleaseId\":\"2.2.7\",\"keepGreatest\":true},{\"itemId\":\"F\"}]";

    // The payload is called "payload" here and "retObject" in the other tests; both must load, so
    // the reader cannot depend on that name.
    ASSERT_EQ (h.session.loadInstallHeader (answerWith ("payload", sampleHistory, lists), header), "");

    EXPECT_TRUE (header.retSuccess);
    EXPECT_EQ (header.itemId, "P-1");
    EXPECT_EQ (header.grantMaskNum, 7);
    EXPECT_EQ (header.targetMaskNum, 33798);
    // The order of the releases must be kept as sent, with 1.2 before 1.1.
    EXPECT_EQ (header.detailReleaseIds, juce::StringArray ({ "1.2", "1.1" }));
    EXPECT_EQ (header.targetMasterId, "P_ONE");
    ASSERT_EQ (header.options.size(), 1);
    EXPECT_EQ (header.options[0]->targetMasterId, "Q");

    ASSERT_EQ (header.explicitItems.size(), 3);
    EXPECT_TRUE (header.explicitItems[0]->executable) << "\"1\" converts to 1";
    ASSERT_EQ (header.updateItems.size(), 3);
    EXPECT_FLOAT_EQ (header.updateItems[0]->packedSize, 12.5f);
    EXPECT_EQ (header.updateItems[0]->targetMagicNum, "9");
    EXPECT_TRUE (header.updateItems[0]->executable);
    EXPECT_TRUE (header.updateItems[1]->executable);
    EXPECT_FALSE (header.updateItems[2]->executable);
    EXPECT_EQ (header.deleteItems[0]->providerAddress, "") << "delete items carry no provider";
    ASSERT_EQ (header.dependencies.size(), 2);
    EXPECT_TRUE (header.dependencies[0]->keepGreatest);
    EXPECT_FALSE (header.dependencies[1]->keepGreatest);

    // an installer anywhere in the master id, in any case
    EXPECT_EQ (header.itemTypeFlag, "I");
    // StringArray::contains compares whole lines including case, so the exact wording of these
    // messages is part of what is checked.
    EXPECT_TRUE (logged.contains ("External installer detected!"));
    EXPECT_TRUE (logged.contains ("3 EXPLICIT items"));
    EXPECT_TRUE (logged.contains ("1 DELETE items"));

    // the history object is kept as sent, unknown members included
    EXPECT_EQ (HistoryFile::toText (header.history), HistoryFile::toText (juce::JSON::parse (sampleHistory)));
}

TEST (InstallHeaderTest, InstallerTargetsAndItemTypeNames)
{
    struct Case { const char* masterId; const char* flag; const char* target; };
    // Every case sends the flag "A" and the target "$PLUGIN\", so any difference in the header
    // comes from the master id. The CONNECT case becomes an installer but keeps its target, as its
    // suffix is neither of the two system-wide ones.
    const Case cases[] = {
        { "installer-tavlinsystemwide",        "I", "$TAVLINSYSTEMWIDE\\" },
        { "INSTALLER-TAVLINSPHERESYSTEMWIDE",  "I", "$TAVLINSPHERESYSTEMWIDE\\" },
        { "BRENHOLT_INSTALLER-CONNECT",        "I", "$PLUGIN\\" },
        { "VELTA_RAVEN",                       "A", "$PLUGIN\\" },
    };

    for (auto& c : cases)
    {
        SessionHolder h;
        InstallHeader header;
        // The backslash is escaped twice, once for C++ and once for JSON: four in the source are
        // two in the text and one in the parsed value.
        auto history = "{\"itemTypeFlag\":\"A\",\"targetPathId\":\"$PLUGIN\\\\\",\"releaseMasterId\":\"" + juce::String (c.masterId) + "\"}";
        ASSERT_EQ (h.session.loadInstallHeader (answerWith ("retObject", history, ""), header), "");
        EXPECT_EQ (header.itemTypeFlag, c.flag) << c.masterId;
        EXPECT_EQ (header.targetPathId, c.target) << c.masterId;
    }

    // The whole code is matched with its case, so "a" is unknown although "A" is known. Unknown
    // and empty codes give a name too, not an empty string.
    const std::pair<const char*, const char*> names[] = {
        { "A", "VELTA" }, { "4", "S4LIB" }, { "3", "S3LIB" }, { "N", "SORVEX" }, { "F", "FRAMEWORK" },
        { "E", "ENGINE" }, { "PE", "UPDATE" }, { "I", "INSTALLER" }, { "a", "UNKNOWN" }, { "", "UNKNOWN" }
    };

    for (auto& n : names)
        EXPECT_EQ (InstallHeader::itemTypeName (n.first), n.second);
}

TEST (InstallHeaderTest, FailedAnswers)
{
    // When retSuccess is 0 the status code itself is the error, even though a retObject is
    // present. A null history and an absent one give the same message.
    const std::pair<juce::String, juce::String> cases[] = {
        { "{\"retSuccess\":0,\"retStatusCode\":\"STATUS604\",\"executionTime\":\"0\",\"retObject\":{}}", "STATUS604" },
        { "{\"retSuccess\":1,\"retStatusCode\":\"STATUS200\",\"executionTime\":\"0\"}",
          "Internal - loadInstallHeader() failed - retObject is missing" },
        { answerWith ("retObject", "null", ""), "Internal - loadInstallHeader() failed - empty history object" },
        { "{\"retSuccess\":1,\"retStatusCode\":\"S\",\"executionTime\":\"0\",\"retObject\":{\"explicit\":[]}}",
          "Internal - loadInstallHeader() failed - empty history object" },
    };

    for (auto& c : cases)
    {
        SessionHolder h;
        InstallHeader header;
        EXPECT_EQ (h.session.loadInstallHeader (c.first, header), c.second) << c.first;
    }

    SessionHolder h;
    InstallHeader header;
    // Text that is not JSON must give some error, but its wording is left open.
    EXPECT_NE (h.session.loadInstallHeader ("not json", header), "");
}

TEST (InstallHeaderTest, SubHeadersAreDeletedWithTheirParent)
{
    auto* root = new InstallHeader();
    auto* engine = new InstallHeader();
    // The parent takes ownership, so deleting the root must free all four headers, including the
    // one below engine.
    root->addSubHeader (engine);
    engine->addSubHeader (new InstallHeader());
    root->addSubHeader (new InstallHeader());

    EXPECT_EQ (engine->getParentHeader(), root);
    EXPECT_EQ (root->getSubHeader (0), engine);
    Session::deleteInstallHeader (root);   // the leak detector reports what is left
}

TEST (PathVariablesTest, FoldersByVariableMaskAndKind)
{
    SettingsBlock s;
    // Each setting gets a different value, so a result shows exactly which folder was picked.
    s.vst2x86PluginPath = "v2x86\\";  s.vst2x64PluginPath = "v2x64\\";
    s.vst3x86PluginPath = "v3x86\\";  s.vst3x64PluginPath = "v3x64\\";
    s.aaxx86PluginPath = "ax86\\";    s.aaxx64PluginPath = "ax64\\";
    s.s4RepositoryPath = "repo\\";    s.aaxPresetsPath = "presets\\";
    s.system32Path = "sys32\\";       s.system64Path = "sys64\\";
    s.tavlinSWSettingsPath = "tav\\"; s.tavlinSphereSWSettingsPath = "sphere\\";

    PathVariables::ProductKind plain, s3, s4;
    s3.s3 = true;
    s4.s4 = true;

    struct Case { const char* variable; int mask; PathVariables::ProductKind kind; const char* expected; };
    // With both 0x4000 and 0x8000 set, the VST2 folder wins. A mask with no format bit, such as
    // 0x4 | 0x1, gives an empty string for a plain product but the repository for an S3 one, and
    // 0x2 | 0x8000 is empty because neither 0x4 nor 0x8 selects an architecture. $SYSWOW64 leads
    // to system32Path and $SYSTEM32 to system64Path. Variables must match in case and include the
    // final backslash.
    const Case cases[] = {
        { "$PLUGIN\\", 0x4 | 0x1 | 0x8000, plain, "v3x86\\" },
        { "$PLUGIN\\", 0x4 | 0x1 | 0x4000 | 0x8000, plain, "v2x86\\" },
        { "$PLUGIN\\", 0x4 | 0x1, plain, "" },
        { "$PLUGIN\\", 0x4 | 0x1 | 0x2 | 0x20000, plain, "ax86\\" },
        { "$PLUGIN\\", 0x8 | 0x2 | 0x20000, plain, "ax64\\" },
        { "$PLUGIN\\", 0x2 | 0x8000, plain, "" },
        { "$PLUGIN\\", 0x4 | 0x2 | 0x4000, s4, "repo\\Veltaplugins/" },
        { "$PLUGIN\\", 0x4 | 0x1, s3, "repo\\" },
        { "$SYSWOW64\\", 0, plain, "sys32\\" },
        { "$SYSTEMWOW64\\", 0, plain, "sys32\\" },
        { "$SYSTEM32\\", 0, plain, "sys64\\" },
        { "$REPOSITORY\\", 0, plain, "repo\\" },
        { "$SORVEXREPOSITORY\\", 0, plain, "repo\\" },
        { "$AAXPRESET\\", 0, plain, "presets\\" },
        { "$TAVLINSYSTEMWIDE\\", 0, plain, "tav\\" },
        { "$TAVLINSPHERESYSTEMWIDE\\", 0, plain, "sphere\\" },
        { "$APPLICATIONS\\", 0, plain, "" },
        { "$plugin\\", 0x4 | 0x2 | 0x8000, plain, "" },
        { "$PLUGIN", 0x4 | 0x2 | 0x8000, plain, "" },
    };

    // A failure prints the mask in decimal, so 0x4 | 0x1 | 0x8000 appears as 32773.
    for (auto& c : cases)
        EXPECT_EQ (PathVariables::resolve (c.variable, c.mask, s, c.kind), c.expected) << c.variable << " " << c.mask;

    // One extension is chosen even when several formats are set: 0x4000 goes before 0x8000, and so
    // does 0x20000. A mask without a format bit gives an empty string.
    EXPECT_EQ (PathVariables::formatExtension (0x4000 | 0x8000), ".dll");
    EXPECT_EQ (PathVariables::formatExtension (0x8000 | 0x20000), ".aaxplugin");
    EXPECT_EQ (PathVariables::formatExtension (0x10000), ".component");
    EXPECT_EQ (PathVariables::formatExtension (0x2), "");
}

TEST (HistoryFileTest, ReadingAndBodyValues)
{
    // The readers take the Windows form of the path while the test writes through the host form,
    // so both must name the same file.
    auto path = WinePaths::toWindows (juce::File::createTempFile (".orv"));
    auto file = WinePaths::toHost (path);

    // An empty release list, a JSON array and unparsable text all read as an empty id, so a caller
    // cannot tell them apart by the result.
    const std::pair<juce::String, juce::String> releases[] = {
        { "{\"itemId\":\"A\",\"detail\":{\"items\":[{\"releaseId\":\"1.9\"}]}}", "1.9" },
        { "{\"itemId\":\"A\",\"detail\":{\"items\":[]}}", "" },
        { "[1,2]", "" },
        { "garbage", "" },
    };

    for (auto& r : releases)
    {
        ASSERT_TRUE (file.replaceWithText (r.first));
        EXPECT_EQ (HistoryFile::readReleaseId (path), r.second) << r.first;
    }

    // A missing file also reads as an empty id; the deletion sets up that case and cleans up the
    // temporary file.
    file.deleteFile();
    EXPECT_EQ (HistoryFile::readItemId (path), "");

    // what a history text may put into a request body
    const std::pair<juce::String, juce::String> bodies[] = {
        { "{\"a\":\"x}\\\"\"}", "{\"a\":\"x}\\\"\"}" },
        { "", "null" },
        { "{\"a\":1},\"token\":\"stolen\"", "null" },
        { "[1]", "null" },
        { "{\"a\":", "null" },
    };

    // Only text that is one complete object passes unchanged, and the brace inside the string of
    // the first body does not end it. The third body starts with a valid object but goes on after
    // it, which would add a member to the surrounding request, so it becomes null like the array
    // and the truncated text.
    for (auto& b : bodies)
        EXPECT_EQ (HistoryFile::asBodyValue (b.first), b.second) << b.first;
}

TEST (InstallQueueTest, KeysAndTheirComparison)
{
    // Keys are compared as text, so the spacing, the member order and the quotes around numbers
    // all matter: the mask 7 is written as "7".
    EXPECT_EQ (InstallQueue::makeInstallKey ("ID-1", 7, 33798, "M_1"),
               "{\"type\": \"install\",\"active\": true,\"itemid\": \"ID-1\",\"grantmasknum\": \"7\","
               "\"targetmasknum\": \"33798\",\"masterid\": \"M_1\"}");

    // Backslashes must become slashes before the quotes are escaped. In the other order the
    // escaping backslashes would turn into slashes too and the key would no longer parse.
    auto updateKey = InstallQueue::makeUpdateKey ("c:\\Program Files\\A \"quoted\".orv", "1.2");
    EXPECT_EQ (updateKey, "{\"type\": \"update\",\"active\": true,\"orvfile\": \"c:/Program Files/A \\\"quoted\\\".orv\",\"releaseid\": \"1.2\"}");
    EXPECT_EQ (juce::JSON::parse (updateKey)["orvfile"].toString(), "c:/Program Files/A \"quoted\".orv");

    juce::StringArray queue;
    // Case is ignored both when adding and when removing, so the upper-case copy is refused as a
    // duplicate and the lower-case one removes the entry.
    EXPECT_TRUE (InstallQueue::addIfAbsent (queue, updateKey));
    EXPECT_FALSE (InstallQueue::addIfAbsent (queue, updateKey.toUpperCase()));
    InstallQueue::remove (queue, updateKey.toLowerCase());
    EXPECT_TRUE (queue.isEmpty());
}
