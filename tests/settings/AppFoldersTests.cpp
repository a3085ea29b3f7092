/*
 * Checks where the program places its resources, settings, thumbnails and temporary files, and
 * which fallback it takes. Each test fills a SettingsBlock through AppFolders and then looks at
 * the paths in it and at the folders on disk. Paths in the block are in Windows notation, partly
 * with forward slashes, so WinePaths turns them into host files before the disk is checked. The
 * registry is shared state that outlasts a SettingsBlock, so the test that writes to it also
 * clears it.
 */
#include <gtest/gtest.h>

#include "platform/KnownFolders.h"
#include "platform/PlatformRegistry.h"
#include "platform/WinePaths.h"
#include "settings/AppFolders.h"
#include "support/TestEnvironment.h"

using juce::String;

TEST (AppFolders, ResourcesLiveBesideTheProgramOnlyWithASkin)
{
    auto programFolder = WinePaths::toWindows (TestEnvironment::makeTempFolder ("program"));

    // The program folder is still empty, so the resources go to the user's application data.
    SettingsBlock plain;
    AppFolders::prepareFolders (plain, programFolder);
    EXPECT_EQ (plain.resourcesFolder, KnownFolders::getApplicationData() + "/Brenholt/Orvelant/");
    EXPECT_TRUE (WinePaths::toHost (plain.thumbnailsFolder).isDirectory());

    // Creating this folder is the only difference between the two calls. It moves the settings,
    // servers and cache files beside the program as well, not just the skin.
    WinePaths::toHost (programFolder + "\\Resources\\Skin").createDirectory();
    SettingsBlock beside;
    AppFolders::prepareFolders (beside, programFolder);
    EXPECT_EQ (beside.resourcesFolder, programFolder + "/Resources/");
    EXPECT_EQ (beside.settingsFile, programFolder + "/Resources/orvelant.settings");
    EXPECT_EQ (beside.serversFile, programFolder + "/Resources/orvelant.servers");
    EXPECT_EQ (beside.cacheFile, programFolder + "/Resources/orvelant.cache");
    EXPECT_TRUE (WinePaths::toHost (beside.thumbnailsFolder).isDirectory());
}

TEST (AppFolders, InstalledProgramTakesItsSkinFromSharedDataAndKeepsItsFilesInTheUsersFolder)
{
    auto installation = TestEnvironment::makeTempFolder ("installation");
    // The skin sits at a fixed path relative to the installation, while the program folder passed
    // below is "bin" inside it. The skin is therefore found from the parent of the program folder.
    auto skin = installation.getChildFile (AppFolders::installedSkinFolder);
    ASSERT_TRUE (skin.createDirectory());
    ASSERT_TRUE (installation.getChildFile ("bin").createDirectory());

    SettingsBlock installed;
    AppFolders::prepareFolders (installed, WinePaths::toWindows (installation.getChildFile ("bin")));
    EXPECT_EQ (WinePaths::toHost (installed.skinFolder), skin);
    // An installed skin moves only skinFolder. The resources stay in the user's folder, unlike
    // with a skin under the program's own Resources.
    EXPECT_EQ (installed.resourcesFolder, KnownFolders::getApplicationData() + "/Brenholt/Orvelant/");
    EXPECT_EQ (installed.settingsFile, KnownFolders::getApplicationData() + "/Brenholt/Orvelant/orvelant.settings");
    EXPECT_FALSE (installation.getChildFile ("bin/Resources").exists()) << "nothing is written beside the program";
}

