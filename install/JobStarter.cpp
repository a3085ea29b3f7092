#include "JobStarter.h"
#include "HistoryFile.h"
#include "InstallProductThread.h"
#include "InstallUpdateThread.h"
#include "JobMessage.h"
#include "JobQueue.h"
#include "OptionDependencyAnalyzerThread.h"
#include "OptionsInstaller.h"
#include "UninstallThread.h"
#include "app/OrvelantMessageEx.h"
#include "app/Orvelant.h"
#include "scanner/Scanner.h"
#include "server/StatusTable.h"

JobStarter::JobStarter (Orvelant& c, int kind)
    : controller (c), listenerKind (kind)
{
    jobChannel.addActionListener (this);
    controller.addJobStarter (*this);
}

JobStarter::~JobStarter()
{
    stopTimer();
    jobChannel.removeActionListener (this);

    if (controller.isEnding())
    {
        // The controller has joined every job already and is going.
        return;
    }

    auto wasRunning = state == running;
    controller.removeJobStarter (*this);

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    if (analyzerThread != nullptr)
        analyzerThread->requestStop();

    if (jobThread != nullptr)
        jobThread->requestStop();

    analyzerThread.reset();
    jobThread.reset();

    if (wasRunning)
    {
        controller.busyFlag = false;
        controller.hideStatus();
    }

    controller.jobEnded (*this, wasRunning && isPurchasedInstall());
}

//==============================================================================
void JobStarter::setJobState (JobState newState)
{
    if (newState == running && state != running)
        startTime = juce::Time::getMillisecondCounter();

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

bool JobStarter::isPurchasedInstall() const noexcept
{
    return jobType == installJob && listenerKind == JobThread::purchasedStrip;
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

    startInstall (request);
}

void JobStarter::startInstall (const InstallRequest& request)
{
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
                                        controller, request.itemId, request.grantMaskNum, targetMask,
                                        request.masterId, jobChannel));
        return;
    }

    controller.batchIndex = 0;
    controller.pendingCacheChanges.clear();
    startDirect();
    jobThread = std::make_unique<InstallProductThread> (controller, request.itemId, request.grantMaskNum,
                                                        targetMask, jobChannel, listenerKind);
}

void JobStarter::updateClicked (const juce::String& releaseId, const juce::String& history,
                                const juce::String& itemTypeFlag, int formatChoice)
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

    // The product's own kind, never the last install's.
    auto flag = itemTypeFlag.isNotEmpty() ? itemTypeFlag
                                          : HistoryFile::load (history).getProperty ("itemTypeFlag", {}).toString();
    controller.jobKind = {};
    controller.setJobKind (flag, formatChoice);

    if (controller.settings.options)
    {
        controller.busyFlag = true;
        setJobState (running);
        controller.showStatus ("Analyzing options");
        controller.installQueue.clear();
        runWithOptions (updateJob, std::make_unique<OptionDependencyAnalyzerThread> (controller, releaseId, history, jobChannel));
        return;
    }

    controller.batchIndex = 0;
    controller.pendingCacheChanges.clear();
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
    juce::WeakReference<JobStarter> self (this);
    withOptions = true;
    analysisStopped = false;
    optionsInstaller.reset();
    analyzerThread = std::move (analyzer);

    if (! OptionsInstaller::waitFor (*analyzerThread, [self] { return self != nullptr; }))
        return;

    analyzerThread->applySettingsChanges (controller.settings);
    analyzerThread->applyResult();
    optionsInstaller = std::make_unique<OptionsInstaller> (controller, *this);

    if (analysisStopped || controller.isClosing())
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

        if (self == nullptr)
            return;

        if (error.isNotEmpty())
        {
            controller.log ("Installation queue error: " + error);

            // Busy again while the box is up: no posted refresh rebuilds the view under it.
            controller.busyFlag = true;
            controller.showMessage (error);

            if (self == nullptr)
                return;

            controller.busyFlag = false;
        }
    }

    analyzerThread.reset();
    withOptions = false;
    setJobState (idle);
    controller.jobCompleted (*this, type);
    controller.jobEnded (*this, isPurchasedInstall());
    jobFinished (type);     // last: the view may rebuild its strips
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
    juce::WeakReference<JobStarter> self (this);
    auto type = jobType;

    if (jobThread != nullptr)
    {
        jobThread->applySettingsChanges (controller.settings);
        jobThread->applyResult();
    }

    jobThread.reset();
    dismissQuestion();

    // Every job tells the product cache what it changed on disk, stopped or not.
    controller.applyPendingCacheChanges();

    auto& error = type == installJob ? controller.installError
                : type == updateJob  ? controller.updateError
                                     : controller.uninstallError;

    if (type == installJob && error.isNotEmpty() && controller.installAllFlag)
        controller.installAllCancelFlag = true;

    if (type == updateJob && error.isNotEmpty())
        controller.updateAllCancelFlag = true;

    if (error.isNotEmpty() && ! controller.isClosing())
    {
        // Still busy: refreshes posted meanwhile are dropped, so this strip stays.
        controller.showMessage (getStatusDescription (error));

        if (self == nullptr)
            return;
    }

    setJobProgress (100.0);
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
        sendToController ({ "\n*********************\n", "Uninstallation finished\n", "*********************\n" });
        controller.refreshViews();
    }

    controller.jobCompleted (*this, type);
    controller.jobEnded (*this, type == installJob && listenerKind == JobThread::purchasedStrip);
    jobFinished (type);     // last: the view may rebuild its strips
}

