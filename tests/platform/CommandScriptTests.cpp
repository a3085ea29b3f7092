/*
 * Runs small Windows command scripts against real files in a temporary folder and checks what
 * CommandScript accepts, refuses and changes. A script passes through three stages: parse reads
 * the lines into commands, check holds their paths against the folders allowed before it, and run
 * carries them out. runFile does all of this for a script on disk. Its result tells a refused
 * script, 2, from one where a command failed, 1. The fixture builds a fresh program folder and
 * update for each test.
 */
#include <gtest/gtest.h>

#include "platform/CommandScript.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>

using juce::File;
using juce::String;

namespace
{
    /** A program folder and an unpacked update beside it, as the self-update leaves them, and
        a script whose paths are written in Windows form. */
    struct ScriptFixture  : public ::testing::Test
    {
        // The one-letter strings hold the program and update folders in Windows form, for use in
        // script texts; the File members reach the same folders directly to prepare and check
        // them.
        File root, program, update, outside;
        String e, u;

        void SetUp() override
        {
            // The blank in this name, and in the program folder's, means that an unquoted path in
            // a script would fall apart.
            root = TestEnvironment::makeTempFolder ("command script");
            program = root.getChildFile ("Program Folder");
            update = root.getChildFile ("update/ORVELANT");
            outside = root.getChildFile ("outside");

            write (program.getChildFile ("Resources/Skin/header.png"), "old header");
            write (program.getChildFile ("Resources/Skin/stale.png"), "stale");
            write (program.getChildFile ("app"), "old app");
            // The update spells its folders and the header in another case than the program does,
            // so the swap only works if names are matched as Windows matches them. The program's
            // stale.png has no counterpart here and has to disappear.
            write (update.getChildFile ("resources/skin/HEADER.png"), "new header");
            write (update.getChildFile ("resources/skin/update.png"), "new update");
            write (update.getChildFile ("app"), "new app");
            write (outside.getChildFile ("keep.txt"), "keep");
            chmod (update.getChildFile ("app").getFullPathName().toRawUTF8(), 0755);

            e = WinePaths::toWindows (program);
            u = WinePaths::toWindows (update);
        }

        static void write (const File& file, const String& text)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // Plain "\n" is asked for because JUCE writes "\r\n" by default, and a carriage return
            // after "#!/bin/sh" would keep the shell script of the start test from running.
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        }

        /** Parses and checks the script with the program folder changeable and the update
            readable. */
        juce::Result load (CommandScript& script, const String& text)
        {
            // A parse error is returned before anything is checked. The folders must be allowed
            // before check, which refuses paths outside them.
            auto outcome = script.parse (text);

            if (outcome.failed())
                return outcome;

            script.allowChangesBelow (e);
            script.allowReadingBelow (u);
            return script.check();
        }

        String q (const String& path) const   { return "\"" + path + "\""; }
    };
}

TEST_F (ScriptFixture, ReadsTheCommandsItKnows)
{
    CommandScript script;
    auto outcome = script.parse ("@echo off\r\n"
                                 "rem a comment\n"
                                 ":: another\n"
                                 "\n"
                                 "del /q " + q (e + "\\x\\*.*") + " > nul\n"
                                 "COPY " + q (u + "\\a b") + " " + q (e + "\\") + " >nul\n"
                                 "ren " + q (e + "\\app") + " " + q ("app_old") + " 2>nul\n"
                                 "start \"orvelant\" " + q (e + "\\app") + " --flag\n");
    ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();

    auto& commands = script.getCommands();
    ASSERT_EQ (commands.size(), 4);

    struct Expected { const char* name; juce::StringArray arguments; int line; };
    const Expected expected[] = {
        { "del",   { e + "\\x\\*.*" },                5 },
        { "copy",  { u + "\\a b", e + "\\" },          6 },
        { "ren",   { e + "\\app", "app_old" },         7 },
        { "start", { e + "\\app", "--flag" },          8 },
    };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (commands[i].name, expected[i].name);
        EXPECT_EQ (commands[i].arguments, expected[i].arguments);
        EXPECT_EQ (commands[i].lineNumber, expected[i].line);
    }
}

