#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "app/FontPreload.h"
#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "scanner/SearchPath.h"
#include "server/Session.h"
#include "settings/SettingsFile.h"
#include "support/TestEnvironment.h"
#include "ui/HandLabel.h"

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

TEST_F (ControllerTest, AMissingFontFallsBackAndTheOthersStillLoad)
{
    resources.getChildFile ("Skin").getChildFile ("Verdana 20 T70.fnt").deleteFile();
    auto controller = makeController();

    EXPECT_FALSE (controller->areFontsLoaded());
    EXPECT_GT (controller->getFont (0).getNumGlyphs(), 0);
    EXPECT_EQ (controller->getLoadedFont (1), nullptr);
    EXPECT_GT (controller->getFont (2).getNumGlyphs(), 0) << "a missing font doesn't drop the ones after it";
    EXPECT_GT (controller->getFont (4).getNumGlyphs(), 0);

    // Without its font a clickable label is still as wide as its text, and drawn.
    HandLabel label ("Go Back", controller->getLoadedFont (1));
    EXPECT_GT (label.getWidth(), 30);
    EXPECT_GE (label.getHeight(), 13);
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    bool ink = false;

    for (int y = 0; y < image.getHeight() && ! ink; ++y)
        for (int x = 0; x < image.getWidth() && ! ink; ++x)
            ink = image.getPixelAt (x, y).getAlpha() > 0;

    EXPECT_TRUE (ink);
}

TEST_F (ControllerTest, FontsReadSinceTheStartAreTakenOverWithWhatTheirReadingLogged)
{
    // As the program starts: the fonts are read before the controller exists, one of them damaged.
    auto skin = resources.getChildFile ("Skin");
    ASSERT_TRUE (skin.getChildFile ("Verdana 13 T50.fnt").replaceWithText ("<font><info size=\"-5\"/></font>"));
    juce::Array<File> files;

    for (auto& name : Orvelant::fontFileNames)
        files.add (skin.getChildFile (name));

    FontPreload::start (files);
    writeSettings ("<LOGFILE> 1 </LOGFILE>");
    auto controller = makeController();

    EXPECT_FALSE (controller->areFontsLoaded());
    EXPECT_EQ (controller->getLoadedFont (2), nullptr);

    for (int i : { 0, 1, 3, 4 })
        EXPECT_GT (controller->getFont (i).getNumGlyphs(), 0) << i;

    // Each font was the one read before: none is left to take, and the damaged one's reason is logged.
    for (auto& file : files)
        EXPECT_EQ (FontPreload::take (file).font, nullptr) << file.getFileName();

    auto log = controller->getLogFile().getFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("size -5 out of range")) << log;
    EXPECT_TRUE (log.contains ("font missing or unreadable, the system font is used instead: Verdana 13 T50.fnt"));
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

TEST_F (ControllerTest, UnreadableSettingsAreKeptAsideAndTheUserToldOnce)
{
    auto settingsFile = resources.getChildFile ("orvelant.settings");
    auto damagedCopy = resources.getChildFile ("orvelant.settings.damaged");
    {
        auto controller = makeController();
        controller->settings.userName = "someone@example.com";
        controller->settings.status = true;
        controller->settings.vst3x64PluginPath = "c:\\My VST3\\";
    }
    auto sound = settingsFile.loadFileAsString();
    ASSERT_TRUE (sound.contains ("someone@example.com"));

    struct Case { const char* name; String text; };
    const Case cases[] = {
        { "truncated by 5 %",          sound.substring (0, sound.length() * 95 / 100) },
        { "a missing <",               sound.replace ("<SETTINGS>", "SETTINGS>") },
        { "a leading control byte",    "\x01" + sound },
        { "empty",                     {} },
        { "JSON with wrong types",     "{\"ORVELANT\":{\"SETTINGS\":\"someone@example.com\"}}" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile.replaceWithText (c.text);
        damagedCopy.replaceWithText ("an older copy");

        DialogDriver dialogs;
        auto controller = makeController();
        EXPECT_EQ (controller->settings.userName, String());

        // The user's file is kept as it was, and a sound file with the defaults takes its place.
        EXPECT_EQ (damagedCopy.loadFileAsString(), c.text);
        SettingsBlock reread;
        EXPECT_TRUE (SettingsFile::load (reread, settingsFile));

        controller->showPendingNotice();
        controller->showPendingNotice();
        ASSERT_EQ (dialogs.messages().size(), 1);
        EXPECT_EQ (dialogs.messages()[0],
                   "The settings file could not be read, so the settings were reset.\n\nThe old file is kept as:\n"
                   + WinePaths::toWindows (programFolder) + "/Resources/orvelant.settings.damaged");

        // The next start reads the new file and has nothing to tell.
        controller.reset();
        auto next = makeController();
        next->showPendingNotice();
        EXPECT_EQ (dialogs.messages().size(), 1);
    }

    // A file that reads keeps no copy and tells nothing.
    damagedCopy.deleteFile();
    settingsFile.replaceWithText (sound);
    DialogDriver dialogs;
    auto controller = makeController();
    EXPECT_EQ (controller->settings.userName, "someone@example.com");
    controller->showPendingNotice();
    EXPECT_TRUE (dialogs.messages().isEmpty());
    EXPECT_FALSE (damagedCopy.exists());
}
