#pragma once

// The fixture of the fault matrix: the real main window over a program folder with the built
// skin, a remembered demo login, plug-in folders, repository and stage area of its own below
// c:\FM\, and the store on loopback. Dialogs are answered by the driver; disk states are
// compared before and after a fault.

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/OrvelantMainProgressBar.h"
#include "install/JobStarter.h"
#include "platform/WinePaths.h"
#include "server/PartialDownload.h"
#include "server/StatusTable.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/PurchasedProductStrip.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <map>

namespace FaultMatrix
{
    using juce::String;
    using juce::StringArray;

    const String demoUser = "demo@orvelant.test", demoPassword = "Velvet-Heron-42";
    const String baseTitle = "Orvelant Desktop (2.6.037)";

    /** Every file below a folder, by its path relative to the folder, with an MD5 of its bytes. */
    using DiskState = std::map<String, String>;

    inline DiskState snapshot (const juce::File& root, const StringArray& skipped = {})
    {
        DiskState state;

        for (auto& f : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            auto relative = f.getRelativePathFrom (root);
            bool skip = false;

            for (auto& pattern : skipped)
                skip = skip || relative.matchesWildcard (pattern, true);

            if (! skip)
                state[relative] = juce::MD5 (f).toHexString();
        }

        return state;
    }

    /** What differs between two states, one line per file: "+new", "-gone", "*changed". */
    inline StringArray differences (const DiskState& before, const DiskState& after)
    {
        StringArray lines;

        for (auto& [path, hash] : before)
        {
            auto found = after.find (path);

            if (found == after.end())
                lines.add ("-" + path);
            else if (found->second != hash)
                lines.add ("*" + path);
        }

        for (auto& [path, hash] : after)
            if (before.find (path) == before.end())
                lines.add ("+" + path);

        return lines;
    }

    /** The settings of a program folder the fixture prepares: plug-in folders, repository and
        stage area below c:\FM\, OPTIONS off (a job is one install), the log on. */
    inline void applyFolders (SettingsBlock& s)
    {
        s.options = false;
        s.s4RepositoryPath = "c:\\FM\\Repo\\";
        s.stageAreaPath = "c:\\FM\\Stage\\";
        s.vst2x64PluginPath = "c:\\FM\\VST2\\";
        s.vst3x64PluginPath = "c:\\FM\\VST3\\";
        s.aaxx64PluginPath = "c:\\FM\\AAX\\";
        s.logFile = true;

        for (auto* path : { &s.s4RepositoryPath, &s.stageAreaPath, &s.vst2x64PluginPath, &s.vst3x64PluginPath, &s.aaxx64PluginPath })
            WinePaths::toHost (*path).createDirectory();
    }

    //==============================================================================
    struct FaultMatrixTest  : public MainWindowFixture
    {
        juce::File fm = WinePaths::getDriveC().getChildFile ("FM");
        int quits = 0;

        void SetUp() override
        {
            MainWindowFixture::SetUp();

            if (HasFatalFailure())
                return;

            fm.deleteRecursively();
            rememberLogin (demoUser, demoPassword);
        }

        /** Writes the program folder's settings: the store's address, the folders and a
            remembered login (through the controller, which ciphers the password). */
        void rememberLogin (const String& user, const String& password)
        {
            MainWindowFixture::rememberLogin (user, password, [this] (SettingsBlock& s) { applyFolders (s); });
        }

        /** Opens the window; the start-up sequence logs in with the remembered login. */
        void open()
        {
            window = std::make_unique<OrvelantApplication::MainWindow> (baseTitle, WinePaths::toWindows (programFolder), true);
            window->onQuit = [this] { ++quits; };
        }

        /** Opens the window and waits until it shows the home view. */
        void openLoggedIn()
        {
            open();
            ASSERT_TRUE (idle());
            ASSERT_EQ (dialogs.loginDialogs(), 0);
            ASSERT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
            ASSERT_FALSE (controller().getStrips (Orvelant::homeView)->isEmpty());
        }

        juce::File settingsFile()           { return resources.getChildFile ("orvelant.settings"); }

        /** Waits until the start-up and every posted refresh have run and nothing is busy. */
        bool idle (int limitMs = 60000)
        {
            auto ok = dispatchUntil ([this] { return ! controller().startUpFlag && ! controller().busyFlag
                                                     && content().getButton (MainContentComponent::updatesTab).isEnabled()
                                                     && juce::Component::getNumCurrentlyModalComponents() == 0; }, limitMs);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
            return ok && dispatchUntil ([this] { return ! controller().busyFlag; }, limitMs);
        }

        void clickTab (int tab)
        {
            DialogDriver::click (content().getButton (tab));
            idle();
        }

