/*
 * Starts, stops and finishes the install, update or uninstall of one strip and brings its outcome
 * back to the host. A direct job is a single thread that a timer polls until finishDirectJob can
 * collect its results; with options on, runWithOptions waits for an analyzer thread and then works
 * through a queue before it returns. Questions and progress from the jobs arrive through
 * jobChannel and are handled on the message thread. The host's busy flag, cache changes and error
 * texts are shared between starters, so they are set up before a thread is made. A strip can be
 * deleted while a box or a wait is open, which is why the long methods hold a weak reference to
 * it.
 */
#include "JobStarter.h"
#include "HistoryFile.h"
#include "InstallProductThread.h"
#include "InstallUpdateThread.h"
#include "JobMessage.h"
#include "JobQueue.h"
#include "OptionDependencyAnalyzerThread.h"
#include "OptionsInstaller.h"
#include "UninstallThread.h"
#include "JobHost.h"
#include "scanner/Scanner.h"
#include "server/StatusTable.h"

JobStarter::JobStarter (JobHost& c, int kind)
    : host (c), listenerKind (kind)
{
    jobChannel.addActionListener (this);
    host.addJobStarter (*this);
}

JobStarter::~JobStarter()
{
    stopTimer();
    jobChannel.removeActionListener (this);

    if (host.isEnding())
    {
        // The host has joined every job already and is going.
        return;
    }

    auto wasRunning = state == running;
    host.removeJobStarter (*this);

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    // Both threads are asked to stop before either is destroyed, so they wind down side by side.
    if (analyzerThread != nullptr)
        analyzerThread->requestStop();

    if (jobThread != nullptr)
        jobThread->requestStop();

    analyzerThread.reset();
    jobThread.reset();

    // A job cut off here never reaches its normal finish, so the host is released here; otherwise
    // the busy flag would keep other strips from starting.
    if (wasRunning)
    {
        host.busyFlag = false;
        host.hideStatus();
    }

    host.jobEnded (*this, wasRunning && isPurchasedInstall());
}

//==============================================================================
void JobStarter::setJobState (JobState newState)
{
    // Only the change into running sets the start time; setting running again keeps the first one.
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
        host.postJobLog (line);
}

juce::String JobStarter::getProductId() const
{
    // An install knows its product from the request, while an update or uninstall has only the
    // history file to read it from.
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
    // One button does everything: a click starts the install, stops a running one, or puts the
    // strip into the queue and takes it out again while another job is busy.
    if (state == running)
    {
        stop();
        return;
    }

    if (host.busyFlag)
    {
        // Only purchased-product strips wait for their turn.
        if (listenerKind != JobThread::purchasedStrip)
            return;

        if (state == queued)
        {
            host.getJobQueue().removeStrip (*this);
            setJobState (idle);
        }
        else
        {
            // Kept for startQueuedInstall, so the install later runs with the choices made at this
            // click.
            pendingRequest = request;
            host.getJobQueue().addStrip (*this);
        }

        return;
    }

    startInstall (request);
}

