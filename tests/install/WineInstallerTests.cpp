#include "support/StoreTestBase.h"
#include "support/TestEnvironment.h"
#include "platform/PlatformProcess.h"
#include "platform/WineLauncher.h"
#include "platform/WinePaths.h"

#include <dirent.h>
#include <fstream>
#include <string>

/**
    Windows programs under real Wine, in this test program's prefix: the demo catalogue's
    installer products installed and uninstalled by the demo user, and the process layer's start,
    exit code and stop of a Windows program. The prefix is prepared once, by the first test that
    starts a Windows program; no test deletes Wine's own folders.
*/
class WineInstallerTest  : public StoreTestBase
{
protected:
    void SetUp() override
    {
        auto demo = StoreServer::getDemoCatalogue();
        ASSERT_TRUE (demo.isDirectory()) << "the demo catalogue is built with the store";

        catalogueFolder = TestEnvironment::makeTempFolder ("demo-catalogue");
        ASSERT_TRUE (demo.copyDirectoryTo (catalogueFolder));

        for (auto* folder : { "VST2", "VST3", "AAX", "Repo", "Stage", "Tavlin", "Sphere", "Program Files/Brenholt",
                              "Program Files (x86)/Brenholt" })
            WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

        startStore (juce::JSON::parse (catalogueFolder.getChildFile ("catalogue.json")), "demo@orvelant.test",
                    "Velvet-Heron-42");

        settings.stageAreaPath = "c:\\Stage\\";
        settings.uuid = "{0A1B}";
        settings.vst2x64PluginPath = "c:\\VST2\\";
        settings.vst3x64PluginPath = "c:\\VST3\\";
        settings.aaxx64PluginPath = "c:\\AAX\\";
        settings.s4RepositoryPath = "c:\\Repo\\";
        settings.tavlinSWSettingsPath = "c:\\Tavlin\\";
        settings.tavlinSphereSWSettingsPath = "c:\\Sphere\\";

        logInWithPassword();
        clearLog();
        session->setPendingCacheChanges (&cacheChanges);
        prefixWasReady = WineLauncher::isPrefixReady();
    }

    static void TearDownTestSuite()
    {
        // Wine's server and services outlive the programs for a few seconds: not beyond the run.
        WineLauncher::endPrefixProcesses();
    }

    juce::String install (const juce::String& itemId)
    {
        return runJob ([=] { return session->installProduct (settings.userName, settings.password, itemId,
                                                             installerMask, installerMask); });
    }

    juce::String uninstall (const juce::String& historyPath)
    {
        return runJob ([=] { return session->uninstall (settings.userName, settings.password, historyPath); });
    }

    static juce::File host (const juce::String& windowsPath)     { return WinePaths::toHost (windowsPath); }

    /** The first job that starts a Windows program prepares the prefix and says so. */
    void expectPrefixPreparedOnce()
    {
        EXPECT_TRUE (WineLauncher::isPrefixReady());
        EXPECT_EQ (logText().contains ("Status: " + juce::String (WineLauncher::preparingText)), ! prefixWasReady)
            << logText();
    }

    /** The ids of the running processes whose environment names this test program's prefix. */
    static juce::StringArray processesOfThisPrefix()
    {
        const auto wanted = "WINEPREFIX=" + WinePaths::getPrefix().getFullPathName();
        juce::StringArray found;

        if (auto* proc = opendir ("/proc"))
        {
            while (auto* entry = readdir (proc))
            {
                juce::String pid (entry->d_name);

                if (! pid.containsOnly ("0123456789") || pid.getIntValue() == (int) getpid())
                    continue;

                // procfs files report no size: read them to their end
                std::ifstream in ("/proc/" + pid.toStdString() + "/environ", std::ios::binary);
                std::string variable;

                while (std::getline (in, variable, '\0'))
                    if (juce::String (variable) == wanted)
                        found.add (pid);
            }

            closedir (proc);
        }

        return found;
    }

    juce::StringArray cacheChanges;
    bool prefixWasReady = false;

    static constexpr int installerMask = 0x405;
    static constexpr const char* tavlinFolder = "c:\\Program Files\\Brenholt\\Tavlin System Wide\\";
};

