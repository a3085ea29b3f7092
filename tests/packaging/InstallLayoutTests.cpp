/*
 * Runs CMake, CPack, dpkg-deb, lintian and the program itself as child processes and judges them
 * by exit codes, output and the files they leave. The fixture's tests share one installation, made
 * before the first of them, and don't write into it themselves. One test starts the installed
 * program with its settings prepared and a local store running, then reads the screenshot, the
 * request log and the settings file once it has closed. The last test stands outside the fixture
 * and checks the built program's command line.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "platform/KnownFolders.h"
#include "platform/PlatformProcess.h"
#include "platform/WinePaths.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"

#include <unistd.h>

using juce::File;
using juce::String;

/**
    The program as a user gets it: installed with cmake --install into a prefix of its own, then
    started from there under this test's display against the store. The installation is made once
    for the whole program.
*/
class InstallLayoutTest  : public ::testing::Test
{
protected:
    // GoogleTest calls this once, before the first test of the class. The outcome is only stored
    // here; SetUp turns a failed installation into a failure of each test.
    static void SetUpTestSuite()
    {
        installation = TestEnvironment::makeTempFolder ("installed");
        String error;
        installExitCode = PlatformProcess::run ({ ORVELANT_CMAKE, "--install", ORVELANT_BUILD_DIR,
                                                  "--prefix", installation.getFullPathName() }, {}, error);
        installError = error;
    }

    // A fatal failure here makes GoogleTest skip the test's body, so no test looks into a
    // half-made installation.
    void SetUp() override
    {
        ASSERT_EQ (installExitCode, 0) << installError.toStdString();
    }

    /** Finds the picture inside the screenshot, pixel for pixel. */
    static bool containsPicture (const juce::Image& screenshot, const juce::Image& picture)
    {
        const juce::Image::BitmapData shot (screenshot, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData part (picture, juce::Image::BitmapData::readOnly);

        // Both bounds include the last position where the part still fits: a 120 x 40 part in an
        // 800 x 600 screenshot is tried at x 0 to 680 and y 0 to 560. A part larger than the
        // screenshot is tried nowhere, which gives false.
        for (int y = 0; y + part.height <= shot.height; ++y)
            for (int x = 0; x + part.width <= shot.width; ++x)
            {
                bool same = true;

                // The first differing pixel ends both inner loops, which keeps the search
                // affordable. Only the picture's pixels are made opaque, so a screenshot pixel has
                // to be opaque already to match.
                for (int py = 0; py < part.height && same; ++py)
                    for (int px = 0; px < part.width && same; ++px)
                        same = shot.getPixelColour (x + px, y + py).getARGB() == part.getPixelColour (px, py).withAlpha (1.0f).getARGB();

                if (same)
                    return true;
            }

        return false;
    }

    static inline File installation;
    // Not 0 until an installation has succeeded, so SetUp can't mistake one that never ran for a
    // good one.
    static inline int installExitCode = -1;
    static inline String installError;
};

TEST_F (InstallLayoutTest, InstallsTheProgramTheSkinTheDesktopEntryAndTheIcon)
{
    // X_OK asks for more than existence: a program installed without its permission to run fails
    // here too.
    for (auto* path : { "bin/orvelant", "bin/orvelant-cmd", "bin/orvelant-cli" })
        EXPECT_EQ (access (installation.getChildFile (path).getFullPathName().toRawUTF8(), X_OK), 0) << path;

    for (auto* path : { "share/orvelant/Skin/header.png", "share/orvelant/Skin/Verdana 13 T90.fnt",
                        "share/orvelant/Skin/Verdana 13 T90_0.png", "share/doc/orvelant-desktop/copyright",
                        "share/man/man1/orvelant-cli.1.gz" })
        EXPECT_TRUE (installation.getChildFile (path).existsAsFile()) << path;

    // A missing file loads as an empty text, so the first check covers that case as well. The
    // lines below are compared whole: "Exec=orvelant --flag" wouldn't count as "Exec=orvelant".
    auto entry = installation.getChildFile ("share/applications/orvelant.desktop").loadFileAsString();
    EXPECT_TRUE (entry.startsWith ("[Desktop Entry]\n")) << entry;

    for (auto* line : { "Type=Application", "Name=Orvelant Desktop", "Exec=orvelant", "Icon=orvelant" })
        EXPECT_TRUE (juce::StringArray::fromLines (entry).contains (line)) << line;

    auto icon = juce::ImageFileFormat::loadFrom (installation.getChildFile ("share/icons/hicolor/256x256/apps/orvelant.png"));
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (256, 256));
    // The alpha is set to full before comparing, so only the colour counts at the centre; the
    // corner is judged by its alpha alone.
    EXPECT_EQ (icon.getPixelAt (128, 128).withAlpha (1.0f), juce::Colour (70, 130, 180)) << "the logo's centre";
    EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << "transparent around the logo";
}