void JobStarter::startInstall (const InstallRequest& request)
{
    // From startQueuedInstall the request is pendingRequest itself, so nothing may clear that
    // member before the thread has been made.
    pendingRequest = request;
    jobType = installJob;
    host.setJobKind (request.itemTypeFlag, request.formatChoice);
    auto targetMask = host.targetMaskForFormat (request.formatChoice);

    if (host.getJobSettings().options)
    {
        host.busyFlag = true;
        setJobState (running);
        host.showStatus ("Analyzing options");
        host.installQueue.clear();
        runWithOptions (installJob, std::make_unique<OptionDependencyAnalyzerThread> (
                                        host, request.itemId, request.grantMaskNum, targetMask,
                                        request.masterId, jobChannel));
        return;
    }

    host.batchIndex = 0;
    // The list is shared and applyPendingCacheChanges does not empty it, so entries of the job
    // before would be applied again.
    host.pendingCacheChanges.clear();
    // This starts the timer before the thread exists. Its callback comes on the message thread, so
    // it can't run and take the null pointer for a finished job until this method has returned.
    startDirect();
    jobThread = std::make_unique<InstallProductThread> (host, request.itemId, request.grantMaskNum,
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

    if (host.busyFlag)
        return;

    historyPath = history;
    jobType = updateJob;

    // The product's own kind, never the last install's.
    auto flag = itemTypeFlag.isNotEmpty() ? itemTypeFlag
                                          : HistoryFile::load (history).getProperty ("itemTypeFlag", {}).toString();
    // setJobKind leaves s4Variant alone unless an S4 product comes with a choice from 9 to 13.
    // Without the reset, an install with choice 13 would hand its variant 8 on to this update.
    host.jobKind = {};
    host.setJobKind (flag, formatChoice);

    if (host.getJobSettings().options)
    {
        host.busyFlag = true;
        setJobState (running);
        host.showStatus ("Analyzing options");
        host.installQueue.clear();
        runWithOptions (updateJob, std::make_unique<OptionDependencyAnalyzerThread> (host, releaseId, history, jobChannel));
        return;
    }

    host.batchIndex = 0;
    host.pendingCacheChanges.clear();
    startDirect();
    jobThread = std::make_unique<InstallUpdateThread> (host, releaseId, history, jobChannel, listenerKind);
}

void JobStarter::uninstallClicked (const juce::String& history)
{
    if (state == running)
    {
        stop();
        return;
    }

    if (host.busyFlag)
        return;

    historyPath = history;
    // An uninstall runs directly whatever the options setting says, so stop() and the timer treat
    // it like any other direct job.
    jobType = uninstallJob;
    host.pendingCacheChanges.clear();

    host.busyFlag = true;
    withOptions = false;
    setJobState (running);
    host.showStatus ("Uninstalling");
    jobThread = std::make_unique<UninstallThread> (host, history, jobChannel);
    startTimer (1000);
}

void JobStarter::startDirect()
{
    host.busyFlag = true;
    withOptions = false;
    setJobState (running);
    host.showStatus ("Installing");
    setJobProgress (0.0);
    startTimer (1000);
}

//==============================================================================
void JobStarter::runWithOptions (JobType type, std::unique_ptr<OptionDependencyAnalyzerThread> analyzer)
{
    juce::WeakReference<JobStarter> self (this);
    withOptions = true;
    analysisStopped = false;
    // stop() looks at optionsInstaller first. One left from an earlier run would take a stop meant
    // for the analysis, and analysisStopped would not be set.
    optionsInstaller.reset();
    analyzerThread = std::move (analyzer);

    // Once the strip is gone no member may be touched; its destructor has already told the host.
    if (! OptionsInstaller::waitFor (*analyzerThread, [self] { return self != nullptr; }))
        return;

    // The analyzer worked on its own copy of the settings, and what it found enters the host's
    // state only here, on the message thread.
    analyzerThread->applySettingsChanges (host.getJobSettings());
    analyzerThread->applyResult();
    optionsInstaller = std::make_unique<OptionsInstaller> (host, *this);

    if (analysisStopped || host.isClosing())
    {
        // Stopped before the queue was known: no job of it runs.
        host.hideStatus();
        host.busyFlag = false;
        sendToController ({ "\n*********************", "Installation stopped", "*********************" });
    }
    else
    {
        optionsInstaller->showQueue();
        auto error = optionsInstaller->processQueue();

        // Messages are handled while the queue runs, so the strip may have been deleted before its
        // result comes back.
        if (self == nullptr)
            return;

        if (error.isNotEmpty())
        {
            host.log ("Installation queue error: " + error);

            // Busy again while the box is up: no posted refresh rebuilds the view under it.
            host.busyFlag = true;
            host.showMessage (error);

            if (self == nullptr)
                return;

            host.busyFlag = false;
        }
    }

    analyzerThread.reset();
    withOptions = false;
    setJobState (idle);
    host.jobCompleted (*this, type);
    host.jobEnded (*this, isPurchasedInstall());
    jobFinished (type);     // last: the view may rebuild its strips
}

void JobStarter::timerCallback()
{
    if (jobThread != nullptr && jobThread->isThreadRunning())
        return;

    // The timer stops first because finishDirectJob may open a box; a tick during it would start
    // finishing the same job a second time.
    stopTimer();
    finishDirectJob();
}

void JobStarter::finishDirectJob()
{
    juce::WeakReference<JobStarter> self (this);
    auto type = jobType;

    if (jobThread != nullptr)
    {
        // The thread's results are collected before it is destroyed, and before the error texts
        // and cache changes below are read.
        jobThread->applySettingsChanges (host.getJobSettings());
        jobThread->applyResult();
    }

    jobThread.reset();
    dismissQuestion();

    // Every job tells the product cache what it changed on disk, stopped or not.
    host.applyPendingCacheChanges();

    auto& error = type == installJob ? host.installError
                : type == updateJob  ? host.updateError
                                     : host.uninstallError;

    // A failed install raises the cancel flag only while an install of all is under way; a failed
    // update raises its own flag in any case.
    if (type == installJob && error.isNotEmpty() && host.installAllFlag)
        host.installAllCancelFlag = true;

    if (type == updateJob && error.isNotEmpty())
        host.updateAllCancelFlag = true;

    if (error.isNotEmpty() && ! host.isClosing())
    {
        // Still busy: refreshes posted meanwhile are dropped, so this strip stays.
        host.showMessage (getStatusDescription (error));

        if (self == nullptr)
            return;
    }

    setJobProgress (100.0);
    // The flag has to fall before jobEnded, which may start the next queued install. That one sets
    // the flag again, and clearing it afterwards would make the host look idle while a job runs.
    host.busyFlag = false;
    host.hideStatus();
    setJobState (idle);

    if (type == updateJob)
    {
        sendToController ({ "\n*********************\n", "Installation finished\n", "*********************\n" });
        host.postUpdateStripsRefresh();
    }
    else if (type == uninstallJob)
    {
        sendToController ({ "\n*********************\n", "Uninstallation finished\n", "*********************\n" });
        host.refreshViews();
    }

    host.jobCompleted (*this, type);
    host.jobEnded (*this, type == installJob && listenerKind == JobThread::purchasedStrip);
    jobFinished (type);     // last: the view may rebuild its strips
}

void JobStarter::startQueuedInstall()
{
    if (state != queued)
        return;

    // The strip leaves the queue before it starts, so it is not first in line again when this very
    // job ends.
    host.getJobQueue().removeStrip (*this);
    setJobState (idle);
    startInstall (pendingRequest);
}

void JobStarter::cancelPendingInstall()
{
    if (state != queued)
        return;

    host.getJobQueue().removeStrip (*this);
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
            // No installer exists during the analysis, so the stop is remembered here;
            // runWithOptions reads it after its wait and then runs nothing.
            analysisStopped = true;
            analyzerThread->requestStop();
        }

        host.updateAllCancelFlag = true;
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

    // The question closes after the stop request, so the job knows it is stopping before the
    // closed box yields an answer.
    dismissQuestion();
}

