#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    /** A bare X server (Xvfb without a window manager) knows none of the window-manager atoms,
        and JUCE looks some of them up without creating them; create them before any window. */
    ::Display* atomKeeper = nullptr;

    void internWindowManagerAtoms()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return;

        // The connection stays open: the server forgets its atoms when its last client leaves.
        if (auto* display = atomKeeper = XOpenDisplay (nullptr))
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "WM_STATE", "WM_CHANGE_STATE" })
                XInternAtom (display, name, False);

            XFlush (display);
        }
    }
}

// One JUCE initialisation per test program, inside a temporary prefix and home.
int main (int argc, char** argv)
{
    TestEnvironment::setUp();
    testing::InitGoogleTest (&argc, argv);
    internWindowManagerAtoms();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    TestEnvironment::tearDown();
    return result;
}
