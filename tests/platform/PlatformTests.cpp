/*
 * Exercises the layer that gives the program a Windows view of the host: drive paths, known
 * folders, the registry, file attributes and system facts. The tests work on real files in the
 * prefix supplied by TestEnvironment and compare the answers with host paths built by hand. Most
 * of the later checks lean on WinePaths, which translates in both directions. Tests that write to
 * the prefix share it, so several clear or restore what they touched before going on.
 */
#include <gtest/gtest.h>

#include "platform/FolderIndex.h"
#include "platform/KnownFolders.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformRegistry.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

using juce::File;
using juce::String;

namespace
{
    // Host folder behind c:, from which the expected paths are built without going through
    // WinePaths.
    File driveC()   { return TestEnvironment::getPrefix().getChildFile ("drive_c"); }
}

TEST (WinePaths, MapsDrivesLikeWine)
{
    // The drive's target is a folder made apart from drive_c, so a d: path resolves correctly only
    // by following the link.
    auto dDrive = TestEnvironment::makeTempFolder ("d-drive");
    auto dosdevices = TestEnvironment::getPrefix().getChildFile ("dosdevices");
    // The link can't be created while its parent folder is missing.
    dosdevices.createDirectory();
    // The link is named like the drive, with its colon. The flag lets it replace a link that is
    // already there.
    dDrive.createSymbolicLink (dosdevices.getChildFile ("d:"), true);

    // An empty File stands for a path with no host form: an unmapped drive, a relative path or an
    // empty string.
    struct Case { const char* windowsPath; File expected; };
    // In c:\a\..\..\..\b the first ".." leaves a, the next two find the root and change nothing,
    // and b then lands directly in drive_c.
    const Case cases[] = {
        { "c:\\Program Files\\Common Files\\VST3\\", driveC().getChildFile ("Program Files/Common Files/VST3") },
        { "C:/Program Files/x.dll",                  driveC().getChildFile ("Program Files/x.dll") },
        { "c:\\",                                    driveC() },
        { "z:\\tmp",                                 File ("/tmp") },
        { "d:\\Samples\\kit",                        dDrive.getChildFile ("Samples/kit") },
        { "q:\\nothing",                             File() },
        // ".." never climbs above a drive's root, as on Windows
        { "c:\\..\\..\\x",                           driveC().getChildFile ("x") },
        { "c:\\a\\..\\..\\..\\b",                     driveC().getChildFile ("b") },
        { "c:\\a\\b\\..\\c",                         driveC().getChildFile ("a/c") },
        { "d:\\..\\Samples",                         dDrive.getChildFile ("Samples") },
        { "z:\\..\\tmp",                             File ("/tmp") },
        { "relative\\path",                          File() },
        // a component starting with "~" is a name like any other, never a home folder
        { "c:\\~root\\x",                             File (driveC().getFullPathName() + "/~root/x") },
        { "c:\\~no-such-user\\x",                     File (driveC().getFullPathName() + "/~no-such-user/x") },
        { "z:\\~",                                    File ("/~") },
        { "",                                        File() },
    };

    for (auto& c : cases)
        EXPECT_EQ (WinePaths::toHost (c.windowsPath), c.expected) << c.windowsPath;

    EXPECT_TRUE (WinePaths::driveExists ("d:\\"));
    EXPECT_FALSE (WinePaths::driveExists ("q:\\"));
}

