#include "JobStarter.h"
#include "InstallProductThread.h"
#include "InstallUpdateThread.h"
#include "JobQueue.h"
#include "OptionDependencyAnalyzerThread.h"
#include "OptionsInstaller.h"
#include "UninstallThread.h"
#include "app/Orvelant.h"
#include "scanner/Scanner.h"
#include "server/StatusTable.h"

JobStarter::JobStarter (Orvelant& c, int kind)
    : controller (c), listenerKind (kind)
{
    jobChannel.addActionListener (this);
}

JobStarter::~JobStarter()
{
    stopTimer();
    jobChannel.removeActionListener (this);
    controller.getJobQueue().removeStrip (*this);

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    analyzerThread.reset();
    auto wasRunning = jobThread != nullptr;
    jobThread.reset();

    if (wasRunning)
        controller.busyFlag = false;
}

//==============================================================================
void JobStarter::setJobState (JobState newState)
{
    state = newState;
    jobStateChanged (newState);
}

void JobStarter::setJobProgress (double percent)
{
    progress = percent;
    jobProgressChanged (percent);
}

void JobStarter::sendToController (const juce::StringArray& lines)
{
    for (auto& line : lines)
        controller.sendActionMessage ("MSG:" + line);
}

juce::String JobStarter::getProductId() const
{
    if (jobType == installJob)
        return pendingRequest.itemId;

    return Session::readHistoryItemId (historyPath);
}

//==============================================================================
void JobStarter::installClicked (const InstallRequest& request)
{
    if (state == running)
    {
        stop();
        return;
    }

    if (controller.busyFlag)
    {
        // Only purchased-product strips wait for their turn.
        if (listenerKind != JobThread::purchasedStrip)
            return;

        if (state == queued)
        {
            controller.getJobQueue().removeStrip (*this);
            setJobState (idle);
        }
        else
        {
            pendingRequest = request;
            controller.getJobQueue().addStrip (*this);
        }

        return;
    }

    pendingRequest = request;
    jobType = installJob;
    controller.setJobKind (request.itemTypeFlag, request.formatChoice);
    auto targetMask = controller.targetMaskForFormat (request.formatChoice);

    if (controller.settings.options)
    {
        controller.busyFlag = true;
        setJobState (running);
        controller.showStatus ("Analyzing options");
        controller.installQueue.clear();
        runWithOptions (installJob, std::make_unique<OptionDependencyAnalyzerThread> (
                                        controller, request.itemId, request.grantMaskNum, targetMask, request.masterId));
        return;
    }

    controller.batchIndex = 0;
    startDirect();
    jobThread = std::make_unique<InstallProductThread> (controller, request.itemId, request.grantMaskNum,
                                                        targetMask, jobChannel, listenerKind);
}

void JobStarter::updateClicked (const juce::String& releaseId, const juce::String& history)
{
    if (state == running)
    {
        stop();
        return;
    }

    if (controller.busyFlag)
        return;

    historyPath = history;
    jobType = updateJob;

    if (controller.settings.options)
    {
        controller.busyFlag = true;
        setJobState (running);
        controller.showStatus ("Analyzing options");
        controller.installQueue.clear();
        runWithOptions (updateJob, std::make_unique<OptionDependencyAnalyzerThread> (controller, releaseId, history));
        return;
    }

    controller.batchIndex = 0;
    startDirect();
    jobThread = std::make_unique<InstallUpdateThread> (controller, releaseId, history, jobChannel, listenerKind);
}

void JobStarter::uninstallClicked (const juce::String& history)
{
    if (state == running)
    {
        stop();
        return;
    }

    if (controller.busyFlag)
        return;

    historyPath = history;
    jobType = uninstallJob;
    controller.pendingCacheChanges.clear();

    controller.busyFlag = true;
    withOptions = false;
    setJobState (running);
    controller.showStatus ("Uninstalling");
    jobThread = std::make_unique<UninstallThread> (controller, history, jobChannel);
    startTimer (1000);
}

void JobStarter::startDirect()
{
    controller.busyFlag = true;
    withOptions = false;
    setJobState (running);
    controller.showStatus ("Installing");
    setJobProgress (0.0);
    startTimer (1000);
}

