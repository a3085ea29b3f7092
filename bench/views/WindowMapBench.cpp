/*
    How soon the program's window is on the screen, against a bare framework window.

    Each party is started as a process of its own, in turn over interleaved rounds, and timed from
    its start to the X server's map of its first top-level window (MapNotify on the root window,
    override-redirect windows such as tooltips left out). The program starts in a Wine prefix that
    Wine has prepared (`wineboot -i`: its system.reg and user.reg as a real prefix has them), with a
    home of its own, and no store to talk to. Prints the medians and their ratio.

    Run under a display, e.g.: xvfb-run -a build/bin/window_map_bench [rounds, default 7] [--prefix DIR]
    With --prefix the given prepared prefix is used (preparing one takes Wine half a minute).
*/

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** Starts the program and waits for the first top-level window to be mapped; the
        milliseconds, or -1 when none came within 30 seconds. The process is ended after. */
    double timeToMap (Display* display, const juce::StringArray& command)
    {
        // Whatever is still queued from the last round goes first.
        XSync (display, True);

        std::vector<char*> argv;

        for (auto& a : command)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));

        argv.push_back (nullptr);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        pid_t pid = 0;

        if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1.0;

        double mapped = -1.0;
        const auto deadline = start + 30000.0;

        while (mapped < 0.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            if (XPending (display) == 0)
            {
                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&fd, 1, 100);
                continue;
            }

            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && ! event.xmap.override_redirect)
                mapped = juce::Time::getMillisecondCounterHiRes() - start;
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);

        // The X server tears the killed client's windows down after it is gone: the next start
        // finds the display idle, as a user's start does.
        juce::Thread::sleep (300);
        return mapped;
    }

    int run (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command, 0))
            return -1;

        process.waitForProcessToFinish (-1);
        return (int) process.getExitCode();
    }
}

int main (int argc, char** argv)
{
    int rounds = 7;
    juce::File prefix;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--prefix" && i + 1 < argc)
            prefix = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
            rounds = juce::jmax (1, juce::String (argv[i]).getIntValue());
    }

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-window-map-bench");
    root.deleteRecursively();
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    if (prefix == juce::File())
    {
        prefix = root.getChildFile ("prefix");
        std::printf ("preparing a Wine prefix (wineboot -i) ...\n");
        setenv ("WINEPREFIX", prefix.getFullPathName().toRawUTF8(), 1);
        setenv ("WINEDEBUG", "-all", 1);
        setenv ("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        run ({ "wineboot", "-i" });
        run ({ "wineserver", "-w" });
    }

    setenv ("WINEPREFIX", prefix.getFullPathName().toRawUTF8(), 1);
    auto systemReg = prefix.getChildFile ("system.reg");

    if (! systemReg.existsAsFile())
    {
        std::printf ("no prepared prefix: %s has no system.reg (is Wine installed? scripts/setup installs it)\n",
                     prefix.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("prefix %s, system.reg %.1f MB\n", prefix.getFullPathName().toRawUTF8(), (double) systemReg.getSize() / 1e6);

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::printf ("no display: run it under xvfb-run -a\n");
        return 1;
    }

    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);

    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const juce::StringArray program { folder.getChildFile ("orvelant").getFullPathName() };
    const juce::StringArray bare { folder.getChildFile ("bare_window").getFullPathName() };
    std::vector<double> programTimes, bareTimes;

    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < 2; ++i)
        {
            const bool programTurn = (round + i) % 2 == 0;
            auto ms = timeToMap (display, programTurn ? program : bare);

            if (ms < 0.0)
            {
                std::printf ("%s showed no window\n", programTurn ? "orvelant" : "bare_window");
                return 1;
            }

            (programTurn ? programTimes : bareTimes).push_back (ms);
        }
    }

    XCloseDisplay (display);
    auto a = median (programTimes), b = median (bareTimes);
    std::printf ("orvelant, start to window mapped:    %7.1f ms\n", a);
    std::printf ("bare framework window:               %7.1f ms\n", b);
    std::printf ("ratio orvelant / bare window: %.2f\n", a / b);
    std::printf ("medians of %d interleaved rounds\n", rounds);

    root.deleteRecursively();
    return 0;
}
