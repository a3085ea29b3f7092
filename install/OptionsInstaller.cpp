/*
 * Runs queued install and update jobs one after another from the message thread, giving each its
 * own worker thread and waiting for it in waitFor. processQueue turns each JSON key into a call to
 * runInstallJob or runUpdateJob, which create the thread, wait, and then apply its settings,
 * result and cache changes in that order. Because waiting keeps dispatching messages, stop() or
 * even the destructor can run in the middle of a job. Code that follows a wait or a message box
 * therefore checks a SafePointer before touching a member again.
 */
#include "OptionsInstaller.h"
#include "InstallProductThread.h"
#include "InstallUpdateThread.h"
#include "JobStarter.h"
#include "JobHost.h"
#include "scanner/Scanner.h"
#include "server/StatusTable.h"

OptionsInstaller::OptionsInstaller (JobHost& c, JobStarter& s)
    : host (c), starter (s)
{
    setName ("OptionsInstaller");
}

OptionsInstaller::~OptionsInstaller()
{
    // A run may still be waiting further up the call stack; its SafePointer turns null once the
    // component is destroyed, and that makes it return without using these threads.
    installThread.reset();
    updateThread.reset();
}

void OptionsInstaller::showQueue()
{
    host.postJobLog ("\nInstallation queue:");

    for (int i = 0; i < host.installQueue.size(); ++i)
        host.postJobLog (juce::String (i + 1) + ". " + host.installQueue[i]);

    host.postJobLog ("\n");
}

juce::String OptionsInstaller::processQueue()
{
    juce::Component::SafePointer<OptionsInstaller> self (this);
    statusWord = "finished";
    jobsRun = 0;
    juce::String error;

    // A copy: the jobs below never change the queue, but nothing here relies on that.
    auto keys = host.installQueue;

    // Keys run in queue order. A key that does not parse ends the loop, while the closing steps
    // below still run for the jobs already done.
    for (int index = 0; index < keys.size(); ++index)
    {
        auto& key = keys.getReference (index);
        juce::var job;
        auto parsed = juce::JSON::parse (key, job);

        if (parsed.failed())
        {
            error = parsed.getErrorMessage();
            break;
        }

        // Only a real JSON boolean true counts: a missing property, the number 1 or the text
        // "true" leaves the key skipped.
        if (! (job.getProperty ("active", false).isBool() && (bool) job.getProperty ("active", false)))
            continue;

        host.showStatus ("Installing");
        auto type = job.getProperty ("type", {}).toString();

        if (type == "install")
        {
            jobType = installJob;
            // The masks are read as text first, so a number and a quoted number both work, and a
            // missing one becomes 0.
            runInstallJob (job.getProperty ("itemid", {}).toString(),
                           job.getProperty ("grantmasknum", {}).toString().getIntValue(),
                           job.getProperty ("targetmasknum", {}).toString().getIntValue(),
                           job.getProperty ("masterid", {}).toString());
        }
        else if (type == "update")
        {
            jobType = updateJob;
            auto historyPath = job.getProperty ("orvfile", {}).toString();

            // From the second key on, the status shows the bare file name: "a/b/Item.orv" gives
            // "Installing Item".
            if (index > 0)
                host.showStatus ("Installing " + historyPath.fromLastOccurrenceOf ("/", false, false)
                                                                  .upToLastOccurrenceOf (".", false, false));

            runUpdateJob (job.getProperty ("releaseid", {}).toString(), historyPath);
        }

        if (self == nullptr)
            return {};     // its starter went with the view; the starter's end cleaned up

        // This must follow the self check, as both operands read members. It comes after the job
        // has returned, so a stopped job has still had its results applied.
        if (stopRequested || host.isClosing())
        {
            statusWord = "stopped";
            break;
        }
    }

    // Also after a bad key: the job is over either way.
    host.hideStatus();
    host.busyFlag = false;
    host.postUpdateStripsRefresh();

    host.postJobLog ("\n*********************");
    host.postJobLog (juce::String (jobType == updateJob ? "Update" : "Installation") + " " + statusWord);
    host.postJobLog ("*********************");
    return error;
}