TEST_F (ScriptFixture, RefusesWhatItDoesNotKnowWithNothingRun)
{
    struct Case { String line; const char* reason; };
    const Case cases[] = {
        { "format c:",                                          "unknown command" },
        { "del /s " + q (e + "\\app"),                          "switch /s" },
        { "del " + q (e + "\\app") + " > log.txt",              "nul" },
        { "del " + q (e + "\\app") + " & del " + q (e),         "operators" },
        { "del " + q (e + "\\app") + " | more",                 "operators" },
        { "del \"" + e + "\\app",                               "quote" },
        { "del " + q ("relative\\app"),                         "full path" },
        { "del " + q (e + "\\*\\app"),                          "last part" },
        { "ren " + q (e + "\\app") + " " + q ("..\\app"),       "plain name" },
        { "copy " + q (u + "\\app"),                            "source and a target" },
        { "start \"title\" /wait " + q (e + "\\app"),           "options" },
        { "echo hello",                                         "on or off" },
    };

    for (auto& c : cases)
    {
        CommandScript script;
        auto outcome = script.parse ("@echo off\n" + c.line + "\n");
        EXPECT_TRUE (outcome.failed()) << c.line;
        EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Line 2: ")) << outcome.getErrorMessage();
        EXPECT_TRUE (outcome.getErrorMessage().contains (c.reason)) << outcome.getErrorMessage();
        EXPECT_TRUE (script.getCommands().isEmpty());
    }
}

TEST_F (ScriptFixture, KeepsToTheFoldersItMayUse)
{
    auto o = WinePaths::toWindows (outside);

    const String refused[] = {
        "del /q " + q (o + "\\keep.txt"),
        "del /q " + q (e + "\\..\\outside\\*.*"),
        "copy " + q (o + "\\keep.txt") + " " + q (e + "\\"),        // reading outside
        "copy " + q (u + "\\app") + " " + q (o + "\\"),             // writing outside
        "copy " + q (e + "\\app") + " " + q (u + "\\"),             // the update is only readable
        "ren " + q (e) + " " + q ("elsewhere"),                      // the folder itself
        "start \"t\" " + q ("z:\\bin\\sh"),
    };

    for (auto& line : refused)
    {
        CommandScript script;
        // The first line is allowed, so the refusal must come from the second.
        auto outcome = load (script, "del /q " + q (e + "\\app") + "\n" + line + "\n");
        EXPECT_TRUE (outcome.failed()) << line;
        EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Line 2: ")) << outcome.getErrorMessage();
    }

    CommandScript nothingAllowed;
    // Parsing doesn't look at permissions; with no folder allowed, it is check that refuses.
    ASSERT_TRUE (nothingAllowed.parse ("del /q " + q (e + "\\app")).wasOk());
    EXPECT_TRUE (nothingAllowed.check().failed());

    // A refused script file runs none of its lines.
    auto scriptFile = root.getChildFile ("refused.cmd");
    // The first line would be allowed by itself. That the program's file still exists afterwards
    // shows that the whole script is checked before any line runs.
    ASSERT_TRUE (scriptFile.replaceWithText ("del /q " + q (e + "\\app") + "\ndel /q " + q (o + "\\keep.txt") + "\n"));
    CommandScript fromFile;
    fromFile.allowChangesBelow (e);
    EXPECT_EQ (fromFile.runFile (scriptFile), 2);
    EXPECT_TRUE (program.getChildFile ("app").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
}

TEST_F (ScriptFixture, SwapsFilesLikeTheWindowsCommands)
{
    CommandScript script;
    // The order matters: old skin files go before the new ones arrive, and "app_old" is cleared
    // before the rename, which would fail on a taken name. Only then is "app" free for the new
    // program.
    auto outcome = load (script,
        "@echo off\n"
        "del /q " + q (e + "\\resources\\skin\\*.*") + " > nul\n"
        "copy " + q (u + "\\resources\\skin\\*.*") + " " + q (e + "\\resources\\skin\\") + " > nul\n"
        "del /q " + q (e + "\\app_old") + " > nul\n"
        "ren " + q (e + "\\app") + " " + q ("app_old") + " > nul\n"
        "copy " + q (u + "\\app") + " " + q (e + "\\") + " > nul\n");
    ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();

    EXPECT_EQ (script.run(), 0) << script.getMessages().joinIntoString ("\n");

    auto skin = program.getChildFile ("Resources/Skin");
    juce::StringArray names;

    for (auto& f : skin.findChildFiles (File::findFiles, false))
        names.add (f.getFileName());

    // A folder listing comes in no fixed order, so the names are sorted before they are compared.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "HEADER.png", "update.png" }));
    EXPECT_EQ (skin.getChildFile ("HEADER.png").loadFileAsString(), "new header");

    EXPECT_EQ (program.getChildFile ("app_old").loadFileAsString(), "old app");
    EXPECT_EQ (program.getChildFile ("app").loadFileAsString(), "new app");

    struct stat st {};
    ASSERT_EQ (stat (program.getChildFile ("app").getFullPathName().toRawUTF8(), &st), 0);
    // The mask removes the file type bits, leaving only the permissions.
    EXPECT_EQ (st.st_mode & 0777, 0755u);    // copy keeps the permission to run
}

TEST_F (ScriptFixture, AFailingCommandDoesNotStopTheScript)
{
    write (program.getChildFile ("app_old"), "older app");

    auto scriptFile = root.getChildFile ("partial.cmd");
    // Three of the five commands fail, yet the last one must still take effect. The "del" that
    // matches nothing gives no message, so exactly three are expected.
    ASSERT_TRUE (scriptFile.replaceWithText (
        "ren " + q (e + "\\app") + " " + q ("app_old") + " > nul\n"             // fails: the name is taken
        "copy " + q (u + "\\missing.dll") + " " + q (e + "\\") + " > nul\n"     // fails: no such file
        "copy " + q (u + "\\app") + " " + q (e + "\\no folder\\") + " > nul\n"  // fails: no such folder
        "del /q " + q (e + "\\nothing*.txt") + " > nul\n"                       // nothing to delete is fine
        "copy " + q (u + "\\app") + " " + q (e + "\\app.new") + " > nul\n"));

    CommandScript script;
    script.allowChangesBelow (e);
    script.allowReadingBelow (u);
    EXPECT_EQ (script.runFile (scriptFile), 1);

    auto messages = script.getMessages();
    ASSERT_EQ (messages.size(), 3) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].startsWith ("Line 1: ren - "));
    EXPECT_TRUE (messages[1].startsWith ("Line 2: copy - "));
    EXPECT_TRUE (messages[2].startsWith ("Line 3: copy - "));

    // The failed rename must leave both files untouched: neither moved nor overwritten.
    EXPECT_EQ (program.getChildFile ("app").loadFileAsString(), "old app");
    EXPECT_EQ (program.getChildFile ("app_old").loadFileAsString(), "older app");
    EXPECT_EQ (program.getChildFile ("app.new").loadFileAsString(), "new app");
}