TEST (WinePaths, ResolvesComponentsWhateverTheirCase)
{
    // The same answers with and without an index of the folders' listings.
    for (const bool indexed : { false, true })
    {
        SCOPED_TRACE (indexed ? "indexed" : "listed at each look-up");
        auto top = driveC().getChildFile ("Program Files");
        // Both passes expect exact folder counts, so the second must not inherit what the first
        // created.
        top.deleteRecursively();
        // The index is not handed to toHost; the second pass merely keeps one alive until the end
        // of the loop body. It is created after the clean-up, so it can't hold listings of the
        // deleted tree.
        std::unique_ptr<FolderIndex> index (indexed ? new FolderIndex() : nullptr);

        auto plugins = top.getChildFile ("Steinberg/VstPlugins");
        ASSERT_TRUE (plugins.createDirectory().wasOk());
        plugins.getChildFile ("Velta One.dll").create();

        // Two files whose names differ in the case of one letter, which a case-sensitive host file
        // system keeps apart.
        for (auto* name : { "raven.dll", "Raven.dll" })
            top.getChildFile ("Steinberg/Dup").getChildFile (name).create();

        // Each existing component resolves to the entry on disk; the first missing one and all
        // below it keep the case they are written in.
        EXPECT_EQ (WinePaths::toHost ("c:\\program files\\STEINBERG\\Vstplugins\\"), plugins);
        // The file name is matched to its spelling on disk just as the folders above it are.
        EXPECT_EQ (WinePaths::toHost ("c:\\program files\\steinberg\\vstplugins\\VELTA ONE.DLL"),
                   plugins.getChildFile ("Velta One.dll"));
        // The first three components exist and take their spelling from disk. "New Folder"
        // doesn't, so it and "Sub" stay as written.
        EXPECT_EQ (WinePaths::toHost ("c:\\PROGRAM FILES\\Steinberg\\VstPlugins\\New Folder\\Sub"),
                   plugins.getChildFile ("New Folder/Sub"));

        // A folder created through another spelling lands in the same folder.
        WinePaths::toHost ("c:\\Program Files\\Steinberg\\Vstplugins\\Velta Two.dll").create();
        EXPECT_TRUE (plugins.getChildFile ("Velta Two.dll").existsAsFile());
        // The two folders are VstPlugins and Dup. A third would mean that "Vstplugins" had been
        // created beside the existing one.
        EXPECT_EQ (top.getChildFile ("Steinberg").getNumberOfChildFiles (File::findDirectories), 2);

        // Files made one after another in a new folder, each named in its own case, end up
        // together, as on Windows.
        for (auto* path : { "c:\\Program Files\\Kit\\a.wav", "c:\\program files\\KIT\\b.wav",
                            "c:\\PROGRAM FILES\\kit\\c.wav" })
        {
            // Each path is translated after the previous file was made. The first creates "Kit",
            // and "KIT" and "kit" must then find it, so an index has to notice folders that appear
            // during its lifetime.
            auto file = WinePaths::toHost (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk()) << path;
            ASSERT_TRUE (file.create().wasOk()) << path;
        }

        EXPECT_EQ (top.getChildFile ("Kit").getNumberOfChildFiles (File::findFiles), 3);
        // Steinberg and Kit: no second spelling of Kit was created.
        EXPECT_EQ (top.getNumberOfChildFiles (File::findDirectories), 2);

        // Two spellings on disk: the first in name order, whatever the folder's order.
        EXPECT_EQ (WinePaths::toHost ("c:\\Program Files\\Steinberg\\Dup\\RAVEN.DLL"),
                   top.getChildFile ("Steinberg/Dup/Raven.dll"));
    }
}

TEST (WinePaths, HostPathsComeBackInWindowsForm)
{
    // Below drive_c the path is given relative to c:. Other host paths, such as /usr/lib/vst, go
    // through z:, which stands for the host's root.
    EXPECT_EQ (WinePaths::toWindows (driveC().getChildFile ("users/someone/Desktop")), "c:\\users\\someone\\Desktop");
    // A drive's root keeps its backslash, since "c:" alone has another meaning on Windows.
    EXPECT_EQ (WinePaths::toWindows (driveC()), "c:\\");
    EXPECT_EQ (WinePaths::toWindows (File ("/usr/lib/vst")), "z:\\usr\\lib\\vst");

    // Round trip through both forms.
    auto hostFile = driveC().getChildFile ("a/b.txt");
    // The file needn't exist: its missing components keep their case in both directions, so the
    // result is equal.
    EXPECT_EQ (WinePaths::toHost (WinePaths::toWindows (hostFile)), hostFile);
}

