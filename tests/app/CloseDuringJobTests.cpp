// Closing the main window while an install runs: the user is asked once per press whether to
// stop it; No leaves everything running, Yes ends the job and the program. Its own program:
// the second case quits the message loop for good, as the application's quit does.

#include <gtest/gtest.h>

#include "app/ScreenshotTaker.h"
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

    /** Once Raven's download bar shows, presses Close and answers the question No: the job goes
        on and the program stays. Then presses Close again and answers Yes; the window then goes
        as the program's end deletes it. */
    struct CloseWhenDownloading  : public juce::Timer
    {
        CloseWhenDownloading (Program& p, DialogDriver& d, const int& q)  : program (p), dialogs (d), quits (q)
        {
            startTimer (20);
        }

        void timerCallback() override
        {
            if (! program.raven()->getDownloadBar().isVisible())
                return;

            stopTimer();
            dialogs.then ([] (juce::DialogWindow& dialog)
            {
                auto picture = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getSiblingFile ("screenshots").getChildFile ("close-question.png");
                EXPECT_TRUE (ScreenshotTaker::saveSnapshot (dialog, picture));
                DialogDriver::pressButton (OrvelantMessageEx::no) (dialog);
            });
            program.window->closeButtonPressed();

            runningAfterNo = program.raven()->getJobState() == JobStarter::running && quits == 0
                              && ! program.controller().isClosing();

            dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::yes));
            closedAt = juce::Time::getMillisecondCounter();
            program.window->closeButtonPressed();
        }

        Program& program;
        DialogDriver& dialogs;
        const int& quits;
        bool runningAfterNo = false;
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

        DialogDriver dialogs;
        CloseWhenDownloading closer (program, dialogs, quits);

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
        EXPECT_TRUE (closer.runningAfterNo) << "No keeps the installation and the program running";
        EXPECT_EQ (quits, 1);
        EXPECT_EQ (dialogs.messages(), juce::StringArray ({ "An installation is running. Stop it and quit?",
                                                             "An installation is running. Stop it and quit?" }));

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