TEST_F (InstallLayoutTest, InstalledProgramDrawsItsSkinAndKeepsItsSettingsInTheUsersFolder)
{
    auto catalogue = TestEnvironment::makeTempFolder ("catalogue");
    ASSERT_TRUE (StoreServer::getDemoCatalogue().copyDirectoryTo (catalogue));
    StoreServer store;
    ASSERT_TRUE (store.start (catalogue, 0));

    // The user's folder holds only the server address the program is to use.
    auto userFolder = WinePaths::toHost (KnownFolders::getApplicationData() + "\\Brenholt\\Orvelant\\");
    ASSERT_TRUE (userFolder.createDirectory());
    auto settingsFile = userFolder.getChildFile ("orvelant.settings");
    ASSERT_TRUE (settingsFile.replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL></SETTINGS></ORVELANT>"));

    // kept in the build's screenshots folder, to look at
    auto screenshot = File (ORVELANT_SCREENSHOT_DIR).getChildFile ("installed-program.png");
    // A picture left by an earlier run would otherwise satisfy the checks below even if this run
    // saved none.
    screenshot.deleteFile();
    // The program gets the variable through the environment it inherits, so it must be set before
    // the start. It is removed before the start is checked, so that a failed start doesn't leave
    // it set for later tests.
    setenv ("ORVELANT_SCREENSHOT", screenshot.getFullPathName().toRawUTF8(), 1);

    PlatformProcess program;
    auto started = program.start ({ installation.getChildFile ("bin/orvelant").getFullPathName() }, {});
    unsetenv ("ORVELANT_SCREENSHOT");
    ASSERT_TRUE (started) << program.getErrorText();

    // It saves its picture once the window has drawn, then closes.
    if (! program.waitForExit (120000))
    {
        // FAIL returns from the test at once, so the program has to be ended first.
        program.kill();
        FAIL() << "the installed program didn't close after its screenshot";
    }

    EXPECT_EQ (program.getExitCode(), 0);

    // the skin, drawn from share/orvelant/Skin: the header image appears in the window as it is
    auto picture = juce::ImageFileFormat::loadFrom (screenshot);
    ASSERT_TRUE (picture.isValid()) << "no screenshot at " << screenshot.getFullPathName();
    auto header = juce::ImageFileFormat::loadFrom (installation.getChildFile ("share/orvelant/Skin/header.png"));
    ASSERT_TRUE (header.isValid());
    // Compares the header's area from x 40 to 159 and y 10 to 49. A scaled or recoloured header
    // wouldn't match.
    EXPECT_TRUE (containsPicture (picture, header.getClippedImage ({ 40, 10, 120, 40 }))) << "the header's logo and name";

    // against the store: it asked there
    bool askedTheStore = false;

    for (auto& request : store.getRequestLog())
        askedTheStore = askedTheStore || request.path.startsWith ("/orvelant/");

    EXPECT_TRUE (askedTheStore);

    // its settings, complete, in the user's folder; nothing beside the program
    auto settings = settingsFile.loadFileAsString();
    // The test wrote nothing but the address, so a window width can only come from the program's
    // own saving. The address must have survived that saving.
    EXPECT_TRUE (settings.contains ("<MAINWINDOWWIDTH>")) << settings;
    EXPECT_TRUE (settings.contains (store.getBaseAddress())) << settings;
    EXPECT_FALSE (installation.getChildFile ("bin/Resources").exists());
    EXPECT_EQ (installation.findChildFiles (File::findFiles, true, "*.settings").size(), 0);
    store.stop();
}

TEST_F (InstallLayoutTest, DebianPackageHoldsTheSameLayout)
{
    auto output = TestEnvironment::makeTempFolder ("package");
    String error;
    ASSERT_EQ (PlatformProcess::run ({ ORVELANT_CPACK, "-G", "DEB", "-B", output.getFullPathName(),
                                       "--config", String (ORVELANT_BUILD_DIR) + "/CPackConfig.cmake" }, {}, error), 0)
        << error;

    // Only the top of the folder is searched, so packaging work files in folders below don't
    // count. The steps after this use the first entry, which is why the number is asserted.
    auto packages = output.findChildFiles (File::findFiles, false, "*.deb");
    ASSERT_EQ (packages.size(), 1);

    auto listing = output.getChildFile ("listing.txt");
    // The word "sh" after the script becomes $0, the package $1 and the listing $2. Passed this
    // way, the paths need no escaping for the shell.
    ASSERT_EQ (PlatformProcess::run ({ "/bin/sh", "-c", "dpkg-deb -c \"$1\" > \"$2\"", "sh",
                                       packages[0].getFullPathName(), listing.getFullPathName() }, {}, error), 0)
        << error;

    auto text = listing.loadFileAsString();

    // The line end belongs to each path: without it, "./usr/bin/orvelant" would also be found in
    // the line of "./usr/bin/orvelant-cmd".
    for (auto* path : { "./usr/bin/orvelant\n", "./usr/bin/orvelant-cmd\n", "./usr/bin/orvelant-cli\n", "./usr/share/orvelant/Skin/header.png\n",
                        "./usr/share/applications/orvelant.desktop\n",
                        "./usr/share/icons/hicolor/16x16/apps/orvelant.png\n",
                        "./usr/share/icons/hicolor/256x256/apps/orvelant.png\n",
                        "./usr/share/icons/hicolor/512x512/apps/orvelant.png\n",
                        "./usr/share/doc/orvelant-desktop/copyright\n", "./usr/share/doc/orvelant-desktop/changelog.gz\n",
                        "./usr/share/man/man1/orvelant.1.gz\n", "./usr/share/man/man1/orvelant-cli.1.gz\n" })
        EXPECT_TRUE (text.contains (path)) << path << "\n" << text;

    // The control fields: the version the program shows, a description without list separators,
    // the libraries JUCE opens at run time among the dependencies.
    auto runToText = [&] (const juce::String& command) -> juce::String
    {
        // Each call overwrites the same file, and the exit code is ignored because the callers
        // judge the text. The command becomes part of the shell script, so paths inside it must
        // already be quoted, as in "deb" below.
        auto out = output.getChildFile ("out.txt");
        String failure;
        PlatformProcess::run ({ "/bin/sh", "-c", command + " > \"$1\" 2>&1", "sh", out.getFullPathName() }, {}, failure);
        return out.loadFileAsString();
    };

    auto deb = "\"" + packages[0].getFullPathName() + "\"";
    auto control = runToText ("dpkg-deb -I " + deb);
    // dpkg-deb indents the control lines by one blank, and continuation lines of a description
    // start with a blank of their own, hence the search for a semicolon after one blank and after
    // two.
    EXPECT_TRUE (control.contains ("\n Version: 2.6.037\n")) << control;
    EXPECT_FALSE (control.contains ("\n ;") || control.contains ("\n  ;")) << control;
    EXPECT_TRUE (control.contains ("libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")) << control;

    // Debian's package checker finds no error; the programs are stripped.
    auto checked = runToText ("lintian " + deb);
    // The second condition catches an error in the very first line, which has no line end before
    // it.
    EXPECT_FALSE (checked.contains ("\nE: ") || checked.startsWith ("E: ")) << checked;
    EXPECT_FALSE (checked.contains ("unstripped")) << checked;
}

//==============================================================================
TEST (CommandLine, HelpAndVersionNeedNoDisplayAndAMissingDisplayIsExplained)
{
    const juce::String program = juce::String (ORVELANT_BUILD_DIR) + "/bin/orvelant";

    // The environment entries are arguments for env: "-u DISPLAY" removes the variable,
    // "DISPLAY=:4711" sets it. The output is searched for, not compared whole.
    struct Case { juce::StringArray environment, arguments; int exitCode; const char* output; };
    const Case cases[] = {
        { { "-u", "DISPLAY" },  { "--help" },       0, "Usage: orvelant [--help | --version]" },
        { { "-u", "DISPLAY" },  { "--version" },    0, "Orvelant Desktop 2.6.037\n" },
        { { "-u", "DISPLAY" },  { "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "-u", "DISPLAY" },  {},                 1, "the DISPLAY variable is not set" },
        { { "DISPLAY=:4711" },  {},                 1, "can't open the display :4711" },
    };

    for (auto& c : cases)
    {
        // env takes its own options and assignments first, then the program; whatever follows goes
        // to the program. The first case runs "env -u DISPLAY .../bin/orvelant --help".
        juce::StringArray command { "env" };
        command.addArray (c.environment);
        command.add (program);
        command.addArray (c.arguments);

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reading comes before waiting, since a program that fills the pipe would block until
        // someone reads it. The time limit below therefore only counts from the end of the output.
        auto output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (20000)) << command.joinIntoString (" ");

        EXPECT_EQ ((int) process.getExitCode(), c.exitCode) << command.joinIntoString (" ") << "\n" << output;
        EXPECT_TRUE (output.contains (c.output)) << command.joinIntoString (" ") << "\n" << output;
    }
}