bool OptionsInstaller::waitFor (juce::Thread& thread, const std::function<bool()>& ownerAlive)
{
    for (;;)
    {
        // Asked before every use of the thread, because the reference dangles once the owner has
        // been destroyed.
        if (! ownerAlive())
            return false;

        if (! thread.isThreadRunning())
            return true;

        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (2))
        {
            // The slice just dispatched may have deleted the owner, so ask again before touching
            // the thread.
            if (! ownerAlive())
                return false;

            // A thread of another type gets no stop request and is simply waited for.
            if (auto* job = dynamic_cast<JobThread*> (&thread))
                job->requestStop();

            thread.waitForThreadToExit (20);
        }
    }
}

void OptionsInstaller::runInstallJob (const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                                      const juce::String& masterId)
{
    juce::ignoreUnused (masterId);
    juce::Component::SafePointer<OptionsInstaller> self (this);
    host.pendingCacheChanges.clear();

    starter.setJobProgress (0.0);
    host.batchIndex = 0;
    installThread = std::make_unique<InstallProductThread> (host, itemId, grantMaskNum, targetMaskNum,
                                                            starter.getJobChannel(), starter.getListenerKind());
    ++jobsRun;

    // The lambda holds its own copy of the SafePointer, so it can still be called after this
    // object has gone.
    if (! waitFor (*installThread, [self] { return self != nullptr; }))
        return;

    installThread->applySettingsChanges (host.getJobSettings());
    installThread->applyResult();
    installThread.reset();
    host.applyPendingCacheChanges();

    // Read only after the thread's results have been applied. An error is reported, but the job
    // still goes on to the closing steps.
    if (host.installError.isNotEmpty())
    {
        if (host.installAllFlag)
            host.installAllCancelFlag = true;

        if (! host.isClosing())
            host.showMessage (getStatusDescription (host.installError));

        if (self == nullptr)
            return;
    }

    starter.setJobProgress (100.0);
    host.showStatus ("Checking products");
    host.refreshViews();
}

void OptionsInstaller::runUpdateJob (const juce::String& releaseId, const juce::String& historyPath)
{
    // Leaves before a thread is made, so an update that is already in place does not count in
    // jobsRun.
    if (Session::readHistoryReleaseId (historyPath) == releaseId)
        return;

    juce::Component::SafePointer<OptionsInstaller> self (this);

    // The busy flag stays set until the whole queue has run, so no other job starts in between.
    host.busyFlag = true;
    host.pendingCacheChanges.clear();
    starter.setJobProgress (0.0);
    updateThread = std::make_unique<InstallUpdateThread> (host, releaseId, historyPath,
                                                          starter.getJobChannel(), starter.getListenerKind());
    ++jobsRun;

    if (! waitFor (*updateThread, [self] { return self != nullptr; }))
        return;

    updateThread->applySettingsChanges (host.getJobSettings());
    updateThread->applyResult();
    updateThread.reset();
    host.applyPendingCacheChanges();

    if (host.updateError.isNotEmpty())
    {
        host.updateAllCancelFlag = true;

        if (! host.isClosing())
            host.showMessage (getStatusDescription (host.updateError));

        if (self == nullptr)
            return;
    }

    starter.setJobProgress (100.0);
    host.showStatus ("Checking products");
    host.refreshViews();
}

void OptionsInstaller::stop()
{
    // Usually called from a message dispatched inside waitFor, when the running job's pointer is
    // set. The flag is what keeps processQueue from going on to the next key.
    stopRequested = true;

    if (installThread != nullptr)
        installThread->requestStop();

    if (updateThread != nullptr)
        updateThread->requestStop();
}