//==============================================================================
TEST_F (WineInstallerTest, WindowsInstallerInstallsIntoThePrefixAndItsUninstallerRemovesIt)
{
    ASSERT_TRUE (host ("c:\\Tavlin").createDirectory());
    ASSERT_TRUE (host ("c:\\Tavlin\\config.json").replaceWithText ("{\"defaultPluginSearchPath\":\"d:\\\\old\",\"theme\":\"dark\"}"));

    ASSERT_EQ (install ("INSTALLER-TAVLINSYSTEMWIDE"), "") << logText();
    expectPrefixPreparedOnce();

    // the setup ran under Wine with /VERYSILENT and wrote its files inside the prefix
    EXPECT_EQ (host (juce::String (tavlinFolder) + "installed.txt").loadFileAsString(),
               "Tavlin System Wide\r\ninstalled by the Brenholt demo setup with \"/VERYSILENT\"\r\n");
    EXPECT_EQ (host (juce::String (tavlinFolder) + "readme.txt").loadFileAsString(), "Tavlin System Wide 1.3.0\r\n");

    // then the system-wide product's own steps
    auto config = juce::JSON::parse (host ("c:\\Tavlin\\config.json"));
    EXPECT_EQ (config["defaultPluginSearchPath"].toString(), "c:\\VST3\\");
    EXPECT_EQ (config["theme"].toString(), "dark");
    EXPECT_EQ (config.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ (cacheChanges, juce::StringArray ("+c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.S2S"));
    EXPECT_EQ (Session::readHistoryReleaseId ("c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.orv"), "1.3.0");
    EXPECT_FALSE (host ("c:\\Tavlin\\INSTALLER").exists()) << "the installer isn't copied";

    // the uninstaller runs the same way: the product's folder goes, and so does its descriptor
    cacheChanges.clear();
    ASSERT_EQ (uninstall ("c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.orv"), "") << logText();
    EXPECT_FALSE (host (tavlinFolder).exists());
    EXPECT_EQ (cacheChanges, juce::StringArray ("-c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.S2S"));
    EXPECT_FALSE (host ("c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.orv").exists());
}

TEST_F (WineInstallerTest, SphereInstallerWithoutConfigurationStillRegistersItsDescriptor)
{
    ASSERT_EQ (install ("INSTALLER-TAVLINSPHERESYSTEMWIDE"), "") << logText();
    expectPrefixPreparedOnce();

    EXPECT_FALSE (host ("c:\\Sphere\\config.json").exists()) << "a missing configuration isn't made";
    EXPECT_EQ (cacheChanges, juce::StringArray ("+c:\\Sphere\\INSTALLER-TAVLINSPHERESYSTEMWIDE.S2S"));
    EXPECT_TRUE (host ("c:\\Sphere\\INSTALLER-TAVLINSPHERESYSTEMWIDE.orv").existsAsFile());
}

TEST_F (WineInstallerTest, InstallerThatExitsWithOneStopsTheJobWithoutHistory)
{
    // a failure of the installer, not the user's Stop ("Installation stopped")
    EXPECT_EQ (install ("INSTALLER-BRENHOLTCONNECT"), "The installer setup.exe failed - it ended with exit code 1");
    expectPrefixPreparedOnce();

    EXPECT_FALSE (host ("c:\\Repo\\INSTALLER-BRENHOLTCONNECT.orv").exists());
    EXPECT_FALSE (host ("c:\\Program Files\\Brenholt\\Brenholt Connect").exists());
    EXPECT_FALSE (logText().contains ("CreateProcess failed")) << "it started; its exit code failed it";
}

TEST_F (WineInstallerTest, WithoutWineTheJobNamesThePackageAndInstallsNothing)
{
    auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    auto emptyFolder = TestEnvironment::makeTempFolder ("path without wine");
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    auto result = install ("INSTALLER-TAVLINSYSTEMWIDE");
    setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_TRUE (result.startsWith ("Wine is not installed")) << result;
    EXPECT_TRUE (result.contains ("install the Debian packages \"wine\" and \"wine64\"")) << result;
    EXPECT_TRUE (logText().contains (result));

    // nothing half-installed: no program files, no history, no descriptor, nothing in the plug-in folders
    EXPECT_FALSE (host (tavlinFolder).exists());
    EXPECT_FALSE (host ("c:\\Tavlin\\INSTALLER-TAVLINSYSTEMWIDE.orv").exists());
    EXPECT_TRUE (cacheChanges.isEmpty()) << cacheChanges.joinIntoString (", ");

    for (auto* folder : { "c:\\VST2\\", "c:\\VST3\\", "c:\\AAX\\", "c:\\Tavlin\\" })
        EXPECT_TRUE (! host (folder).isDirectory() || host (folder).findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
            << folder;
}

TEST_F (WineInstallerTest, AnInstallerStartedWithoutWineNamesThePackageInItsResult)
{
    // Wine gone between the check and the start: the result still says what to install.
    auto folder = host ("c:\\Stage\\late");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (ORVELANT_WINE_PROBE).copyFileTo (folder.getChildFile ("probe.exe")));

    auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    auto emptyFolder = TestEnvironment::makeTempFolder ("path without wine");
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);
    auto result = session->runExternalInstaller ({ "c:\\Stage\\late\\probe.exe", "/VERYSILENT" }, "c:\\Stage\\late\\");
    setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_TRUE (result.contains ("Wine is not installed")) << result;
    EXPECT_TRUE (result.contains ("install the Debian package")) << result;
}