TEST (KnownFolders, LiveInsideThePrefix)
{
    auto home = KnownFolders::getUserHome();
    // The user's name differs between machines, so just the part before it is compared.
    EXPECT_TRUE (home.startsWith ("c:\\users\\"));
    EXPECT_EQ (KnownFolders::getApplicationData(), home + "\\AppData\\Roaming");
    EXPECT_EQ (KnownFolders::getDesktop(), home + "\\Desktop");
    // The known folders are returned in Windows form and have to be translated before they can be
    // compared with host folders.
    EXPECT_TRUE (WinePaths::toHost (KnownFolders::getApplicationData()).isAChildOf (TestEnvironment::getPrefix()));
    // The program folder is the place of the running executable, here the test program, which may
    // lie outside drive_c.
    EXPECT_EQ (WinePaths::toHost (KnownFolders::getProgramFolder()),
               File::getSpecialLocation (File::currentExecutableFile).getParentDirectory());
}

TEST (PlatformRegistry, KeepsTheTwoViewsApartAndPersists)
{
    const String value = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenholt Audio\\TestValue";

    // A value that doesn't exist reads as an empty string.
    EXPECT_EQ (PlatformRegistry::getValue (value), String());
    EXPECT_TRUE (PlatformRegistry::setValue (value, "thirty-two", PlatformRegistry::View::view32));
    // The second write uses the same key and name. If the views shared storage, it would replace
    // "thirty-two" and the next check would fail.
    EXPECT_TRUE (PlatformRegistry::setValue (value, "sixty-four", PlatformRegistry::View::view64));

    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view32), "thirty-two");
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view64), "sixty-four");
    // The program is a 32-bit program: its own view is the 32-bit one.
    EXPECT_EQ (PlatformRegistry::getValue (value), "thirty-two");
    // Keys and names ignore case; the file keeps the values for the next run.
    EXPECT_EQ (PlatformRegistry::getValue ("hklm\\software\\brenholt audio\\testvalue", PlatformRegistry::View::view64), "sixty-four");
    EXPECT_TRUE (PlatformRegistry::getRegistryFile().existsAsFile());

    // A write below HKEY_CURRENT_USER is refused, and the caller learns it from the result.
    EXPECT_FALSE (PlatformRegistry::setValue ("HKEY_CURRENT_USER\\Software\\X\\Y", "no"));
    EXPECT_TRUE (PlatformRegistry::deleteValue (value, PlatformRegistry::View::view32));
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view32), String());
}

