#include <gtest/gtest.h>

#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "scanner/SearchPath.h"
#include "server/Session.h"
#include "support/TestEnvironment.h"

using juce::File;
using juce::String;

namespace
{
    /** A program folder of its own, with a copy of the built skin beside it. */
    struct ControllerTest : public ::testing::Test
    {
        File programFolder = TestEnvironment::makeTempFolder ("program");
        File resources = programFolder.getChildFile ("Resources");

        void SetUp() override
        {
            auto builtSkin = File::getSpecialLocation (File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            ASSERT_TRUE (builtSkin.isDirectory()) << "the build places the skin beside the programs";
            ASSERT_TRUE (builtSkin.copyDirectoryTo (resources.getChildFile ("Skin")));
        }

        void writeSettings (const String& settingsXml)
        {
            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS>" + settingsXml + "</SETTINGS></ORVELANT>");
        }

        std::unique_ptr<Orvelant> makeController()
        {
            return std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));
        }
    };
}

TEST_F (ControllerTest, LoadsTheSkinBesideTheProgram)
{
    auto controller = makeController();

    EXPECT_EQ (controller->settings.resourcesFolder, WinePaths::toWindows (programFolder) + "/Resources/");
    EXPECT_TRUE (controller->areFontsLoaded());
    EXPECT_GT (controller->getFont (4).getNumGlyphs(), 0);

    for (auto& name : Orvelant::skinImageNames)
        EXPECT_TRUE (controller->getSkinImage (name).isValid()) << name;

    EXPECT_EQ (controller->getHeaderHeight(), controller->getSkinImage ("header.png").getHeight());
    EXPECT_EQ (controller->getVersionDigits(), "26037");
    EXPECT_TRUE (resources.getChildFile ("orvelant.settings").existsAsFile());   // first run writes it at once
}

TEST_F (ControllerTest, MissingFontsFallBackAndStopLoading)
{
    resources.getChildFile ("Skin").getChildFile ("Verdana 20 T70.fnt").deleteFile();
    auto controller = makeController();

    EXPECT_FALSE (controller->areFontsLoaded());
    EXPECT_GT (controller->getFont (0).getNumGlyphs(), 0);
    EXPECT_EQ (controller->getFont (2).getNumGlyphs(), 0);    // not tried after the first failure
}

TEST_F (ControllerTest, UserSearchPathsGoThroughTheScannerAndBack)
{
    WinePaths::toHost ("c:\\Plugins One").createDirectory();
    writeSettings ("<PLUGINPATH VALUE=\"c:\\Plugins One\\\" ACTIVE=\"0\"/><CHUNKDESCRIPTOR> </CHUNKDESCRIPTOR>");
    resources.getChildFile ("orvelant.cache").replaceWithText ("stale");

    {
        auto controller = makeController();
        auto& paths = controller->getScanner().getSearchPaths();
        auto userPaths = controller->getScanner().getUserDefinedPaths();

        // The stored entry first; the engine repository follows as a user entry of its own (the
        // plug-in folder settings equal factory folders and are kept with their factory kind).
        ASSERT_EQ (userPaths.size(), 2);
        EXPECT_EQ (userPaths[0].folder, "c:\\Plugins One");
        EXPECT_TRUE (userPaths[0].active);                    // the stored flag is not read
        EXPECT_EQ (userPaths[1].folder, "c:\\sorvex4temprepository");
        EXPECT_GT (paths.size(), 1);                           // factory folders and plug-in paths follow
        EXPECT_EQ (paths[0]->kind, (int) SearchPathKind::UserDefined);

        // Without a cache digest the cache file can't be trusted and goes.
        EXPECT_FALSE (resources.getChildFile ("orvelant.cache").exists());
    }

    auto text = resources.getChildFile ("orvelant.settings").loadFileAsString();
    EXPECT_TRUE (text.contains ("<PLUGINPATH VALUE=\"c:\\Plugins One"));
}

TEST_F (ControllerTest, LogsTheVolumeIdOnceTheLogIsOpen)
{
    writeSettings ("<LOGFILE> 1 </LOGFILE>");
    auto controller = makeController();

    auto text = controller->getLogFile().getFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\tVolume ID: " + controller->getSession().getComputerIdentification() + "\r\n"));
    EXPECT_TRUE (controller->getSession().getComputerIdentification().containsOnly ("0123456789"));
}
