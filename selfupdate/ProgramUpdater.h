#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Session;
class ProgramUpdateFiles;

/**
    The start-up check for a newer version of the program, and its installation.

    For update channel 1 and then 2 it asks the server for the current version; when that is
    newer than the running one it tells the user, downloads and unpacks the new program on a
    ProgramUpdateThread (pumping the message loop meanwhile), writes the update script and runs
    it through the command interpreter (orvelant-cmd), which swaps the program files and starts
    the new program; then this program ends with exit code 1.

    The controller connects its status bar, busy flag and message box through the Callbacks;
    tests answer the questions there and catch the exit.
*/
class ProgramUpdater
{
public:
    /** What the controller lends the check. Unset callbacks do nothing, except exitProcess,
        which ends the process at once when unset. */
    struct Callbacks
    {
        std::function<void (bool busy)> setBusy;
        std::function<void (const juce::String& text)> showStatus;

        /** The modal message box: shows the lines with the buttons of the flags and returns
            the pressed button's flag, 64 for a button pressed with Shift and Ctrl held, or 0
            when the box was closed. */
        std::function<int (const juce::StringArray& lines, int buttonFlags)> showMessageBox;

        /** Asks the application to quit, like closing the main window. */
        std::function<void()> quit;

        /** Repaints the main window at the end of the check. */
        std::function<void()> refresh;

        /** Ends the process with the code, after the script has started the new program. */
        std::function<void (int exitCode)> exitProcess;
    };

    enum class Outcome
    {
        upToDate,         /**< no channel offered a newer version */
        declined,         /**< the user held Shift and Ctrl: no update this time */
        quitRequested,    /**< the user closed the message: the application is asked to quit */
        failed,           /**< an offered update failed and no later channel succeeded */
        restarting        /**< the script ran; exitProcess was called */
    };

    /** @param runningVersion  the running program's version, with or without its dots */
    ProgramUpdater (Session& session, const juce::String& runningVersion, Callbacks callbacks);

    /** Runs the whole check on the message thread. Returns only when the process goes on (or
        when exitProcess returns, in tests). */
    Outcome run();

    /** The failure text of the last update attempt (a status code or a message), empty when none failed. */
    juce::String getLastFailure() const             { return lastFailure; }

    //==============================================================================
    /** The version without its dots: "2.6.037" gives "26037". */
    static juce::String versionDigits (const juce::String& version)   { return version.removeCharacters ("."); }

    /** True when the received digits come after the running ones as text, character by
        character ("26040" after "26037", but "2100" before it). */
    static bool isNewer (const juce::String& receivedDigits, const juce::String& runningDigits);

    static constexpr int buttonOk = 1;
    static constexpr int buttonShiftCtrl = 64;

private:
    Session& session;
    const juce::String runningDigits;
    Callbacks callbacks;
    juce::String lastFailure;

    int showMessage (const juce::String& text);

    /** Downloads and prepares the update on its thread; the outcome text. */
    juce::String installUpdate();

    /** Runs the update script through the interpreter and waits for it; fails when the
        interpreter can't be started or refused the script (nothing was changed then). */
    juce::Result runScript (const ProgramUpdateFiles& files);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramUpdater)
};
