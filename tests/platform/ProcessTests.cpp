/*
 * Starts real child processes and checks what comes back: exit codes, error texts, arguments, the
 * start folder and the session. The child's own view is learnt from files that small shell scripts
 * write into temporary folders. Two further tests need no child: one splits command lines by the
 * Windows rules, the other classifies program files from their header bytes. A failed start is
 * told apart from a program that ran and failed by the error text, which stays empty in the second
 * case.
 */
#include <gtest/gtest.h>

#include "platform/PlatformProcess.h"
#include "platform/WineLauncher.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

#include <unistd.h>

using juce::File;
using juce::String;
using juce::StringArray;

namespace
{
    /** Waits up to five seconds for a file that another process writes. */
    String waitForText (const File& file)
    {
        // 500 rounds of 10 ms make the five seconds. The loop also ends when time runs out, so the
        // caller has to check the text.
        for (int i = 0; i < 500 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        // The file can exist before its content is complete, so the writer gets a moment more.
        juce::Thread::sleep (20);
        return file.loadFileAsString();
    }
}

TEST (PlatformProcess, RunsProgramsAndReportsTheirEnding)
{
    // A program ended by a signal reports 128 plus the signal's number, as shells do: kill -9
    // gives 137.
    struct Case { StringArray arguments; int exitCode; };
    const Case cases[] = {
        { { "/bin/sh", "-c", "exit 0" },        0 },
        { { "sh", "-c", "exit 3" },             3 },      // a bare name is looked up on PATH
        { { "/bin/sh", "-c", "kill -9 $$" },    128 + 9 },
    };

    for (auto& c : cases)
    {
        String error;
        // An exit code other than zero is a result, not an error, so the error text must stay
        // empty for 3 and 137 too.
        EXPECT_EQ (PlatformProcess::run (c.arguments, {}, error), c.exitCode) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (error.isEmpty()) << error;
    }
}

TEST (PlatformProcess, HandsArgumentsOverUntouchedInTheStartFolder)
{
    // The blanks in the folder's name check that the start folder is passed on in one piece as
    // well.
    auto folder = TestEnvironment::makeTempFolder ("process start folder");
    auto windowsFolder = WinePaths::toWindows (folder);

    // Blanks, quotes, a semicolon and a dollar reach the program as they are: no shell between.
    String error;
    // After -c and the script, "sh" becomes $0 and the four remaining arguments become "$@".
    // printf repeats its format for each, so every argument gets a line of its own below the
    // output of pwd.
    auto code = PlatformProcess::run ({ "/bin/sh", "-c", "pwd > out.txt; printf '%s\\n' \"$@\" >> out.txt", "sh",
                                        "two words", "quote\"d", "a;b", "$HOME" },
                                      windowsFolder, error);
    ASSERT_EQ (code, 0) << error;

    EXPECT_EQ (folder.getChildFile ("out.txt").loadFileAsString(),
               folder.getFullPathName() + "\ntwo words\nquote\"d\na;b\n$HOME\n");
}

TEST (PlatformProcess, StartFailuresSayWhy)
{
    auto folder = TestEnvironment::makeTempFolder ("process failures");
    auto script = folder.getChildFile ("not-executable.sh");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nexit 5\n", false, false, "\n"));
    // Without an execute permission the file is found but can't be started, which has to give a
    // different message from a missing program.
    ASSERT_EQ (chmod (script.getFullPathName().toRawUTF8(), 0644), 0);

    // Only the start of the message is compared, as the rest can name a path or the system's
    // reason.
    struct Case { StringArray arguments; String startFolder; String errorStart; };
    const Case cases[] = {
        { { folder.getChildFile ("missing").getFullPathName() }, {}, "Program not found: " },
        { { "no-such-program-anywhere" },                         {}, "Program not found: " },
        { { "/bin/true" }, folder.getChildFile ("no folder").getFullPathName(), "Start folder not found: " },
        { { script.getFullPathName() },                           {}, "Can't start " },
        { {},                                                     {}, "No program to start" },
    };

    for (auto& c : cases)
    {
        PlatformProcess process;
        // Reading element 0 of an empty StringArray gives an empty string, so the case without
        // arguments can be printed too.
        EXPECT_FALSE (process.start (c.arguments, c.startFolder)) << c.arguments[0];
        EXPECT_TRUE (process.getErrorText().startsWith (c.errorStart)) << process.getErrorText();
        // -1 means that no child has ended: it lies outside the range of real exit codes.
        EXPECT_EQ (process.getExitCode(), -1);
    }

    // The missing permission is the one the Windows programs of unpacked archives lack.
    PlatformProcess process;
    EXPECT_FALSE (process.start ({ script.getFullPathName() }));
    EXPECT_TRUE (process.getErrorText().contains ("Permission denied")) << process.getErrorText();

    ASSERT_TRUE (PlatformProcess::makeExecutable (WinePaths::toWindows (script)));
    String error;
    // The same script now runs and returns its 5. Its Windows path is accepted as the program's
    // name.
    EXPECT_EQ (PlatformProcess::run ({ WinePaths::toWindows (script) }, {}, error), 5) << error;
    EXPECT_FALSE (PlatformProcess::makeExecutable (WinePaths::toWindows (folder.getChildFile ("missing"))));
}

TEST (PlatformProcess, WaitsWithATimeLimitAndKills)
{
    PlatformProcess process;
    // The child outlasts the test by far, so it can't end by itself between the checks.
    ASSERT_TRUE (process.start ({ "/bin/sleep", "30" }));
    EXPECT_TRUE (process.isRunning());
    // A wait that runs out returns false and leaves the child running.
    EXPECT_FALSE (process.waitForExit (50));
    // The refused start must not disturb the running child, which kill still has to reach.
    EXPECT_FALSE (process.start ({ "/bin/true" }));    // one child at a time

    EXPECT_TRUE (process.kill());
    EXPECT_FALSE (process.isRunning());
    // The exit code is available right after kill, with no separate wait: 128 + 9 = 137.
    EXPECT_EQ (process.getExitCode(), 128 + 9);
}

TEST (PlatformProcess, DetachedProgramsLiveInASessionOfTheirOwn)
{
    auto folder = TestEnvironment::makeTempFolder ("detached");
    auto out = folder.getChildFile ("session.txt");

    // Field 6 of /proc/<pid>/stat is the session id; the parent id (field 4) is no longer us.
    String error;
    // The counter is unsigned, so the difference below stays right even if it wraps in between.
    auto started = juce::Time::getMillisecondCounter();
    // The script sleeps 300 ms, longer than the 250 ms allowed below, so a start that waited for
    // its end would be noticed. It writes under another name and renames the file when done, so
    // the reader can't see half a line.
    ASSERT_TRUE (PlatformProcess::startDetached ({ "/bin/sh", "-c", "sleep 0.3; cut -d' ' -f4,6 /proc/$$/stat > session.tmp; mv session.tmp session.txt" },
                                                 folder.getFullPathName(), error)) << error;
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 250u);    // not waited for