        /** A click on the header's logo: the current view refreshes (a tab click on the current
            view does nothing). */
        void clickLogo()
        {
            DialogDriver::clickAt (content().getHeader(), { 100, 20 });
            idle();
        }

        /** The view's strips of a type. */
        template <typename StripType>
        juce::Array<StripType*> stripsOf (int view)
        {
            juce::Array<StripType*> result;

            if (auto* strips = controller().getStrips (view))
                for (auto* strip : *strips)
                    if (auto* s = dynamic_cast<StripType*> (strip))
                        result.add (s);

            return result;
        }

        PurchasedProductStrip* productStrip (const String& itemId)
        {
            for (auto* p : stripsOf<PurchasedProductStrip> (Orvelant::purchasedView))
                if (p->getItem().itemId == itemId)
                    return p;

            return nullptr;
        }

        //==============================================================================
        /** What must survive any fault: the settings file, the product cache, the histories and
            every placed file (thumbnails and the log are the program's to change; the stage
            area is looked at by stageLeftovers). */
        DiskState diskState()
        {
            auto state = snapshot (fm, { "Stage/*" });

            for (auto& [path, hash] : snapshot (resources, { "Skin/*", "Thumbnails/*", "*.log" }))
                state["Resources/" + path] = hash;

            return state;
        }

        /** What an ended job must not leave in the stage area: work folders and partial downloads
            (but for one kept to be continued, its record beside it). */
        StringArray stageLeftovers()
        {
            StringArray found;
            auto stage = fm.getChildFile ("Stage");

            for (auto& f : stage.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            {
                auto name = f.getFileName();
                PartialDownload::Record record;

                if (name.endsWithIgnoreCase (".tmp") && PartialDownload::readRecord (PartialDownload::recordFileFor (f), record))
                    continue;

                if ((f.isDirectory() && name.startsWithIgnoreCase ("temp") && name.substring (4).containsOnly ("0123456789"))
                     || name.endsWithIgnoreCase (".tmp"))
                    found.add (f.getRelativePathFrom (stage));
            }

            return found;
        }

        StringArray histories()
        {
            StringArray names;

            for (auto& f : fm.getChildFile ("Repo").findChildFiles (juce::File::findFiles, true, "*.orv"))
                names.add (f.getFileName());

            return names;
        }

        /** Goes to the purchased view and presses the product's Install; returns once the job has
            ended (with its boxes answered by the driver). */
        bool install (const String& itemId, int limitMs = 60000)
        {
            if (controller().getCurrentView() != Orvelant::purchasedView)
                clickTab (MainContentComponent::purchasedTab);

            auto* strip = productStrip (itemId);

            if (strip == nullptr)
                return false;

            juce::Component::SafePointer<PurchasedProductStrip> safe (strip);
            DialogDriver::click (strip->getInstallButton());
            return dispatchUntil ([&] { return (safe == nullptr || safe->getJobState() == JobStarter::idle)
                                               && ! controller().busyFlag
                                               && juce::Component::getNumCurrentlyModalComponents() == 0; }, limitMs);
        }

        /** The brass library installed through its strip: the state every install row starts
            from, so that "nothing lost" has something to lose. */
        void installBaseline()
        {
            if (! histories().isEmpty())
                return;

            ASSERT_TRUE (install ("S3-BRASS"));
            ASSERT_EQ (controller().installError, "") << logText();
            ASSERT_FALSE (histories().isEmpty());
        }

        /** The next install works: the harp, from a store without faults. */
        void expectInstallWorks()
        {
            store.resetFaults();
            auto before = histories().size();
            auto boxes = dialogs.shown.size();
            ASSERT_TRUE (install ("S3-HARP"));
            EXPECT_EQ (controller().installError, "") << logText();
            EXPECT_EQ (histories().size(), before + 1) << histories().joinIntoString (", ");
            EXPECT_EQ (dialogs.shown.size(), boxes) << "no box after a good install";
            EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
        }

        /** Nothing is busy, no strip waits, and a tab click is heard. */
        void expectUsable()
        {
            EXPECT_FALSE (controller().busyFlag);
            EXPECT_EQ (controller().getJobQueue().size(), 0);
            EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
            auto clicksIgnored = logText().length();
            clickTab (MainContentComponent::homeTab);
            EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);
            EXPECT_FALSE (logText().substring (clicksIgnored).contains ("Click ignored (busy)"));
        }

        int requestsTo (const String& pathSuffix)
        {
            int n = 0;

            for (auto& r : store.getRequestLog())
                n += r.path.endsWith (pathSuffix) ? 1 : 0;

            return n;
        }

        /** A picture of the window, beside the test program, to look at. */
        void saveScreenshot (const String& name)
        {
            auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("screenshots").getChildFile (name);
            file.getParentDirectory().createDirectory();
            auto image = window->createComponentSnapshot (window->getLocalBounds());
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    };
}
