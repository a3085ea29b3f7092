#include "Orvelant.h"
#include "settings/AppFolders.h"
#include "settings/SettingsFile.h"
#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"

Orvelant::Orvelant()                                   { construct (KnownFolders::getProgramFolder()); }
Orvelant::Orvelant (const juce::String& programFolder) { construct (programFolder); }

void Orvelant::construct (const juce::String& programFolder)
{
    startTimer (100);
    addActionListener (this);

    AppFolders::prepareFolders (settings, programFolder);
    settings.url = settings.defaultServerAddress;

    settingsFileExisted = WinePaths::toHost (settings.settingsFile).existsAsFile();
    loadSettings();

    log ("Volume ID: " + juce::String::formatted ("%u", (unsigned int) SystemInfo::getVolumeNumberOfDriveC()));

    AppFolders::checkStageArea (settings, [this] (const juce::String& warning) { showMessage (warning); });
    loadSkinImages();

    if (! settingsFileExisted)
        saveSettings();
}

Orvelant::~Orvelant()
{
    removeActionListener (this);
    stopTimer();
    saveSettings();
}

//==============================================================================
void Orvelant::log (const juce::String& message)
{
    logFile.log (message);
}

void Orvelant::openLog()
{
    logFile.openLog();
}

void Orvelant::loadSettings()
{
    SettingsFile::load (settings, WinePaths::toHost (settings.settingsFile), [this] { openLog(); });
}

bool Orvelant::saveSettings()
{
    if (mainWindow != nullptr)
        settings.fullScreen = mainWindow->isFullScreen();

    return SettingsFile::save (settings, WinePaths::toHost (settings.settingsFile),
                               LogCallback ([] (void* context, const juce::String& m) { static_cast<Orvelant*> (context)->log (m); }, this));
}

void Orvelant::showMessage (const juce::String& text)
{
    if (messagePresenter)
    {
        messagePresenter (text);
        return;
    }

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::NoIcon, "Orvelant Desktop", text, "OK", this);
}

void Orvelant::loadSkinImages()
{
    headerImage = juce::ImageFileFormat::loadFrom (WinePaths::toHost (settings.skinFolder + "header.png"));
}

//==============================================================================
void Orvelant::addStoppableThread (juce::Thread* thread)
{
    const juce::ScopedLock sl (threadLock);
    stoppableThreads.addIfNotAlreadyThere (thread);
}

void Orvelant::removeStoppableThread (juce::Thread* thread)
{
    const juce::ScopedLock sl (threadLock);
    stoppableThreads.removeFirstMatchingValue (thread);
}

void Orvelant::stopRequestThreads()
{
    juce::Array<juce::Thread*> threads;
    {
        const juce::ScopedLock sl (threadLock);
        threads = stoppableThreads;
    }

    // Asked to exit and waited for without a time limit.
    for (auto* thread : threads)
        thread->stopThread (-1);
}

//==============================================================================
void Orvelant::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith ("MSG:"))
        log (message.substring (4));
}

void Orvelant::timerCallback()
{
    // A self-update leaves the previous program file behind until it is no longer running.
    auto oldProgram = WinePaths::toHost (settings.programFolder + "\\orvelant_old.exe");

    if (oldProgram.existsAsFile())
        oldProgram.deleteFile();
    else
        stopTimer();
}