TEST_F (ScriptFixture, StartDoesNotWaitForTheProgram)
{
    auto starter = program.getChildFile ("starter.sh");
    write (starter, "#!/bin/sh\nsleep 0.3\necho \"$1\" > \"${0%/*}/started.txt\"\n");
    chmod (starter.getFullPathName().toRawUTF8(), 0755);

    CommandScript script;
    ASSERT_TRUE (load (script, "start \"orvelant\" " + q (e + "\\starter.sh") + " " + q ("with blanks") + "\n").wasOk());

    auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ (script.run(), 0) << script.getMessages().joinIntoString ("\n");
    // The started script sleeps 300 ms, so a run that waited for it couldn't return in under 250.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 250u);

    auto out = program.getChildFile ("started.txt");
    // Waits at most 500 times 10 ms, about five seconds, for the file to appear.
    for (int i = 0; i < 500 && ! out.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    // The shell creates the file empty before echo writes into it, so its existence doesn't yet
    // mean that the text is there.
    juce::Thread::sleep (20);
    EXPECT_EQ (out.loadFileAsString().trim(), "with blanks");

    // A program that doesn't exist passes parse and check; the failure only shows when the script
    // runs.
    CommandScript missing;
    ASSERT_TRUE (load (missing, "start \"orvelant\" " + q (e + "\\gone") + "\n").wasOk());
    EXPECT_EQ (missing.run(), 1);
}
