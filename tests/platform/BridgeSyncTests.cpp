/*
 * Checks how text is exchanged with command line tools: reading a folder list, quoting texts for
 * gdbus, and capturing what a child process prints. The first two work on fixed strings and start
 * nothing; the last runs real shell commands and tells their ends apart by exit code and error
 * text.
 */
#include <gtest/gtest.h>

#include "platform/BridgeSync.h"
#include "platform/DesktopNotifier.h"
#include "platform/PlatformProcess.h"

using juce::String;
using juce::StringArray;

TEST (BridgeSync, TheListOfTheToolIsReadLineByLine)
{
    struct Case { const char* what; String output; StringArray expected; };

    const Case cases[] =
    {
        { "nothing listed",          "",                                                          {} },
        { "one folder a line",       "/home/a/.wine/drive_c/Program Files/Steinberg/VstPlugins\n"
                                     "/home/a/.wine/drive_c/Program Files/Common Files/VST3\n",
                                     { "/home/a/.wine/drive_c/Program Files/Steinberg/VstPlugins",
                                       "/home/a/.wine/drive_c/Program Files/Common Files/VST3" } },
        { "trailing separators, CR LF and blanks", "  /x/VST3/ \r\n\r\n/y\r\n",                  { "/x/VST3", "/y" } },
        { "notes and bullets",       "Plugin directories:\n- /x/VST3\n* /y :: 3 plugins\nwarning: z\n", { "/x/VST3", "/y" } },
        { "a folder twice",          "/x\n/x/\n",                                                 { "/x" } },
        { "the root alone",          "/\n",                                                       {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (BridgeSync::parseList (c.output), c.expected) << c.what;

    // A list that never ends is read up to its bound.
    String endless;

    // The names all differ, so dropping duplicates can't be what shortens the list.
    for (int i = 0; i < BridgeSync::maxListLines + 100; ++i)
        endless << "/folder" << i << "\n";

    EXPECT_EQ (BridgeSync::parseList (endless).size(), BridgeSync::maxListLines);
}

TEST (DesktopNotifier, TextsBecomeStringLiteralsTheToolCantMisread)
{
    EXPECT_EQ (DesktopNotifier::quote ("Raven 2.0"), "\"Raven 2.0\"");
    EXPECT_EQ (DesktopNotifier::quote ("say \"hi\" \\ 'x'"), "\"say \\\"hi\\\" \\\\ 'x'\"");
    EXPECT_EQ (DesktopNotifier::quote ("a\nb\tc"), "\"a b c\"");
    EXPECT_EQ (DesktopNotifier::quote (String::fromUTF8 ("Kl\xc3\xa4nge")), String::fromUTF8 ("\"Kl\xc3\xa4nge\""));

    auto arguments = DesktopNotifier::makeArguments ("--help", "-x");
    EXPECT_EQ (arguments[0], "gdbus");
    EXPECT_TRUE (arguments.contains ("\"--help\"")) << "never an option of the tool";
    EXPECT_EQ (arguments[arguments.size() - 1], "int32 -1");
}

TEST (PlatformProcess, ACapturedRunKeepsTheStartOfItsOutputAndEndsOnAStop)
{
    String output, error;
    // Both streams land in one text. The error stays empty although the program returned 3,
    // because it describes a failed run, not a failing program.
    EXPECT_EQ (PlatformProcess::runCaptured ({ "sh", "-c", "echo out; echo err >&2; exit 3" }, 10000, {}, output, error), 3);
    EXPECT_EQ (output, "out\nerr\n");
    EXPECT_EQ (error, "");

    // The exit code 0 shows that the shell command ended normally although 99000 of its 100000
    // characters were dropped.
    EXPECT_EQ (PlatformProcess::runCaptured ({ "sh", "-c", "yes | head -c 100000" }, 10000, {}, output, error, 1000), 0);
    EXPECT_EQ (output.length(), 1000);

    // A program that never ends: stopped when asked, and killed when its time is up.
    int asked = 0;
    // The callback first says stop on its fourth call, so it has to be asked repeatedly while the
    // program runs.
    EXPECT_EQ (PlatformProcess::runCaptured ({ "sleep", "30" }, 60000, [&] { return ++asked > 3; }, output, error), -1);
    EXPECT_EQ (error, "stopped");

    EXPECT_EQ (PlatformProcess::runCaptured ({ "sleep", "30" }, 100, {}, output, error), -1);
    EXPECT_TRUE (error.startsWith ("no end within")) << error;

    // A failed start gives -1 just as a stop and a timeout do; only the text tells them apart.
    EXPECT_EQ (PlatformProcess::runCaptured ({ "no-such-program-here" }, 1000, {}, output, error), -1);
    EXPECT_TRUE (error.contains ("not found")) << error;
}
