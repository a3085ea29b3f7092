// Closing the main window while an install runs. Its own program: the second case quits the
// message loop for good, as the application's quit does.

#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/PurchasedProductStrip.h"
#include "DialogDriver.h"

using juce::String;

namespace
{
    struct Program
    {
        juce::File programFolder = TestEnvironment::makeTempFolder ("program");
        juce::File resources = programFolder.getChildFile ("Resources");
        std::unique_ptr<OrvelantApplication::MainWindow> window;

        Program (StoreServer& store, bool options)
        {
            auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            builtSkin.copyDirectoryTo (resources.getChildFile ("Skin"));
            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
                                  "</SETTINGS></ORVELANT>");
            window = std::make_unique<OrvelantApplication::MainWindow> ("Orvelant Desktop (2.6.037)",
                                                                        WinePaths::toWindows (programFolder), false);
            auto& s = controller().settings;
            s.userName = "demo@orvelant.test";
            s.password = "Velvet-Heron-42";
            s.options = options;
            s.s4RepositoryPath = "c:\\CL\\Repo\\";
            s.stageAreaPath = "c:\\CL\\Stage\\";
            s.vst3x64PluginPath = "c:\\CL\\VST3\\";

            for (auto* path : { &s.s4RepositoryPath, &s.stageAreaPath, &s.vst3x64PluginPath })
                WinePaths::toHost (*path).createDirectory();

            controller().connect();
            controller().getSession().requestPurchasedList (s.userName, s.password, true, false);
            controller().setCurrentView (Orvelant::purchasedView);
            controller().buildPurchasedView();
        }

        Orvelant& controller()      { return window->getContent().getController(); }
        juce::File settingsFile()   { return resources.getChildFile ("orvelant.settings"); }

        PurchasedProductStrip* raven()
        {
            for (auto* strip : (*controller().getStrips (Orvelant::purchasedView)))
                if (auto* p = dynamic_cast<PurchasedProductStrip*> (strip))
                    if (p->getItem().itemId == "VELTA-RAVEN")
                        return p;

            return nullptr;
        }
    };

    int filesBelow (const char* windowsFolder)
    {
        return WinePaths::toHost (windowsFolder).findChildFiles (juce::File::findFiles, true).size();
    }

    /** Presses Close once Raven's download bar shows, then the window goes as the program's end
        deletes it. */
    struct CloseWhenDownloading  : public juce::Timer
    {
        explicit CloseWhenDownloading (Program& p)  : program (p) { startTimer (20); }

        void timerCallback() override
        {
            if (! program.raven()->getDownloadBar().isVisible())
                return;

            stopTimer();
            closedAt = juce::Time::getMillisecondCounter();
            program.window->closeButtonPressed();
        }

        Program& program;
        juce::uint32 closedAt = 0;
    };
}

TEST (CloseDuringJobTest, ClosingTheWindowInADownloadEndsTheJobWritesTheSettingsAndExits)
{
    StoreServer store;
    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));
    store.setProviderFault ("primary", StoreServer::ProviderFault::slow);

    for (auto options : { false, true })
    {
        WinePaths::getDriveC().getChildFile ("CL").deleteRecursively();
        Program program (store, options);
        ASSERT_NE (program.raven(), nullptr);
        program.raven()->getComboBox().setSelectedId (4, juce::dontSendNotification);
        program.settingsFile().deleteFile();

        int quits = 0;
        program.window->onQuit = [&quits, options]
        {
            ++quits;

            // the application's quit: every loop that dispatches ends now
            if (options)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        };

        CloseWhenDownloading closer (program);

        if (options)
        {
            // the press returns once the job queue has run: here, once the quit has ended it
            program.raven()->pressInstall();
        }
        else
        {
            program.raven()->pressInstall();
            ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }, 60000));
        }

        ASSERT_NE (closer.closedAt, 0u) << "options " << options;
        EXPECT_EQ (quits, 1);

        program.window.reset();     // what the program's end does
        auto took = juce::Time::getMillisecondCounter() - closer.closedAt;
        EXPECT_LT (took, 5000u) << "options " << options;

        auto settings = program.settingsFile().loadFileAsString();
        EXPECT_TRUE (settings.contains ("MAINWINDOWWIDTH")) << "the settings were written";
        EXPECT_EQ (filesBelow ("c:\\CL\\Repo\\"), 0) << "no history: nothing recorded as installed";
        EXPECT_EQ (filesBelow ("c:\\CL\\VST3\\"), 0);
    }

    store.stop();
}