    // cut joins the two fields with a blank, for example "1 4321": the parent first, then the
    // session.
    auto fields = StringArray::fromTokens (waitForText (out).trim(), " ", {});
    ASSERT_EQ (fields.size(), 2) << out.loadFileAsString();
    EXPECT_NE (fields[0].getIntValue(), (int) getpid());
    EXPECT_NE (fields[1].getIntValue(), (int) getsid (0));

    // Being detached doesn't hide a failed start: the missing program is reported by the call
    // itself.
    EXPECT_FALSE (PlatformProcess::startDetached ({ folder.getChildFile ("missing").getFullPathName() }, {}, error));
    EXPECT_TRUE (error.startsWith ("Program not found: ")) << error;
}

TEST (PlatformProcess, SplitsWindowsCommandLines)
{
    struct Case { const char* commandLine; StringArray expected; };
    // Backslashes count as escapes just before a quote, and after the program's name. In the fifth
    // row a\\b keeps both, three before a quote give one backslash and a literal quote, and two
    // before the closing quote give one backslash and end the quoted part. A doubled quote inside
    // quotes gives one quote, and "" alone is an empty argument.
    const Case cases[] = {
        { "\"c:\\work folder\\INSTALLER/setup.exe\" /VERYSILENT",  { "c:\\work folder\\INSTALLER/setup.exe", "/VERYSILENT" } },
        { "setup.exe  /a   b",                                     { "setup.exe", "/a", "b" } },
        { "\"c:\\dir\\\" x",                                       { "c:\\dir\\", "x" } },        // the program takes backslashes as they are
        { "p \"a b\" c\"d e\"f",                                   { "p", "a b", "cd ef" } },
        { "p a\\\\b \\\\\\\"q \"x\\\\\" y",                         { "p", "a\\\\b", "\\\"q", "x\\", "y" } },
        { "p \"say \"\"hi\"\"\"",                                  { "p", "say \"hi\"" } },
        { "p \"\"",                                                { "p", "" } },
        { "   ",                                                   {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (PlatformProcess::splitCommandLine (c.commandLine), c.expected) << c.commandLine;
}

TEST (WineLauncher, RecognisesWindowsProgramsByTheirImage)
{
    // "MZ", the pointer to the PE header at 0x3c, then "PE\0\0" and the machine type there.
    auto image = [] (juce::uint32 peOffset, const char* signature, juce::uint16 machine, size_t size)
    {
        // The block is filled with zeros, so whatever isn't set below has a known value.
        juce::MemoryBlock bytes (size, true);
        bytes[0] = 'M';
        bytes[1] = 'Z';

        // The pointer is stored with its lowest byte first: 0x80 becomes 80 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[0x3c + i] = (char) ((peOffset >> (8 * i)) & 0xff);

        // Six bytes are needed, four for the signature and two for the machine. With 0x4000 in a
        // block of 0x200 bytes nothing is written, and the pointer leads past the end.
        if (peOffset + 6 <= size)
        {
            // With an offset of 0x3c the signature overwrites the pointer itself, which then reads
            // as 0x4550 and lies beyond the 0x200 bytes.
            memcpy (static_cast<char*> (bytes.getData()) + peOffset, signature, 4);
            bytes[peOffset + 4] = (char) (machine & 0xff);
            bytes[peOffset + 5] = (char) (machine >> 8);
        }

        return bytes;
    };

    using Image = WineLauncher::Image;
    struct Case { const char* name; juce::MemoryBlock bytes; Image expected; };
    const Case cases[] {
        { "x64",                     image (0x80, "PE\0\0", 0x8664, 0x200),   Image::windows64 },
        { "x86",                     image (0x80, "PE\0\0", 0x014c, 0x200),   Image::windows32 },
        { "ARM64",                   image (0x80, "PE\0\0", 0xaa64, 0x200),   Image::windowsOther },
        { "DOS program, no PE",      image (0x80, "NE\0\0", 0x014c, 0x200),   Image::notWindows },
        { "PE pointer past the end", image (0x4000, "PE\0\0", 0x8664, 0x200), Image::notWindows },
        { "PE pointer into the MZ header", image (0x3c, "PE\0\0", 0x8664, 0x200), Image::notWindows },
        { "cut short",               juce::MemoryBlock ("MZ", 2),              Image::notWindows },
        { "script",                  juce::MemoryBlock ("#!/bin/sh\nexit 0\n", 17), Image::notWindows },
    };

    auto folder = TestEnvironment::makeTempFolder ("images");

    for (auto& c : cases)
    {
        // Every case gets the .exe extension, even the script, so the answer can come from the
        // content alone.
        auto file = folder.getChildFile (String (c.name) + ".exe");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (WineLauncher::readImage (file), c.expected) << c.name;
    }

    EXPECT_EQ (WineLauncher::readImage (File ("/bin/sh")), Image::notWindows) << "a native program";
    // A file that can't be read counts as not a Windows program rather than as an error.
    EXPECT_EQ (WineLauncher::readImage (folder.getChildFile ("missing.exe")), Image::notWindows);
}