TEST (AppFolders, FillsTheFolderDefaults)
{
    // A value left in the registry would win over the default repository path checked below.
    PlatformRegistry::deleteValue (AppFolders::repositoryRegistryValue);
    SettingsBlock b;
    AppFolders::prepareFolders (b, "c:\\Program");

    EXPECT_EQ (b.vst2x86PluginPath, "c:\\Program Files (x86)\\Steinberg\\Vstplugins\\");
    EXPECT_EQ (b.vst3x64PluginPath, "c:\\Program Files\\Common Files\\VST3\\");
    EXPECT_EQ (b.aaxx64PluginPath, "c:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\\");
    EXPECT_EQ (b.system32Path, "c:\\Windows\\SysWOW64\\");     // a 64-bit host counts as 64-bit Windows
    EXPECT_EQ (b.system64Path, "c:\\Windows\\Sysnative\\");
    EXPECT_EQ (b.s4RepositoryPath, "c:\\sorvex4temprepository\\");
    EXPECT_EQ (b.aaxPresetsPath, KnownFolders::getUserHome() + "\\Documents\\Pro Tools\\Plug-In Settings\\");
    EXPECT_EQ (b.tavlinSphereSWSettingsPath, KnownFolders::getApplicationData() + "\\Brenholt\\TavlinSphereSystemWide\\");

    // The repository comes from the registry when it is set there, and is published to both views.
    PlatformRegistry::setValue (AppFolders::repositoryRegistryValue, "c:\\Repo\\", PlatformRegistry::View::view32);
    // The same block is filled again: the registry value replaces the default that the first call
    // left in it.
    AppFolders::prepareFolders (b, "c:\\Program");
    EXPECT_EQ (b.s4RepositoryPath, "c:\\Repo\\");

    b.s4RepositoryPath = "d:\\Elsewhere\\";
    AppFolders::publishRepositoryPath (b);
    // Publishing overwrites the value set above in the 32-bit view and creates the same one in the
    // 64-bit view.
    EXPECT_EQ (PlatformRegistry::getValue (AppFolders::repositoryRegistryValue, PlatformRegistry::View::view32), "d:\\Elsewhere\\");
    EXPECT_EQ (PlatformRegistry::getValue (AppFolders::repositoryRegistryValue, PlatformRegistry::View::view64), "d:\\Elsewhere\\");
    // Both views are cleared because publishing wrote to both; a leftover would change the default
    // path in a later run.
    PlatformRegistry::deleteValue (AppFolders::repositoryRegistryValue, PlatformRegistry::View::view32);
    PlatformRegistry::deleteValue (AppFolders::repositoryRegistryValue, PlatformRegistry::View::view64);
}

TEST (AppFolders, StageAreaCheck)
{
    struct Case { String stageArea; String uuid; bool warns; String expectedStage; String temporaryFolder; };
    auto defaultStage = AppFolders::getDefaultStageArea();
    const Case cases[] = {
        { "",                   "",     false, defaultStage,           defaultStage + "OrvelantTemp" },
        { "c:\\Stage\\",        "u1-",  false, "c:\\Stage\\",          "c:\\Stage\\u1-OrvelantTemp" },
        // Without a trailing separator the temporary folder is a sibling of the stage area.
        { "c:\\NoSep",          "",     false, "c:\\NoSep",            "c:\\NoSepOrvelantTemp" },
        { "q:\\Missing Drive\\", "",    true,  defaultStage,           defaultStage + "OrvelantTemp" },
    };

    for (auto& c : cases)
    {
        SettingsBlock b;
        b.stageAreaPath = c.stageArea;
        b.uuid = c.uuid;
        juce::StringArray warnings;
        // The warning goes to a callback, so the check itself shows nothing and the test can count
        // the messages.
        AppFolders::checkStageArea (b, [&] (const String& w) { warnings.add (w); });

        EXPECT_EQ (warnings.size(), c.warns ? 1 : 0) << c.stageArea;
        if (c.warns)
            EXPECT_EQ (warnings[0], "WARNING: Can not access stage area\n\nDefault stage area path will be used.\n");
        // The check corrects the path in the block itself, so later readers see the folder that is
        // really used.
        EXPECT_EQ (b.stageAreaPath, c.expectedStage) << c.stageArea;
        EXPECT_TRUE (WinePaths::toHost (b.stageAreaPath).isDirectory()) << c.stageArea;
        EXPECT_EQ (b.getTemporaryFolder(), c.temporaryFolder);
        // The check has to leave both folders in place, also where the temporary one lies beside
        // the stage area.
        EXPECT_TRUE (WinePaths::toHost (c.temporaryFolder).isDirectory()) << c.stageArea;
    }
}
