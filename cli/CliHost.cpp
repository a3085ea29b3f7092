#include "CliHost.h"
#include "CliTerminal.h"
#include "install/JobMessage.h"
#include "install/JobStarter.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "settings/AppFolders.h"
#include "settings/SettingsFile.h"

#include <cstdlib>

CliHost::CliHost (CliTerminal& t)
    : terminal (t)
{
    jobLines.addActionListener (this);
}

CliHost::~CliHost()
{
    stopTimer();

    // No worker may outlive the host it reports to: every job is stopped and joined first.
    for (auto* starter : juce::Array<JobStarter*> (starters))
        starter->abort();

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    bool allEnded = true;

    for (auto* starter : juce::Array<JobStarter*> (starters))
        allEnded = starter->finishAborted (deadline) && allEnded;

    if (! allEnded)
    {
        // A step that can't be cut short still runs: the program ends as if killed, which the
        // job journal undoes at the next start of either program.
        log ("A job did not end within 5 seconds of the program's end - the program ends without it");
        std::_Exit (1);
    }

    ending = true;
    starters.clear();
    jobQueue.clear();
    jobLines.removeActionListener (this);
    serverChoice.reset();
    session.reset();
}

juce::String CliHost::prepare (const juce::String& programFolder, const juce::String& serverAddress)
{
    session = std::make_unique<Session> (&settings, logFile.getCallback());
    scanner = std::make_unique<Scanner> (&settings, logFile.getCallback());

    AppFolders::prepareFolders (settings, programFolder);
    session->setThumbnailsFolder (settings.thumbnailsFolder);
    settings.url = settings.defaultServerAddress;

    const auto file = WinePaths::toHost (settings.settingsFile);

    if (file.existsAsFile() && ! SettingsFile::load (settings, file, [this] { logFile.openLog(); }))
        return "the settings file " + file.getFullPathName() + " can't be read; start Orvelant Desktop once to reset it";

    serverList.loadServerList (settings.serversFile);
    serverChoice = std::make_unique<ServerChoice> (settings, serverList);
    session->setServerAddress (serverAddress.isNotEmpty() ? serverAddress : serverChoice->getEffectiveAddress());

    scanner->setScanMask (settings.searchMask);
    scanner->addStartupSearchPaths();
    AppFolders::checkStageArea (settings, [this] (const juce::String& warning) { showMessage (warning); });

    // As at the window's start: a job that never ended is undone, unless another program is
    // running one in the stage area now.
    if (auto restored = session->recoverInterruptedJob(); restored.isNotEmpty())
        terminal.printError (restored);

    if (settings.chunkDescriptor.isEmpty())
        WinePaths::toHost (settings.cacheFile).deleteFile();

    CliTerminal::installInterruptHandler();
    startTimer (50);
    return {};
}

bool CliHost::saveSettings()
{
    if (scanner != nullptr)
        settings.pluginPaths = scanner->getUserDefinedPaths();

    return SettingsFile::save (settings, WinePaths::toHost (settings.settingsFile), logFile.getCallback());
}

//==============================================================================
void CliHost::log (const juce::String& message)
{
    logFile.log (message);
}

void CliHost::postJobLog (const juce::String& line)
{
    jobLines.sendActionMessage (line);
}

void CliHost::actionListenerCallback (const juce::String& line)
{
    log (line);

    // A job's "Status: " lines say what a long step is doing.
    if (line.startsWith ("Status: "))
        showStatus (line.substring (8));
}

void CliHost::showStatus (const juce::String& text)
{
    if (text.isEmpty() || text == shownStatus)
        return;

    shownStatus = text;

    terminal.printError (text);
}

void CliHost::hideStatus()
{
    shownStatus.clear();
    terminal.endProgress();
}

void CliHost::showMessage (const juce::String& text)
{
    log ("Message: " + text);
    messages.add (text.trim());

    terminal.printError ("orvelant-cli: " + text.trim());
}

void CliHost::jobCompleted (JobStarter&, int)
{
    // Placed plug-in binaries a host may not load: said, without failing the job.
    auto problems = installCheckProblems;
    installCheckProblems.clear();

    for (auto& problem : problems)
    {
        log ("Installed file check: " + problem);
        terminal.printError ("orvelant-cli: installed, but a host may not load it: " + problem);
    }
}

int CliHost::answerJobMessage (const juce::String& text)
{
    auto message = JobMessage::fromText (text);
    const auto question = message.lines.joinIntoString ("\n").trim();
    const auto canRetry = (message.buttons & (JobMessage::retry | JobMessage::timedRetry)) != 0;

    // A notice with OK only is shown and goes on.
    if (! canRetry)
    {
        showMessage (question);
        return JobMessage::ok;
    }

    bool yes = false;

    if (answers == Answers::ask && terminal.isInputTerminal())
    {
        terminal.printError (question);
        yes = terminal.askYesNo ("Retry?");
    }
    else
    {
        // Nobody to ask: no, unless --yes said otherwise.
        yes = answers == Answers::yes;

        terminal.printError (question + "\nRetry? " + (yes ? "yes (--yes)" : answers == Answers::no ? "no (--no)" : "no (no terminal to ask)"));
    }

    log ("Question answered " + juce::String (yes ? "yes" : "no") + ": " + question);
    questions.set (question, yes ? "yes" : "no");
    return yes ? (message.buttons & JobMessage::retry ? JobMessage::retry : JobMessage::timedRetry) : JobMessage::cancel;
}

void CliHost::jobEnded (JobStarter& starter, bool)
{
    jobQueue.removeStrip (starter);
}

void CliHost::timerCallback()
{
    if (! CliTerminal::isInterrupted() || interrupted)
        return;

    // Ctrl-C: every running job stops as with the window's Stop.
    interrupted = true;
    terminal.printError ("Stopping...");

    if (onInterrupt != nullptr)
        onInterrupt();

    for (auto* starter : juce::Array<JobStarter*> (starters))
        starter->stop();
}
