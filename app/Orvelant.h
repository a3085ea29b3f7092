#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "settings/SettingsBlock.h"
#include "settings/LogFile.h"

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
    int getHeaderHeight() const noexcept     { return headerImage.getHeight(); }

    /** Threads to stop before the program quits while it is busy; they register themselves. */
    void addStoppableThread (juce::Thread* thread);
    void removeStoppableThread (juce::Thread* thread);
    void stopRequestThreads();

    LogFile& getLogFile() noexcept           { return logFile; }

    //==============================================================================
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;

private:
    void construct (const juce::String& programFolder);
    void loadSkinImages();

    LogFile logFile { settings.logFile };
    juce::Image headerImage;
    juce::Array<juce::Thread*> stoppableThreads;
    juce::CriticalSection threadLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Orvelant)
};
