#pragma once

#include <juce_core/juce_core.h>
#include "LogCallback.h"

/**
    The optional diagnostic log: one file per run in the application-data folder's "Orvelant"
    folder, named "Orvelant_" + the local date and time + ".log". Every line is stamped with the
    local time of day ("09:05:03.007" and a tab). Nothing is written while logging is switched off.

    Safe to call from any thread: the file logger takes its own lock for each line.
*/
class LogFile
{
public:
    /** @param enabledFlag  the LOGFILE setting, read at each call */
    explicit LogFile (const bool& enabledFlag);
    ~LogFile();

    /** Writes a stamped line when logging is on and the file is open; drops it otherwise. */
    void log (const juce::String& message);

    /** Creates the file of this run when logging is on and no file exists yet. */
    void openLog();

    /** True when log() writes: logging is on and the file is open. */
    bool isWriting() const;

    /** The file of this run, or an invalid File before openLog has created one. */
    juce::File getFile() const;

    /** The Windows-form folder that holds the log files. */
    static juce::String getLogFolder();

    /** The stamp of a time of day: "HH:MM:SS.mmm" and a tab. */
    static juce::String makeStamp (const juce::Time& time);

    /** A LogCallback that writes to this object. */
    LogCallback getCallback()   { return { &LogFile::callback, this, &LogFile::writingCallback }; }

    static constexpr const char* welcomeText = "Orvelant Desktop log file (2.6.037)";

private:
    static void callback (void* context, const juce::String& message);
    static bool writingCallback (void* context);

    const bool& enabled;
    std::unique_ptr<juce::FileLogger> logger;
    juce::CriticalSection loggerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogFile)
};
