// orvelant-cli in a real terminal: tmux runs it, the test types into it and reads its screen.

#include "CliFixture.h"
#include "platform/PlatformProcess.h"
#include "support/TestEnvironment.h"

using juce::String;
using juce::StringArray;

namespace
{
    /** A tmux server of this test alone (its own socket) with one 120 x 30 pane. */
    struct Tmux
    {
        String socket = "orvelant-cli-test-" + String (juce::Time::getMillisecondCounter());

        static juce::File tmuxProgram()     { return juce::File ("/usr/bin/tmux"); }

        String run (const StringArray& arguments)
        {
            StringArray words { tmuxProgram().getFullPathName(), "-L", socket };
            words.addArray (arguments);
            juce::ChildProcess process;

            if (! process.start (words, juce::ChildProcess::wantStdOut))
                return {};

            auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (10000);
            return output;
        }

        /** Starts the command line in the pane, without DISPLAY, in this test's prefix and home. */
        void start (const StringArray& command)
        {
            StringArray line { "env", "-u", "DISPLAY" };
            line.addArray (command);
            run ({ "new-session", "-d", "-x", "120", "-y", "30", "-s", "cli", line.joinIntoString (" ") + "; sleep 30" });
        }

        String screen()                          { return run ({ "capture-pane", "-p", "-t", "cli" }); }
        void type (const String& keys)           { run ({ "send-keys", "-t", "cli", "-l", keys }); run ({ "send-keys", "-t", "cli", "Enter" }); }

        bool waitFor (const String& text, int limitMs = 60000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

            while (juce::Time::getMillisecondCounter() < end)
            {
                if (screen().contains (text))
                    return true;

                juce::Thread::sleep (50);
            }

            return false;
        }

        ~Tmux()     { run ({ "kill-server" }); }
    };
}

using CliTerminalTest = CliFixture;

TEST_F (CliTerminalTest, ThePasswordIsNotEchoedAndTheProgressBarMoves)
{
    if (! Tmux::tmuxProgram().existsAsFile())
        GTEST_SKIP() << "tmux is not installed (scripts/packages.txt lists it)";

    {
        Tmux tmux;
        tmux.start ({ program.getFullPathName().quoted(), "login", user });
        ASSERT_TRUE (tmux.waitFor ("Password for demo@orvelant.test:")) << tmux.screen();
        tmux.type (password);
        ASSERT_TRUE (tmux.waitFor ("Logged in as demo@orvelant.test")) << tmux.screen();
        EXPECT_FALSE (tmux.screen().contains (password)) << tmux.screen();
    }

    {
        // Ctrl-C at the prompt ends the program with the terminal's echo back on
        Tmux tmux;
        tmux.start ({ program.getFullPathName().quoted(), "login", user });
        ASSERT_TRUE (tmux.waitFor ("Password for demo@orvelant.test:")) << tmux.screen();
        tmux.run ({ "send-keys", "-t", "cli", "C-c" });
        ASSERT_TRUE (tmux.waitFor ("no password given")) << tmux.screen();
        tmux.run ({ "send-keys", "-t", "cli", "-l", "echoed-again" });
        EXPECT_TRUE (tmux.waitFor ("echoed-again", 5000)) << tmux.screen();
    }

    // an archive sent in pieces over about three seconds: the bar is redrawn in place
    store.setProviderFault ("primary", StoreServer::ProviderFault::paced);
    Tmux tmux;
    tmux.start ({ program.getFullPathName().quoted(), "install", "Raven", "--format", "vst3" });
    StringArray bars;
    auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! tmux.screen().contains ("install VELTA-RAVEN: done") && juce::Time::getMillisecondCounter() < end)
    {
        for (auto& line : StringArray::fromLines (tmux.screen()))
            if (line.contains ("[#") || line.contains ("[-"))
                bars.addIfNotAlreadyThere (line.trimEnd());

        juce::Thread::sleep (30);
    }

    auto screen = tmux.screen();
    ASSERT_TRUE (screen.contains ("install VELTA-RAVEN: done")) << screen;

    // several states of one bar, each with its size, speed and time left
    EXPECT_GE (bars.size(), 3) << bars.joinIntoString ("\n");

    for (auto& bar : bars)
        EXPECT_TRUE (bar.contains ("% ") && bar.contains (" / ") && bar.contains ("/s ")) << bar;

    EXPECT_FALSE (screen.contains ("Downloading VELTA")) << "no plain progress lines on a terminal:\n" << screen;
}
