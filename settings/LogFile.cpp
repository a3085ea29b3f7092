/*
 * Writes stamped lines to a log file that openLog() creates; until then, and while the flag is
 * off, log() drops its message. The flag is held by reference and must outlive this object.
 * loggerLock guards the logger pointer, which other threads may read while openLog() sets it.
 */
#include "LogFile.h"
#include "platform/KnownFolders.h"
#include "platform/WinePaths.h"

LogFile::LogFile (const bool& enabledFlag) : enabled (enabledFlag) {}

LogFile::~LogFile() = default;

juce::String LogFile::getLogFolder()
{
    return KnownFolders::getApplicationData() + "\\Orvelant";
}

juce::String LogFile::makeStamp (const juce::Time& time)
{
    return juce::String::formatted ("%02d:%02d:%02d.%03d\t", time.getHours(), time.getMinutes(),
                                    time.getSeconds(), time.getMilliseconds());
}

void LogFile::openLog()
{
    if (! enabled)
        return;

    const juce::ScopedLock sl (loggerLock);

    // Later calls keep the first file. A call that failed to make the folder leaves logger null,
    // so the next one tries again.
    if (logger != nullptr)
        return;

    auto folder = WinePaths::toHost (getLogFolder());

    if (folder == juce::File() || ! folder.createDirectory().wasOk())
        return;

    // getNonexistentSibling() picks another name when a second run starts within the same second.
    auto file = folder.getChildFile ("Orvelant_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"))
                      .withFileExtension (".log")
                      .getNonexistentSibling();

    logger = std::make_unique<juce::FileLogger> (file, welcomeText, 0);
}

void LogFile::log (const juce::String& message)
{
    if (! enabled)
        return;

    // The stamp is taken before the wait for the lock, so it shows when log() was called.
    auto line = makeStamp (juce::Time::getCurrentTime()) + message;

    const juce::ScopedLock sl (loggerLock);

    if (logger != nullptr)
        logger->logMessage (line);
}

bool LogFile::isWriting() const
{
    if (! enabled)
        return false;

    const juce::ScopedLock sl (loggerLock);
    return logger != nullptr;
}

bool LogFile::writingCallback (void* context)
{
    return static_cast<const LogFile*> (context)->isWriting();
}

juce::File LogFile::getFile() const
{
    const juce::ScopedLock sl (loggerLock);
    return logger != nullptr ? logger->getLogFile() : juce::File();
}

void LogFile::callback (void* context, const juce::String& message)
{
    static_cast<LogFile*> (context)->log (message);
}
