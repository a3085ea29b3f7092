#pragma once

#include <juce_events/juce_events.h>
#include "ProgressEvent.h"

class JobHost;
class JobThread;
class OptionDependencyAnalyzerThread;
class OptionsInstaller;

/**
    The side of a job that the user clicked: a purchased-product strip, an updates strip or the
    product-info action box. The views derive from it and show what it reports; it starts,
    queues and stops the jobs, receives the job's progress events and questions on its job
    channel, answers the questions through its host and ends the job.

    With the setting OPTIONS on, an install or update first works out its installation queue
    on an analyzer thread and then runs it through an OptionsInstaller while the message loop
    keeps running; with OPTIONS off the job's thread runs alone and is polled every second.

    Everything here runs on the message thread. A stop never waits for the worker: it asks the
    job to end and closes the job's open question, and the job ends by the usual path. Each
    question carries the number of the job that asked, and its answer goes to that job only; a
    question whose job has stopped meanwhile is not shown. A starter may be deleted while its
    job runs (the job is then stopped and joined); nothing here touches the starter after a
    modal box or after jobFinished, which comes last.
*/
class JobStarter  : private juce::ActionListener,
                    private juce::Timer
{
public:
    /** @param listenerKind  0 purchased-product strip, 1 updates strip, 2 product-info action box */
    JobStarter (JobHost& host, int listenerKind);

    /** Stops a running job (joining its threads) and leaves the job queue. */
    ~JobStarter() override;

    enum JobState
    {
        idle    = 0,
        queued  = 1,
        running = 2
    };

    enum JobType
    {
        noJob           = -1,
        installJob      = 0,
        updateJob       = 1,
        uninstallJob    = 2
    };

    /** What an install needs from the catalogue record and the format choice. */
    struct InstallRequest
    {
        juce::String itemId;
        int grantMaskNum = 0;
        int formatChoice = 2;
        juce::String masterId;          /**< the record's releaseMasterId */
        juce::String itemTypeFlag;
    };

    //==============================================================================
    /** The install button: starts the install when nothing runs; while another job runs a
        purchased-product strip is queued (or taken out of the queue when it was queued);
        stops this starter's own running job. */
    void installClicked (const InstallRequest& request);

    /** An updates strip's action with a release: the update (or downgrade) of the product whose
        history file is given; stops this starter's own running job. The job-kind flags come from
        the item type flag given, or from the history file's "itemTypeFlag" when none is given;
        the S4 variant from the format choice (9 to 13; any other gives variant 0). */
    void updateClicked (const juce::String& releaseId, const juce::String& historyPath,
                        const juce::String& itemTypeFlag = {}, int formatChoice = 0);

    /** An updates strip's action with "Uninstall". */
    void uninstallClicked (const juce::String& historyPath);

    /** Stops this starter's running job, an external installer it waits for included. */
    void stop();

    /** Stops whatever this starter runs, external installers included, without asking and
        without showing anything (the window is closing). Returns at once. */
    void abort();

    /** Ends an aborted job: waits for its threads, at most until the deadline (a value of
        Time::getMillisecondCounter()), and hands the job's settings changes and result back.
        Nothing is shown and no queued strip starts.

        Returns false when a thread was still running at the deadline: it is left alone then
        (still owned here, never deleted while it runs), and the caller must not delete this
        starter or the host while it runs; the program's end ends the process instead. */
    bool finishAborted (juce::uint32 deadline);

    /** Starts the install this strip was queued with, as if it had been clicked now. */
    void startQueuedInstall();

    /** Drops a pending install: the strip leaves the job queue and becomes idle. */
    void cancelPendingInstall();

    //==============================================================================
    JobState getJobState() const noexcept                   { return state; }
    int getJobType() const noexcept                         { return jobType; }
    int getListenerKind() const noexcept                    { return listenerKind; }

    /** Where the job's Session sends this starter's questions and progress events. */
    juce::ActionBroadcaster& getJobChannel() noexcept       { return jobChannel; }

    /** The direct job's thread while it runs, else nullptr. */
    JobThread* getJobThread() const noexcept                { return jobThread.get(); }

    OptionsInstaller* getOptionsInstaller() const noexcept  { return optionsInstaller.get(); }

    /** The install this strip was queued with. */
    const InstallRequest& getPendingRequest() const noexcept    { return pendingRequest; }

    /** Sets the state and tells the view (the job queue marks strips queued). */
    void setJobState (JobState newState);

    /** When the running (or last) job started, as Time::getMillisecondCounter() gave it. */
    juce::uint32 getStartTime() const noexcept              { return startTime; }

    /** The item id of the job's product: the install's, or the one its history file names. */
    juce::String getProductId() const;

    /** The job's progress as the flows set it (0 at the start, 100 at the end) and as download
        events report it; the view shows it. */
    void setJobProgress (double percent);
    double getJobProgress() const noexcept                  { return progress; }

protected:
    /** The view shows the state: stop image while running, waiting image while queued. */
    virtual void jobStateChanged (JobState)                 {}

    /** The view shows the job's progress in percent. */
    virtual void jobProgressChanged (double)                {}

    /** A download event, after it was logged: the view updates its bar and status text. */
    virtual void progressEventReceived (const ProgressEvent&) {}

    /** A job has ended (error shown, threads deleted); the view refreshes its strips. */
    virtual void jobFinished (JobType)                      {}

    JobHost& host;

private:
    friend class OptionsInstaller;

    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void handleProgressEvent (const juce::String& text);

    /** The status bar's text before a download showed its speed there; put back at its end. */
    void answerQuestion (int jobNumber, const juce::String& text);
    void dismissQuestion();

    void startInstall (const InstallRequest& request);
    void startDirect();
    void runWithOptions (JobType type, std::unique_ptr<OptionDependencyAnalyzerThread> analyzer);
    void finishDirectJob();
    void sendToController (const juce::StringArray& lines);
    bool isPurchasedInstall() const noexcept;

    const int listenerKind;
    juce::ActionBroadcaster jobChannel;
    std::unique_ptr<JobThread> jobThread;
    std::unique_ptr<OptionsInstaller> optionsInstaller;
    std::unique_ptr<OptionDependencyAnalyzerThread> analyzerThread;
    bool analysisStopped = false;
    InstallRequest pendingRequest;
    juce::String historyPath;
    JobState state = idle;
    JobType jobType = noJob;
    bool withOptions = false;
    double progress = 0.0;
    juce::uint32 startTime = 0;
    int openQuestion = 0;       /**< the number of the job whose question is on screen, 0 when none */

    JUCE_DECLARE_WEAK_REFERENCEABLE (JobStarter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobStarter)
};