//==============================================================================
void JobStarter::runWithOptions (JobType type, std::unique_ptr<OptionDependencyAnalyzerThread> analyzer)
{
    withOptions = true;
    analysisStopped = false;
    optionsInstaller.reset();
    analyzerThread = std::move (analyzer);

    while (analyzerThread->isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    optionsInstaller = std::make_unique<OptionsInstaller> (controller, *this);

    if (analysisStopped)
    {
        // Stopped before the queue was known: no job of it runs.
        controller.hideStatus();
        controller.busyFlag = false;
        sendToController ({ "\n*********************", "Installation stopped", "*********************" });
    }
    else
    {
        optionsInstaller->showQueue();
        auto error = optionsInstaller->processQueue();

        if (error.isNotEmpty())
        {
            controller.log ("Installation queue error: " + error);
            controller.showMessage (error);
        }
    }

    analyzerThread.reset();
    withOptions = false;
    setJobState (idle);
    jobFinished (type);

    if (type == installJob && listenerKind == JobThread::purchasedStrip)
        continueJobQueue();
}

void JobStarter::timerCallback()
{
    if (jobThread != nullptr && jobThread->isThreadRunning())
        return;

    stopTimer();
    finishDirectJob();
}

void JobStarter::finishDirectJob()
{
    auto type = jobType;

    if (type == installJob)
    {
        if (controller.installError.isNotEmpty())
        {
            if (controller.installAllFlag)
                controller.installAllCancelFlag = true;

            controller.showMessage (getStatusDescription (controller.installError));
        }
    }
    else if (type == updateJob)
    {
        if (controller.updateError.isNotEmpty())
        {
            controller.updateAllCancelFlag = true;
            controller.showMessage (getStatusDescription (controller.updateError));
        }
    }
    else if (controller.uninstallError.isNotEmpty())
    {
        controller.showMessage (getStatusDescription (controller.uninstallError));
    }

    setJobProgress (100.0);
    jobThread.reset();
    controller.busyFlag = false;
    controller.hideStatus();
    setJobState (idle);

    if (type == updateJob)
    {
        sendToController ({ "\n*********************\n", "Installation finished\n", "*********************\n" });
        controller.sendActionMessage ("refresh_update_strips");
    }
    else if (type == uninstallJob)
    {
        controller.getScanner().updateCache (controller.pendingCacheChanges);
        sendToController ({ "\n*********************\n", "Uninstallation finished\n", "*********************\n" });
        controller.refreshViews();
    }

    jobFinished (type);

    if (type == installJob && listenerKind == JobThread::purchasedStrip)
        continueJobQueue();
}

void JobStarter::continueJobQueue()
{
    auto& queue = controller.getJobQueue();
    queue.removeStrip (*this);

    if (auto* next = queue.getFirstStrip())
    {
        if (controller.installAllCancelFlag)
            controller.stopInstallAll();
        else
            next->startQueuedInstall();

        return;
    }

    controller.installAllFlag = false;
    controller.installAllCancelFlag = false;
}

void JobStarter::startQueuedInstall()
{
    if (state != queued)
        return;

    setJobState (idle);
    installClicked (pendingRequest);
}

void JobStarter::cancelPendingInstall()
{
    if (state != queued)
        return;

    controller.getJobQueue().removeStrip (*this);
    setJobState (idle);
}

//==============================================================================
void JobStarter::stop()
{
    if (state != running)
        return;

    if (getProductId().startsWithIgnoreCase ("INSTALLER-"))
    {
        controller.showMessage ("Close external installer first!");
        return;
    }

    if (withOptions)
    {
        if (optionsInstaller != nullptr)
        {
            optionsInstaller->stop();
        }
        else if (analyzerThread != nullptr)
        {
            analysisStopped = true;
            analyzerThread->stopThread (-1);
        }

        controller.updateAllCancelFlag = true;
        return;
    }

    if (jobType == installJob)
        sendToController ({ "\n*********************\n", "Stopping installation\n", "*********************\n" });
    else if (jobType == updateJob)
        sendToController ({ "\n****************************\n", "Update installation stopped\n", "****************************\n" });
    else
        sendToController ({ "\n****************************\n", "Stopping uninstallation\n", "****************************\n" });

    if (jobThread != nullptr)
        jobThread->stopThread (-1);
}

//==============================================================================
void JobStarter::actionListenerCallback (const juce::String& message)
{
    if (ProgressEvent::isProgressEvent (message))
    {
        handleProgressEvent (message);
        return;
    }

    // A question: the worker waits until the pressed button is stored.
    auto answer = controller.answerJobMessage (message);

    if (auto* session = controller.currentSession.load())
        session->answerMessage (answer);
}

void JobStarter::handleProgressEvent (const juce::String& text)
{
    ProgressEvent event;

    if (! ProgressEvent::parse (text, event))
        return;

    switch (event.phase)
    {
        case 0:
            controller.log ("Download started - file " + event.filename + " ...\n");
            break;

        case 1:
        case 2:
            progress = event.getPercent();
            // an updates strip's line ends with a blank and a line break
            controller.log (listenerKind == JobThread::updatesStrip ? event.getSizeText() + " \n" : event.getSizeText());
            break;

        case 3:
            controller.log ("Installation stopped\n");
            break;

        case 4:
            controller.log ("Download error - installation stopped\n");
            break;

        default:
            return;
    }

    progressEventReceived (event);
}
