#pragma once

#include <juce_core/juce_core.h>

/**
    The temporary world every test program runs in: a fresh folder holding the Wine prefix
    ($WINEPREFIX) and the home folder ($HOME), created before JUCE starts and removed at the end.
    Nothing a test does reaches the real home.
*/
namespace TestEnvironment
{
    /** The temporary root of this test program's run. */
    juce::File getRoot();

    /** The prefix that $WINEPREFIX points to. */
    juce::File getPrefix();

    /** A new empty folder under the root, for one test. */
    juce::File makeTempFolder (const juce::String& name);

    /** Sets up the environment variables; called once by the test main. */
    void setUp();

    /** Deletes the temporary root; called once by the test main. */
    void tearDown();
}
