/*
 * Sets up a complete small installation for one test and runs the command line program in it.
 * SetUp starts the store first, because the settings file must hold its address, then copies the
 * program and its skin to a temporary folder and writes the settings beside them. Tests then call
 * cli(), which starts a process, waits for it and returns its exit code, both outputs and the JSON
 * it printed.
 */
#include "CliFixture.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

void CliFixture::SetUp()
{
    static int counter = 0;
    drive = "Cli" + juce::String (++counter);

    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));
    programFolder = TestEnvironment::makeTempFolder ("cli-program");

    // The built skin beside the program makes Resources/ its folder, as in the build.
    auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
    ASSERT_TRUE (builtSkin.copyDirectoryTo (programFolder.getChildFile ("Resources/Skin")));
    program = programFolder.getChildFile ("orvelant-cli");
    ASSERT_TRUE (juce::File (ORVELANT_CLI_PROGRAM).copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));

    for (auto* name : { "Repo", "Stage", "VST3" })
        ASSERT_TRUE (hostFolder (name).createDirectory());

    ASSERT_TRUE (settingsFile().replaceWithText (
        "<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
        "<STAGEAREAPATH>" + folder ("Stage") + "</STAGEAREAPATH>"
        "<S4REPOSITORYPATH>" + folder ("Repo") + "</S4REPOSITORYPATH>"
        "<VST3X64PLUGINPATH>" + folder ("VST3") + "</VST3X64PLUGINPATH>"
        "</SETTINGS></ORVELANT>"));
}

void CliFixture::TearDown()
{
    store.stop();
    WinePaths::getDriveC().getChildFile (drive).deleteRecursively();
}

CliFixture::Run CliFixture::cli (const juce::StringArray& arguments, const juce::String& input)
{
    CliProcess process (program, arguments, input);
    Run run;
    // After a timeout the test goes on with whatever was written so far, and the code stays at -1.
    EXPECT_TRUE (process.waitForExit()) << arguments.joinIntoString (" ") << " did not end";
    run.code = process.getExitCode();
    run.output = process.getOutput();
    run.errors = process.getErrors();
    run.json = juce::JSON::parse (run.output);
    return run;
}

void CliFixture::logIn()
{
    // The password goes through standard input as one line, ended by the newline.
    auto run = cli ({ "login", user, "--password-stdin" }, juce::String (password) + "\n");
    ASSERT_EQ (run.code, 0) << run.errors;
}

juce::String CliFixture::folder (const juce::String& name) const
{
    return "c:\\" + drive + "\\" + name + "\\";
}

juce::File CliFixture::hostFolder (const juce::String& name) const
{
    return WinePaths::toHost (folder (name));
}

juce::var CliFixture::findIn (const juce::var& array, const juce::String& member, const juce::String& value)
{
    // Values are compared as text and the first match wins. Anything but an array gives void, so a
    // test can search a missing member directly.
    if (auto* items = array.getArray())
        for (auto& item : *items)
            if (item.getProperty (juce::Identifier (member), {}).toString() == value)
                return item;

    return {};
}