TEST (PlatformRegistry, FallsBackToWinesSystemRegistryWithoutWritingIt)
{
    // This is the file in which Wine keeps HKEY_LOCAL_MACHINE, so its section names start below
    // that root.
    auto systemReg = TestEnvironment::getPrefix().getChildFile ("system.reg");
    // Wine doubles the backslashes in section names and values, and C++ doubles them once more
    // here. The 32-bit view of SOFTWARE\VST is stored under Software\Wow6432Node\VST, which is why
    // one value name has two different texts.
    const String text =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\Machine\n\n"
        "[Software\\\\VST] 1700000000\n"
        "#time=1d9a\n"
        "\"VSTPluginsPath\"=\"C:\\\\Program Files\\\\VSTPlugins\"\n\n"
        "[Software\\\\Wow6432Node\\\\VST] 1700000000\n"
        "\"VSTPluginsPath\"=\"C:\\\\Program Files (x86)\\\\VSTPlugins\"\n\n"
        "[Software\\\\VST\\\\Extra] 1700000000\n"
        "\"ExtraPath\"=\"C:\\\\Extra\"\n";
    ASSERT_TRUE (systemReg.replaceWithText (text, false, false, "\n"));
    auto before = systemReg.loadFileAsString();

    const String value = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath";
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view64), "C:\\Program Files\\VSTPlugins");
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view32), "C:\\Program Files (x86)\\VSTPlugins");

    // A value is looked for in its own section only, whatever the letter case of the key.
    EXPECT_EQ (PlatformRegistry::getValue ("HKLM\\software\\vst\\extra\\ExtraPath", PlatformRegistry::View::view64), "C:\\Extra");
    // ExtraPath exists one level down, in VST\Extra. Looking in VST must not run on into that
    // later section.
    EXPECT_EQ (PlatformRegistry::getValue ("HKLM\\SOFTWARE\\VST\\ExtraPath", PlatformRegistry::View::view64), "");

    // Wine writes its file again (an installer ran): the next look-up reads the new value.
    ASSERT_TRUE (systemReg.replaceWithText (text.replace ("Program Files\\\\VSTPlugins", "Audio\\\\VST2"), false, false, "\n"));
    // Both writes can fall within the resolution of the file's time stamp. Moving the time five
    // seconds ahead makes the change visible to a reader that compares modification times.
    systemReg.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    // Just the 64-bit entry was changed: the 32-bit path has "(x86)" before its backslashes, so
    // the replaced text doesn't occur in it.
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view64), "C:\\Audio\\VST2");
    ASSERT_TRUE (systemReg.replaceWithText (text, false, false, "\n"));
    // Taken again after the restore, as the reference for the check that setValue leaves Wine's
    // file alone.
    before = systemReg.loadFileAsString();

    // Our own value wins over Wine's, and Wine's file stays as it was.
    PlatformRegistry::setValue (value, "c:\\mine\\", PlatformRegistry::View::view64);
    EXPECT_EQ (PlatformRegistry::getValue (value, PlatformRegistry::View::view64), "c:\\mine\\");
    EXPECT_EQ (systemReg.loadFileAsString(), before);

    // Both the file and our own value go, so that later look-ups in this prefix find neither.
    systemReg.deleteFile();
    PlatformRegistry::deleteValue (value, PlatformRegistry::View::view64);
}

TEST (PlatformFiles, ReadOnlyIsTheOwnersWritePermission)
{
    auto file = driveC().getChildFile ("attr.txt");
    file.replaceWithText ("x");
    EXPECT_FALSE (PlatformFiles::isReadOnly ("c:\\attr.txt"));
    // The attribute calls resolve letter case like the other path functions, so ATTR.TXT reaches
    // attr.txt.
    EXPECT_TRUE (PlatformFiles::setReadOnly ("c:\\ATTR.TXT", true));
    EXPECT_TRUE (PlatformFiles::isReadOnly ("c:\\attr.txt"));
    // Clearing the flag gives the owner's write permission back, and the next check reads it from
    // the file again.
    EXPECT_TRUE (PlatformFiles::setReadOnly ("c:\\attr.txt", false));
    EXPECT_FALSE (PlatformFiles::isReadOnly ("c:\\attr.txt"));
    // For a missing file the call reports failure and doesn't create one.
    EXPECT_FALSE (PlatformFiles::setReadOnly ("c:\\missing.txt", true));
}

TEST (SystemInfo, ReportsStableFacts)
{
    // Two calls must agree, because the number serves as a fixed fact about the machine. Its value
    // is not checked.
    EXPECT_EQ (SystemInfo::getVolumeNumberOfDriveC(), SystemInfo::getVolumeNumberOfDriveC());
    EXPECT_TRUE (SystemInfo::getOperatingSystemName().isNotEmpty());
    // The text is the C library's message for the error number, in its English form.
    EXPECT_EQ (SystemInfo::getErrorText (ENOENT), "No such file or directory");
    // The answer follows the pointer size of this build, so the test holds for 32-bit and 64-bit
    // builds alike.
    EXPECT_EQ (SystemInfo::is64BitWindows(), sizeof (void*) == 8);
}
