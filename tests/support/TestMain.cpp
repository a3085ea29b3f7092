#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One JUCE initialisation per test program, inside a temporary prefix and home.
int main (int argc, char** argv)
{
    TestEnvironment::setUp();
    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    TestEnvironment::tearDown();
    return result;
}
