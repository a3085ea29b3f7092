#include "CliJobStarter.h"
#include "CliHost.h"
#include "CliTerminal.h"
#include "install/JobThread.h"

CliJobStarter::CliJobStarter (CliHost& h)
    : JobStarter (h, JobThread::purchasedStrip), cliHost (h)
{
}

CliJobStarter::~CliJobStarter() = default;

void CliJobStarter::prepareForJob() noexcept
{
    finished = false;
    CliTerminal::holdInterrupts (true);
}

void CliJobStarter::waitForJob()
{
    // A job with the option analysis has ended inside its start already; a direct one runs on
    // its thread, and its end is posted.
    while (! finished && getJobState() == running)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // What the job posted last (its last progress and log lines) arrives before the report.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    finished = true;
    CliTerminal::holdInterrupts (false);
}

void CliJobStarter::progressEventReceived (const ProgressEvent& event)
{
    auto& terminal = cliHost.getTerminal();
    auto name = juce::File::createFileWithoutCheckingPath (event.filename.replaceCharacter ('\\', '/')).getFileName();

    if (event.phase == 1 || event.phase == 2)
        terminal.showProgress (name, event.size, event.totalSize, event.elapsed / 1000.0);
    else if (event.phase >= 3)
        terminal.endProgress();
}

void CliJobStarter::jobFinished (JobType)
{
    cliHost.getTerminal().endProgress();
    finished = true;
}
