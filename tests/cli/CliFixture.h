#pragma once

#include <gtest/gtest.h>
#include "CliProcess.h"
#include "store/StoreServer.h"

/**
    A program folder holding orvelant-cli (as the build places it beside the window's program),
    its settings file pointing at a store with the demo catalogue, and the repository, stage area
    and plug-in folders of this test in a drive folder of its own.
*/
class CliFixture  : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    struct Run
    {
        int code = -1;
        juce::String output, errors;
        juce::var json;
    };

    /** Runs orvelant-cli to its end. */
    Run cli (const juce::StringArray& arguments, const juce::String& input = {});

    /** Logs the demo user in; asserts success. */
    void logIn();

    /** A Windows-form folder of this test ("c:\Cli3\VST3\"), and the same on the host. */
    juce::String folder (const juce::String& name) const;
    juce::File hostFolder (const juce::String& name) const;

    /** The settings file the program folder's programs share. */
    juce::File settingsFile() const     { return programFolder.getChildFile ("Resources/orvelant.settings"); }

    /** An object of a JSON array whose member has the value, or void. */
    static juce::var findIn (const juce::var& array, const juce::String& member, const juce::String& value);

    StoreServer store;
    juce::File programFolder, program;
    juce::String drive;

    static constexpr const char* user = "demo@orvelant.test";
    static constexpr const char* password = "Velvet-Heron-42";
};
