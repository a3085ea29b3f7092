// Closing the main window while an install runs. Its own program: the second case quits the
// message loop for good, as the application's quit does.

#include <gtest/gtest.h>

#include "ClosableProgram.h"
#include "DialogDriver.h"

using juce::String;

namespace
{
    struct Program  : public ClosableProgram
    {
        Program (StoreServer& store, bool options)  : ClosableProgram (store, options, "CL") {}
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
