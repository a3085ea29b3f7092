#pragma once

// The main window over a program folder of its own with the built skin, talking to a store on
// loopback: what every GUI test of the program starts from. A new GUI test derives from it,
// calls openLoggedIn() (or open()) and drives the window.

#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "DialogDriver.h"

struct MainWindowFixture  : public ::testing::Test
{
    inline static const juce::String demoUser { "demo@orvelant.test" };
    inline static const juce::String demoPassword { "Velvet-Heron-42" };
    inline static const juce::String windowTitle { "Orvelant Desktop (2.6.037)" };

    juce::File programFolder = TestEnvironment::makeTempFolder ("program");
    juce::File resources = programFolder.getChildFile ("Resources");
    StoreServer store;
    DialogDriver dialogs;
    std::unique_ptr<OrvelantApplication::MainWindow> window;

    /** Addresses the program asked to open (nothing is opened). */
    juce::StringArray opened;

    void SetUp() override
    {
        auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
        ASSERT_TRUE (builtSkin.copyDirectoryTo (resources.getChildFile ("Skin")));
        ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));
        writeSettings();
    }

    void TearDown() override
    {
        window.reset();
        store.stop();
    }

    /** The settings file: the store's address, the log on (or off), and any further elements. */
    void writeSettings (const juce::String& extraElements = {}, bool logFile = true)
    {
        resources.getChildFile ("orvelant.settings")
            .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>"
                              + juce::String (logFile ? "1" : "0") + "</LOGFILE>"
                              + extraElements + "</SETTINGS></ORVELANT>");
    }

    /** Stores a login (the demo user's by default), as a user who logged in before and asked to
        stay logged in: through the controller, which ciphers the password as the file keeps it.
        Writes the default settings first when there are none; more changes what else is kept. */
    void rememberLogin (const juce::String& user = demoUser, const juce::String& password = demoPassword,
                        const std::function<void (SettingsBlock&)>& more = {})
    {
        if (! resources.getChildFile ("orvelant.settings").existsAsFile())
            writeSettings();

        OrvelantApplication::MainWindow w (windowTitle, WinePaths::toWindows (programFolder), false);
        auto& s = w.getContent().getController().settings;
        s.userName = user;
        s.password = password;
        s.status = true;

        if (more)
            more (s);
    }

    void open (bool runStartUp)
    {
        window = std::make_unique<OrvelantApplication::MainWindow> (windowTitle, WinePaths::toWindows (programFolder), runStartUp);
        window->onQuit = [] {};
        controller().addressOpener = [this] (const juce::String& a) { opened.add (a); };
    }

    /** Opens the window and lets the start-up sequence log in and show the home view. */
    void openLoggedIn()
    {
        rememberLogin();
        open (true);
        ASSERT_TRUE (idle());
        ASSERT_EQ (dialogs.loginDialogs(), 0);
    }

    MainContentComponent& content()     { return window->getContent(); }
    Orvelant& controller()              { return content().getController(); }
    juce::String logText()              { return controller().getLogFile().getFile().loadFileAsString(); }

    /** Waits until the start-up and every posted refresh have run. */
    bool idle()
    {
        auto ok = dispatchUntil ([this] { return ! controller().startUpFlag && ! controller().busyFlag
                                                 && content().getButton (MainContentComponent::updatesTab).isEnabled(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
        return ok && dispatchUntil ([this] { return ! controller().busyFlag; });
    }

    void clickTab (int tab)
    {
        DialogDriver::click (content().getButton (tab));
        idle();
    }

    /** Pictures to look at, kept beside the test program in "screenshots". */
    static juce::File screenshotFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("screenshots").getChildFile (name);
    }

    /** Saves a picture of the window (or of a dialog) once it has drawn. */
    void saveScreenshot (const juce::String& name, juce::Component* component = nullptr)
    {
        dispatchUntil ([] { return false; }, 100);
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (component != nullptr ? *component : *window, screenshotFile (name)));
    }
};

/** The strips of a view that are of a type, in their order. */
template <typename StripType>
juce::Array<StripType*> stripsOf (Orvelant& controller, int view)
{
    juce::Array<StripType*> result;

    for (auto* strip : *controller.getStrips (view))
        if (auto* s = dynamic_cast<StripType*> (strip))
            result.add (s);

    return result;
}
