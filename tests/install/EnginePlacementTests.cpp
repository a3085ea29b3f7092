/*
 * Checks how an engine's files take on a product's name and place, how the engine's version is
 * read, how folders are added to the system path, and which program of an unpacked installer
 * archive may run. Much of it is tables of input and expected output run through one call. The
 * system path and installer tests work on the prefix's registry and files, so they set up the
 * value and files they rely on themselves.
 */
#include <gtest/gtest.h>

#include "install/EnginePlacement.h"
#include "platform/PlatformRegistry.h"
#include "platform/SystemEnvironment.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "support/TestEnvironment.h"

#include <unistd.h>

TEST (EnginePlacementTest, NamesComeFromTheEngineItemAndTheProductComponent)
{
    // The trailing star is dropped from both texts. The engine text keeps its folder, while the
    // product name loses folder and extension: "Plug-ins\Grand Piano.dll*" gives "Grand Piano".
    EnginePlacement vst3 ("Qel.vst3*", "Raven.vst3*");
    EXPECT_EQ (vst3.engineText, "Qel.vst3");
    EXPECT_EQ (vst3.engineExtension, ".vst3");
    EXPECT_EQ (vst3.productName, "Raven");
    EXPECT_EQ (vst3.xmlName, "Raven.XML");
    EXPECT_EQ (vst3.bundleName, "Raven.VST3");

    EnginePlacement nested ("Bin/velta.aaxplugin*", "Plug-ins\\Grand Piano.dll*");
    EXPECT_EQ (nested.engineText, "Bin/velta.aaxplugin");
    EXPECT_EQ (nested.engineExtension, ".aaxplugin");
    EXPECT_EQ (nested.productName, "Grand Piano");
    EXPECT_EQ (nested.xmlName, "Grand Piano.XML");
}

TEST (EnginePlacementTest, DestinationsRenameTheEngineAfterTheProduct)
{
    EnginePlacement names ("Qel.vst3*", "Raven.vst3*");
    const juce::String work = "c:\\Stage\\ENGINE\\ENGINE\\{U}temp0\\";
    const juce::String product = "c:\\VST3\\";

    struct Case { const char* file; const char* expected; };
    // First row, traced: without the work folder, Qel.vst3\Contents\x86_64-win\Qel.vst3 is left;
    // both occurrences of the engine text become Raven.vst3, and the product folder goes in front.
    // In the third row "Qel x86.vst3" doesn't contain "Qel.vst3", so only the bundle folder is
    // renamed.
    const Case cases[] {
        { "c:\\Stage\\ENGINE\\ENGINE\\{U}temp0\\Qel.vst3\\Contents\\x86_64-win\\Qel.vst3",
          "c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3" },
        // the work folder and the engine text are found whatever their case; "/" becomes "\"
        { "C:/STAGE/engine/ENGINE/{u}TEMP0/qel.VST3/Contents/Resources/Version.txt",
          "c:\\VST3\\Raven.vst3\\Contents\\Resources\\Version.txt" },
        // the 32-bit binary keeps its name until it is renamed on its own
        { "c:\\Stage\\ENGINE\\ENGINE\\{U}temp0\\Qel.vst3\\Contents\\x86-win\\Qel x86.vst3",
          "c:\\VST3\\Raven.vst3\\Contents\\x86-win\\Qel x86.vst3" }
    };

    for (auto& c : cases)
        EXPECT_EQ (names.destinationFor (c.file, work, product), c.expected) << c.file;

    auto x86 = names.destinationFor (cases[2].file, work, product);
    // The last part of the path is renamed only when the second and third arguments match exactly;
    // otherwise the path comes back unchanged. destinationFor, by contrast, ignores case.
    EXPECT_EQ (names.renameBinary (x86, "Qel x86.vst3", "Qel x86.vst3", ".vst3"),
               "c:\\VST3\\Raven.vst3\\Contents\\x86-win\\Raven.vst3");
    EXPECT_EQ (names.renameBinary (x86, "qel x86.vst3", "Qel x86.vst3", ".vst3"), x86) << "the name test is exact";
}

TEST (EnginePlacementTest, VersionFileGivesMajorAndMinor)
{
    auto folder = TestEnvironment::makeTempFolder ("version");
    auto file = folder.getChildFile ("Version.txt");

    struct Case { const char* text; int major, minor; };
    // The text is split at dots: the part after "V" is the major number, the next one the minor,
    // so 2.2.7 gives 2 and 2. An absent part reads as 0, like the minor of "V. 4".
    const Case cases[] {
        { "V. 2.2.7\r\nQel engine\r\n", 2, 2 },
        { "V. 2.3.0", 2, 3 },
        { "V. 3.0.1\n", 3, 0 },
        { "V. 1.5.0", 1, 5 },
        { "V. 4", 4, 0 },
        { "V. \"2.9\".1", 0, 1 },     // quotes keep "2.9" as one part, which reads as 0
        { "", 0, 0 }
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        // Starting at -1 shows whether readVersion sets both values, even for an empty file or,
        // further down, a missing one.
        int major = -1, minor = -1;
        EnginePlacement::readVersion (file, major, minor);
        EXPECT_EQ (major, c.major) << c.text;
        EXPECT_EQ (minor, c.minor) << c.text;
    }

    file.deleteFile();
    int major = -1, minor = -1;
    EnginePlacement::readVersion (file, major, minor);
    EXPECT_EQ (major, 0);
    EXPECT_EQ (minor, 0);
}