//==============================================================================
TEST_F (WineInstallerTest, WindowsProgramGetsItsStartFolderArgumentsAndExitCode)
{
    auto folder = host ("c:\\Stage\\start here");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (ORVELANT_WINE_PROBE).copyFileTo (folder.getChildFile ("probe.exe")));

    // the program by its Windows path, the arguments as they are, the start folder in Windows form
    juce::String error;
    auto code = PlatformProcess::run ({ "c:\\Stage\\start here\\probe.exe", "exit", "7", "two words" },
                                      "c:\\Stage\\start here\\", error);
    ASSERT_EQ (code, 7) << error;
    EXPECT_EQ (folder.getChildFile ("probe.txt").loadFileAsString().trimEnd(), "C:\\Stage\\start here|exit|7|two words");
}

TEST_F (WineInstallerTest, StopEndsTheProgramAndTheWineProcessesOfItsPrefix)
{
    auto folder = host ("c:\\Stage\\waiting");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (ORVELANT_WINE_PROBE).copyFileTo (folder.getChildFile ("probe.exe")));

    PlatformProcess process;
    ASSERT_TRUE (process.start ({ "c:\\Stage\\waiting\\probe.exe", "wait" }, "c:\\Stage\\waiting\\"))
        << process.getErrorText();

    for (int i = 0; i < 3000 && ! folder.getChildFile ("started.txt").existsAsFile(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (folder.getChildFile ("started.txt").existsAsFile());
    ASSERT_TRUE (process.isRunning());
    EXPECT_FALSE (processesOfThisPrefix().isEmpty()) << "Wine's processes carry the prefix";

    EXPECT_TRUE (process.kill());
    EXPECT_FALSE (process.isRunning());

    // wineserver -k returns once it has sent its signals: give the processes a moment to go
    juce::StringArray left;

    for (int i = 0; i < 500 && ! (left = processesOfThisPrefix()).isEmpty(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (" ");
}

TEST_F (WineInstallerTest, ThirtyTwoBitProgramWithoutThirtyTwoBitWineNamesWine32)
{
    if (juce::File ("/usr/lib/wine/wine").existsAsFile())
        GTEST_SKIP() << "32-bit Wine is installed here";

    // The smallest 32-bit image the loader would be asked for: "MZ", the PE header's place, "PE", x86.
    juce::MemoryBlock image (0x100, true);
    auto* bytes = static_cast<juce::uint8*> (image.getData());
    bytes[0] = 'M';  bytes[1] = 'Z';  bytes[0x3c] = 0x80;
    bytes[0x80] = 'P';  bytes[0x81] = 'E';  bytes[0x84] = 0x4c;  bytes[0x85] = 0x01;

    auto program = host ("c:\\Stage\\setup32.exe");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (program.replaceWithData (image.getData(), image.getSize()));

    PlatformProcess process;
    EXPECT_FALSE (process.start ({ "c:\\Stage\\setup32.exe", "/VERYSILENT" }, "c:\\Stage\\"));
    EXPECT_TRUE (process.isWineMissing());
    EXPECT_TRUE (process.getErrorText().contains ("install the Debian package \"wine32\"")) << process.getErrorText();
}