// Only asks and returns, while finishAborted does the waiting, so every starter's job can be told
// to stop before the first one is waited for. Unlike stop() it also drops a queued install,
// reaches whichever threads exist without looking at withOptions, and sends no banners.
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
    // From here on the results are collected below, so the timer must not start the normal finish
    // with its boxes and its call to jobEnded.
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

        // The deadline is a value of the millisecond counter shared by both threads, not a
        // duration: at 9400 with a deadline of 10000 the wait is 600 ms, and past it 0, which only
        // checks. On false the thread object stays, since its thread is still running.
        if (! thread->waitForThreadToExit (deadline > now ? (int) (deadline - now) : 0))
            return false;

        thread->applySettingsChanges (host.getJobSettings());
        thread->applyResult();
    }

    jobThread.reset();
    analyzerThread.reset();

    if (optionsInstaller != nullptr)
        optionsInstaller->stop();

    // The pending changes are the host's, so only a strip whose job was running passes them on.
    if (state == running)
        host.applyPendingCacheChanges();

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
        host.log ("Unknown job message ignored: " + message.substring (0, 200));
}

void JobStarter::answerQuestion (int jobNumber, const juce::String& text)
{
    // A job that has stopped (or ended) meanwhile no longer waits: nobody would get the answer.
    if (! JobThread::isWaitingForAnswer (jobNumber))
    {
        host.log ("Question of a stopped job not shown: " + text);
        return;
    }

    juce::WeakReference<JobStarter> self (this);
    // Set before the box opens, because stop() can be called while it is up and dismissQuestion
    // needs to know that there is something to close.
    openQuestion = jobNumber;
    auto answer = host.answerJobMessage (text);

    if (self != nullptr)
        openQuestion = 0;

    if (! JobThread::answerQuestion (jobNumber, answer))
        host.log ("Answer not delivered - the job has stopped");
}

void JobStarter::dismissQuestion()
{
    if (openQuestion == 0)
        return;

    // Zeroed before the host closes the box, so another call in the meantime finds nothing left to
    // close.
    openQuestion = 0;

    host.dismissJobQuestion();
}

void JobStarter::handleProgressEvent (const juce::String& text)
{
    ProgressEvent event;

    if (! ProgressEvent::parse (text, event))
    {
        host.log ("Malformed progress event ignored: " + text.substring (0, 200));
        return;
    }

    switch (event.phase)
    {
        case 0:
            host.log ("Download started - file " + event.filename + " ...\n");
            break;

        case 1:
        case 2:
            // Sets the value without setJobProgress, so jobProgressChanged is not called; the view
            // learns of it from progressEventReceived at the end.
            progress = event.getPercent();
            // an updates strip's line ends with a blank and a line break
            host.log (listenerKind == JobThread::updatesStrip ? event.getSizeText() + " \n" : event.getSizeText());

            // the status line shows the speed and the time left while they are known
            host.showTransferRate (event.phase == 1 ? event.getRateText() : juce::String());
            break;

        case 3:
            host.log ("Installation stopped\n");
            host.showTransferRate ({});
            break;

        case 4:
            host.log ("Download error - installation stopped\n");
            host.showTransferRate ({});
            break;

        // An unknown phase returns here, so progressEventReceived sees phases 0 to 4 only.
        default:
            return;
    }

    progressEventReceived (event);
}
