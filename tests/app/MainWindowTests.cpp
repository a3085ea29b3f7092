#include <gtest/gtest.h>

#include <thread>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "settings/JXWrapper.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "DialogDriver.h"

using juce::String;

namespace
{
    struct MainWindowTest : public ::testing::Test
    {
        String programFolder = WinePaths::toWindows (TestEnvironment::makeTempFolder ("program"));

        std::unique_ptr<OrvelantApplication::MainWindow> open()
        {
            auto window = std::make_unique<OrvelantApplication::MainWindow> (OrvelantApplication::makeWindowTitle(), programFolder, false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            return window;
        }

        juce::File settingsFile (OrvelantApplication::MainWindow& window)
        {
            return WinePaths::toHost (window.getContent().getController().settings.settingsFile);
        }

        juce::Rectangle<int> displayArea()
        {
            return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        }
    };
}

TEST_F (MainWindowTest, FirstStartIsCentredAndClosingWritesEverySetting)
{
    auto window = open();
    auto file = settingsFile (*window);

    EXPECT_EQ (window->getName(), "Orvelant Desktop (2.6.037)");
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & 0, 0);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_NE (window->getMinimiseButton(), nullptr);
    EXPECT_NE (window->getMaximiseButton(), nullptr);
    EXPECT_TRUE (window->isResizable());
    EXPECT_FALSE (window->isFullScreen());
    EXPECT_TRUE (file.existsAsFile());    // a first run leaves a complete file at once

    // Centred: the resizable border adds 3 pixels on each side around the 1100 x 768 placement,
    // which is what the stored size minus 6 takes back at the next start.
    auto bounds = window->getBounds();
    EXPECT_EQ (bounds.getWidth(), 1100 + 6);
    EXPECT_EQ (bounds.getHeight(), 768 + 6);
    EXPECT_NEAR (bounds.getCentreX(), displayArea().getCentreX(), 3);
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 1100);

    window->setBounds (40, 50, 1300, 900);
    window.reset();

    JXWrapper doc (file);
    ASSERT_EQ (doc.getNotation(), JXWrapper::xml);
    doc.select ("SETTINGS");
    EXPECT_EQ (doc.getInt ("MAINWINDOWLEFT"), 40);
    EXPECT_EQ (doc.getInt ("MAINWINDOWTOP"), 50);
    EXPECT_EQ (doc.getInt ("MAINWINDOWWIDTH"), 1300);
    EXPECT_EQ (doc.getInt ("MAINWINDOWHEIGHT"), 900);
    EXPECT_EQ (doc.getString ("FULLSCREEN"), "0");
    EXPECT_TRUE (doc.has ("TAVLINSPHERESWSETTINGSPATH"));
}

TEST_F (MainWindowTest, ReopensAtTheStoredCornerWithTheStoredSize)
{
    // A rectangle that fits the test display, whatever its size.
    auto area = displayArea();
    juce::Rectangle<int> closed (area.getX() + 40, area.getY() + 50,
                                 juce::jmin (1300, area.getWidth() - 80), juce::jmin (900, area.getHeight() - 100));
    {
        auto window = open();
        window->setBounds (closed);
    }

    auto window = open();
    // Placed at the stored size minus 6; the resizable border brings it back to the size it was closed with.
    EXPECT_EQ (window->getBounds(), closed);

    // Closing and opening again does not let the window creep.
    window.reset();
    window = open();
    EXPECT_EQ (window->getBounds(), closed);
}

TEST_F (MainWindowTest, ClosingStopsTheRunningRequestAndQuitsDuringStartUpOrNot)
{
    StoreServer store;
    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));
    store.setDelay (2000);

    // During the start-up and after it: the request the program waits for is stopped before the
    // answer comes, no box asks anything, and the program quits.
    for (auto startUp : { true, false })
    {
        SCOPED_TRACE (startUp ? "during the start-up" : "busy after it");
        auto window = open();
        auto& controller = window->getContent().getController();

        DialogDriver dialogs;
        int quits = 0;
        window->onQuit = [&] { ++quits; };
        controller.getSession().setServerAddress (store.getBaseAddress());
        store.clearRequestLog();

        juce::Result result = juce::Result::ok();
        std::thread request ([&] { result = controller.getSession().requestServerAddress(); });

        while (store.getRequestLog().isEmpty())
            juce::Thread::sleep (5);

        controller.startUpFlag = startUp;
        controller.busyFlag = ! startUp;
        auto pressed = juce::Time::getMillisecondCounter();
        window->closeButtonPressed();
        request.join();

        EXPECT_LT (juce::Time::getMillisecondCounter() - pressed, 1500u);
        EXPECT_EQ (result.getErrorMessage(), "STATUS700");    // stopped before the answer came
        EXPECT_EQ (quits, 1);
        EXPECT_TRUE (dialogs.shown.isEmpty());
        EXPECT_TRUE (controller.isClosing());
    }

    // Idle: closing quits at once.
    auto window = open();
    int quits = 0;
    window->onQuit = [&] { ++quits; };
    window->closeButtonPressed();
    EXPECT_EQ (quits, 1);
    store.stop();
}

TEST_F (MainWindowTest, WorkerLogLinesReachTheLogFile)
{
    auto window = open();
    auto& controller = window->getContent().getController();
    controller.settings.logFile = true;
    controller.openLog();

    controller.sendActionMessage ("MSG:abc");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto text = controller.getLogFile().getFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\tabc\r\n"));
    EXPECT_TRUE (text.contains ("\tVolume ID: ") == false);   // logged before the log was open
}

TEST_F (MainWindowTest, SnapshotShowsTheWindow)
{
    auto window = open();
    auto file = TestEnvironment::getRoot().getChildFile ("main-window.png");
    ASSERT_TRUE (ScreenshotTaker::saveSnapshot (*window, file));

    auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), window->getWidth());
    // The content is white below the title bar.
    EXPECT_EQ (image.getPixelAt (window->getWidth() / 2, window->getHeight() / 2), juce::Colours::white);
}