//==============================================================================
TEST (SystemEnvironmentTest, ElementsAreWholeAndExact)
{
    struct Case { const char* value; const char* folder; bool found; };
    // An element counts only as a whole, between semicolons or the ends of the text. In
    // "c:\B\x;c:\B\" the first match is followed by x, so the search has to go on to the second.
    const Case cases[] {
        { "c:\\A;c:\\B\\;c:\\C", "c:\\B\\", true },
        { "c:\\B\\", "c:\\B\\", true },
        { "c:\\B\\;c:\\A", "c:\\B\\", true },
        { "c:\\A;c:\\B\\", "c:\\B\\", true },
        { "c:\\A;c:\\B\\Framework\\", "c:\\B\\", false },       // only a part of a longer element
        { "c:\\A;x c:\\B\\", "c:\\B\\", false },
        { "c:\\A;c:\\b\\", "c:\\B\\", false },                 // exact case
        { "c:\\B\\x;c:\\B\\", "c:\\B\\", true },                // a later occurrence counts
        { "", "c:\\B\\", false }
    };

    for (auto& c : cases)
        EXPECT_EQ (SystemEnvironment::containsElement (c.value, c.folder), c.found) << c.value;
}

TEST (SystemEnvironmentTest, AddingAFolderAppendsItOnceAndTellsTheListeners)
{
    struct Recorder  : public SystemEnvironment::Listener
    {
        void settingChanged (const juce::String& area) override   { heard.add (area); }
        juce::StringArray heard;
    } recorder;

    // The recorder lives on this test's stack, so it has to be removed before the test returns.
    // The checks in between are EXPECTs, which let a failing test still reach that cleanup.
    SystemEnvironment::addListener (&recorder);
    PlatformRegistry::deleteValue (SystemEnvironment::getSystemPathValuePath());

    EXPECT_TRUE (SystemEnvironment::addFolderToSystemPath ("c:\\Program Files (x86)\\Brenholt\\Framework\\"));
    EXPECT_EQ (SystemEnvironment::getSystemPath(), "c:\\Program Files (x86)\\Brenholt\\Framework\\");

    EXPECT_TRUE (SystemEnvironment::addFolderToSystemPath ("c:\\Program Files\\Brenholt\\Framework\\"));
    EXPECT_FALSE (SystemEnvironment::addFolderToSystemPath ("c:\\Program Files (x86)\\Brenholt\\Framework\\"));
    EXPECT_FALSE (SystemEnvironment::addFolderToSystemPath (""));

    EXPECT_EQ (SystemEnvironment::getSystemPath(),
               "c:\\Program Files (x86)\\Brenholt\\Framework\\;c:\\Program Files\\Brenholt\\Framework\\");
    // Two notices for four calls: refusing an empty folder or one already present tells the
    // listeners nothing.
    EXPECT_EQ (recorder.heard, juce::StringArray ({ "Environment", "Environment" }));

    SystemEnvironment::removeListener (&recorder);
    PlatformRegistry::deleteValue (SystemEnvironment::getSystemPathValuePath());
}

//==============================================================================
TEST (InstallerProgramTest, OnlyFilesOfTheUnpackedArchiveRun)
{
    const juce::String work = "c:\\Stage\\INSTALLER\\X\\{U}temp0/";
    auto hostWork = WinePaths::toHost (work);
    ASSERT_TRUE (hostWork.getChildFile ("INSTALLER").createDirectory());
    ASSERT_TRUE (hostWork.getChildFile ("INSTALLER/setup.exe").replaceWithText ("program"));

    // This file exists at the root of drive c:, so refusing "\outside.exe", "c:\outside.exe" and
    // the link can't be put down to a missing file.
    auto outside = WinePaths::getDriveC().getChildFile ("outside.exe");
    ASSERT_TRUE (outside.replaceWithText ("not ours"));
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(),
                        hostWork.getChildFile ("INSTALLER/link.exe").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (Session::findInstallerProgram (work, "INSTALLER/setup.exe"), hostWork.getChildFile ("INSTALLER/setup.exe"));
    EXPECT_EQ (Session::findInstallerProgram (work, "installer\\SETUP.exe"), hostWork.getChildFile ("INSTALLER/setup.exe"))
        << "Windows paths ignore case";

    // A refusal is an empty File. Besides a missing program, a folder and an empty name, the list
    // holds climbs with "..", absolute paths of both kinds and a link out of the work folder.
    for (auto* refused : { "INSTALLER/missing.exe", "INSTALLER", "INSTALLER/../../../outside.exe", "../outside.exe",
                           "/bin/sh", "\\outside.exe", "c:\\outside.exe", "z:\\bin\\sh", "INSTALLER/link.exe", "" })
        EXPECT_EQ (Session::findInstallerProgram (work, refused), juce::File()) << refused;
}
