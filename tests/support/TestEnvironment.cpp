/*
 * Creates the run's root folder and points the home, Wine and configuration variables into it. The
 * other functions build on the shared root, so setUp() has to come first.
 */
#include "TestEnvironment.h"

#include <cstdlib>

namespace
{
    juce::File root;
}

juce::File TestEnvironment::getRoot()      { return root; }
juce::File TestEnvironment::getPrefix()    { return root.getChildFile ("prefix"); }

juce::File TestEnvironment::makeTempFolder (const juce::String& name)
{
    // A name already taken gets a number, so a second "look" becomes "look2" and tests don't share
    // files.
    auto folder = root.getChildFile ("tmp").getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}

void TestEnvironment::setUp()
{
    // mkdtemp writes the chosen name into this array, which therefore can't be a string literal.
    char pattern[] = "/tmp/orvelant-test-XXXXXX";
    auto* made = mkdtemp (pattern);
    root = juce::File (made != nullptr ? juce::String (made) : juce::String ("/tmp/orvelant-test"));
    root.createDirectory();

    auto home = root.getChildFile ("home");
    home.createDirectory();
    getPrefix().createDirectory();

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", getPrefix().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

void TestEnvironment::tearDown()
{
    // The path check keeps the recursive delete away from any folder setUp() didn't name.
    if (root.getFullPathName().startsWith ("/tmp/orvelant-test") && std::getenv ("ORVELANT_KEEP_TEST_FILES") == nullptr)
        root.deleteRecursively();
}
