#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "settings/SettingsBlock.h"
#include "settings/LogFile.h"
#include "settings/ServerList.h"
#include "bmfont/BitmapFont.h"

class Session;
class Scanner;
class ServerChoice;
class ChartServerTask;
class ProductInfoServerTask;

/**
    The main controller. It holds every setting (the settings block), prepares the program's
    folders, reads and writes "orvelant.settings", keeps the log, and lies over the main content
    below the header. Worker threads reach it only through action messages.
*/
class Orvelant : public juce::Component,
                 public juce::ActionListener,
                 public juce::ActionBroadcaster,
                 public juce::Timer
{
public:
    /** Builds the controller: folders, settings defaults, the settings file, the stage area. */
    Orvelant();

    /** For tests: the program folder decides where the resources folder is. */
    explicit Orvelant (const juce::String& programFolder);

    /** Writes the settings file. */
    ~Orvelant() override;

    //==============================================================================
    /** Writes one stamped line to the log file when logging is on. */
    void log (const juce::String& message);

    /** Creates the log file of this run when logging is on and none exists yet. */
    void openLog();

    /** Reads the settings file into the settings block (once, during construction). */
    void loadSettings();

    /** Writes the whole settings block to the settings file. */
    bool saveSettings();

    /** Shows a modal message with one button. */
    void showMessage (const juce::String& text);

    /** When set, messages go here instead of the modal box (tests, headless runs). */
    std::function<void (const juce::String&)> messagePresenter;

    //==============================================================================
    SettingsBlock settings;

    /** Not owned: set by the main content; used for the title and the full-screen state. */
    juce::DocumentWindow* mainWindow = nullptr;

    /** The constrainer installed on the main window. */
    juce::ComponentBoundsConstrainer constrainer;

    bool startUpFlag = false;
    bool busyFlag = false;

    /** True when the settings file existed when the controller was built. */
    bool settingsFileExisted = false;

    /** The height of the skin's header image (0 when it is missing). */
    int getHeaderHeight() const noexcept     { return getSkinImage ("header.png").getHeight(); }

    /** Stops the running request of the Session and of the server tasks, waiting for each. */
    void stopRequestThreads();

    LogFile& getLogFile() noexcept                      { return logFile; }
    Session& getSession() noexcept                      { return *session; }
    Scanner& getScanner() noexcept                      { return *scanner; }
    ServerList& getServerList() noexcept                { return serverList; }
    ServerChoice& getServerChoice() noexcept            { return *serverChoice; }
    ChartServerTask& getChartTask() noexcept            { return *chartTask; }
    ProductInfoServerTask& getProductInfoTask() noexcept { return *productInfoTask; }

    /** A skin image by file name ("header.png"); an empty image when it didn't load. */
    juce::Image getSkinImage (const juce::String& fileName) const;

    /** The bitmap fonts in their loading order; see fontFileNames. */
    juce::BitmapFont& getFont (int index) noexcept     { return fonts[index]; }

    /** True when all five bitmap fonts loaded. */
    bool areFontsLoaded() const noexcept                { return fontsLoaded; }

    /** The version without its dots ("26037"), compared by the update check. */
    juce::String getVersionDigits() const               { return versionDigits; }

    /** The skin's images and fonts, in loading order. */
    static const juce::StringArray skinImageNames;
    static const juce::StringArray fontFileNames;

    //==============================================================================
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;

private:
    void construct (const juce::String& programFolder);
    void loadFonts();
    void loadSkinImages();
    static void logCallback (void* context, const juce::String& message);

    LogFile logFile { settings.logFile };
    std::unique_ptr<Session> session;
    std::unique_ptr<Scanner> scanner;
    ServerList serverList;
    std::unique_ptr<ServerChoice> serverChoice;
    std::unique_ptr<ChartServerTask> chartTask;
    std::unique_ptr<ProductInfoServerTask> productInfoTask;
    juce::BitmapFont fonts[5];
    bool fontsLoaded = false;
    juce::Array<juce::Image> skinImages;
    juce::String versionDigits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Orvelant)
};