void JobStarter::startQueuedInstall()
{
    if (state != queued)
        return;

    controller.getJobQueue().removeStrip (*this);
    setJobState (idle);
    startInstall (pendingRequest);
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

    // An external installer is stopped too: it runs unattended, with no window of its own the
    // user could close, and the job ends it (and Wine's processes of the prefix) at the stop.
    if (withOptions)
    {
        if (optionsInstaller != nullptr)
        {
            optionsInstaller->stop();
        }
        else if (analyzerThread != nullptr)
        {
            analysisStopped = true;
            analyzerThread->requestStop();
        }

        controller.updateAllCancelFlag = true;
        dismissQuestion();
        return;
    }

    if (jobType == installJob)
        sendToController ({ "\n*********************\n", "Stopping installation\n", "*********************\n" });
    else if (jobType == updateJob)
        sendToController ({ "\n****************************\n", "Update installation stopped\n", "****************************\n" });
    else
        sendToController ({ "\n****************************\n", "Stopping uninstallation\n", "****************************\n" });

    if (jobThread != nullptr)
        jobThread->requestStop();

    // The job ends within a second of the stop (its waits and its transfers see it); the strip
    // shows that as soon as it has, not at the next second's poll.
    if (isTimerRunning())
        startTimer (50);

    dismissQuestion();
}

void JobStarter::abort()
{
    if (state == queued)
        cancelPendingInstall();

    if (state != running)
        return;

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    if (analyzerThread != nullptr)
    {
        analysisStopped = true;
        analyzerThread->requestStop();
    }

    if (jobThread != nullptr)
        jobThread->requestStop();

    dismissQuestion();
}

bool JobStarter::finishAborted (juce::uint32 deadline)
{
    stopTimer();

    for (auto* thread : { static_cast<JobThread*> (jobThread.get()), static_cast<JobThread*> (analyzerThread.get()) })
    {
        if (thread == nullptr)
            continue;

        // Asked to stop, a job ends within a second: its transfers, its questions and the
        // installers it waits for all see the stop. Only a step that can't be cut short (one
        // big file being copied) takes longer, and then nobody waits for it.
        thread->requestStop();
        const auto now = juce::Time::getMillisecondCounter();

        if (! thread->waitForThreadToExit (deadline > now ? (int) (deadline - now) : 0))
            return false;

        thread->applySettingsChanges (controller.settings);
        thread->applyResult();
    }

    jobThread.reset();
    analyzerThread.reset();

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    if (state == running)
        controller.applyPendingCacheChanges();

    return true;
}

//==============================================================================
void JobStarter::actionListenerCallback (const juce::String& message)
{
    int jobNumber = 0;
    juce::String text;

    if (JobMessage::unframeQuestion (message, jobNumber, text))
        answerQuestion (jobNumber, text);
    else if (ProgressEvent::isProgressEvent (message))
        handleProgressEvent (message);
    else
        controller.log ("Unknown job message ignored: " + message.substring (0, 200));
}

void JobStarter::answerQuestion (int jobNumber, const juce::String& text)
{
    // A job that has stopped (or ended) meanwhile no longer waits: nobody would get the answer.
    if (! JobThread::isWaitingForAnswer (jobNumber))
    {
        controller.log ("Question of a stopped job not shown: " + text);
        return;
    }

    juce::WeakReference<JobStarter> self (this);
    openQuestion = jobNumber;
    auto answer = controller.answerJobMessage (text);

    if (self != nullptr)
        openQuestion = 0;

    if (! JobThread::answerQuestion (jobNumber, answer))
        controller.log ("Answer not delivered - the job has stopped");
}

void JobStarter::dismissQuestion()
{
    if (openQuestion == 0)
        return;

    openQuestion = 0;

    // The question box is the dialog on top: close it as its close button would (result 0).
    auto* modal = juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal->getNumModalComponents(); ++i)    // 0 is the one on top
    {
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal->getModalComponent (i)))
        {
            if (dynamic_cast<OrvelantMessageEx*> (dialog->getContentComponent()) != nullptr)
            {
                dialog->exitModalState (0);
                return;
            }
        }
    }
}

void JobStarter::handleProgressEvent (const juce::String& text)
{
    ProgressEvent event;

    if (! ProgressEvent::parse (text, event))
    {
        controller.log ("Malformed progress event ignored: " + text.substring (0, 200));
        return;
    }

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
