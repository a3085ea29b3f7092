// What follows a job for the user's desktop: the check of the placed plug-in binaries, the
// bridge sync that shows them to Linux hosts, and the notification of a long job's end.

#include "Orvelant.h"
#include "install/JobStarter.h"
#include "platform/BridgeSync.h"
#include "platform/DesktopNotifier.h"
#include "platform/WinePaths.h"
#include "server/StatusTable.h"

namespace
{
    // Handles what comes after a job: it reports problems with the placed files, syncs plug-in
    // folders to the bridge and notifies the user. jobCompleted() does this for a single job, but
    // during an update-all run it only counts, and updateAllCompleted() then syncs and notifies
    // once for the whole run. bridgeSyncEnded() takes the sync's outcome and clears the status
    // text that startBridgeSync() left standing.
    juce::String jobNoun (int jobType)
    {
        return jobType == JobStarter::updateJob    ? "Update"
             : jobType == JobStarter::uninstallJob ? "Uninstallation"
                                                   : "Installation";
    }
}

//==============================================================================
void Orvelant::jobCompleted (JobStarter& starter, int jobType)
{
    const auto& error = jobType == JobStarter::installJob ? installError
                      : jobType == JobStarter::updateJob  ? updateError
                                                          : uninstallError;
    const bool failed = error.isNotEmpty();
    // Copied because the member is emptied next, before the closing check, so that no later job
    // inherits these problems.
    auto problems = installCheckProblems;
    installCheckProblems.clear();

    if (closingFlag)
        return;

    if (! problems.isEmpty())
    {
        for (auto& problem : problems)
            log ("Installed file check: " + problem);

        // Posted: the starter goes on to its end first, and a modal box can't cut it short.
        auto lines = juce::StringArray (installCheckHeading);
        lines.addArray (problems);
        // The controller may be gone by the time the posted call runs; the safe pointer then reads
        // null.
        juce::Component::SafePointer<Orvelant> self (this);
        juce::MessageManager::callAsync ([self, lines]
        {
            if (self != nullptr && ! self->closingFlag)
                self->showMessage (lines.joinIntoString ("\n"));
        });
    }

    // An update-all run syncs and notifies once, at its end.
    if (updateAllItem > 0)
    {
        ++updateAllJobs;
        // Counts jobs, not problems: a failed job with two file problems adds 1.
        updateAllFailures += failed || ! problems.isEmpty() ? 1 : 0;
        return;
    }

    // Only an uninstallation asks the sync to prune.
    startBridgeSync (jobType == JobStarter::uninstallJob);

    auto product = starter.getProductId();
    // File problems alone leave the summary at "finished"; the body then lists them after the
    // product id.
    auto summary = jobNoun (jobType) + (failed ? " failed" : " finished");
    auto body = product.isNotEmpty() ? product : juce::String();

    if (failed)
        body << (body.isNotEmpty() ? ": " : "") << getStatusDescription (error);
    else if (! problems.isEmpty())
        body << (body.isNotEmpty() ? ": " : "") << problems.joinIntoString ("; ");

    notifyJobEnd (summary, body, starter.getStartTime());
}

void Orvelant::updateAllCompleted (int jobs, int failures, juce::uint32 startTime)
{
    // A run without a completed job stays silent. Three jobs with one failure give "3 products, 1
    // with problems".
    if (jobs <= 0 || closingFlag)
        return;

    startBridgeSync (false);
    notifyJobEnd (failures > 0 ? "Update all failed" : "Update all finished",
                  juce::String (jobs) + (jobs == 1 ? " product" : " products")
                      + (failures > 0 ? ", " + juce::String (failures) + " with problems" : juce::String()),
                  startTime);
}

//==============================================================================
bool Orvelant::isBridgeSyncOn() const
{
    return settings.bridgeSync != 0 && BridgeSync::isToolInstalled();
}

juce::StringArray Orvelant::getBridgeFolders() const
{
    // The bridge loads VST2 and VST3 plug-ins; AAX has no Linux host.
    juce::StringArray folders;

    // Blank settings and folders that don't exist are skipped, and a folder shared by two settings
    // is listed once.
    for (auto* path : { &settings.vst2x64PluginPath, &settings.vst2x86PluginPath,
                        &settings.vst3x64PluginPath, &settings.vst3x86PluginPath })
        if (path->trim().isNotEmpty())
            if (auto folder = WinePaths::toHost (path->trim()); folder != juce::File() && folder.isDirectory())
                folders.addIfNotAlreadyThere (folder.getFullPathName());

    return folders;
}

// Returns true only if a sync was started; its status text then stays up until bridgeSyncEnded().
bool Orvelant::startBridgeSync (bool prune)
{
    if (closingFlag || ! isBridgeSyncOn())
        return false;

    if (! bridgeSync->sync (getBridgeFolders(), prune))
        return false;

    showStatus (BridgeSync::statusText);
    return true;
}

void Orvelant::bridgeSyncEnded (const juce::String& failure)
{
    // Another sync or a running flow may be using the bar, so it is left alone in that case.
    if (! bridgeSync->isSyncing() && ! busyFlag)
        hideStatus();

    if (failure.isEmpty())
    {
        log ("Plug-ins synced for Linux hosts");
        return;
    }

    log ("Plug-ins not synced for Linux hosts: " + failure);

    // The same failure after every job would be a nag: each text is shown once.
    if (failure == lastBridgeFailure || closingFlag)
        return;

    // A success doesn't reset this, so the same text stays unshown until a different failure
    // replaces it.
    lastBridgeFailure = failure;
    showMessage ("The installed plug-ins could not be made available to Linux hosts.\n"
                 "The installation itself is complete.\n\n" + failure);
}

//==============================================================================
int Orvelant::getNotifyAfterMs()
{
    auto text = juce::SystemStats::getEnvironmentVariable ("ORVELANT_NOTIFY_AFTER_MS", {}).trim();

    // At most eight digits, so the value fits an int. "2500" gives 2500, while "10s" or "-5" falls
    // back to 10000.
    if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() < 9)
        return text.getIntValue();

    return 10000;
}

bool Orvelant::isWindowActive() const
{
    return mainWindow != nullptr && mainWindow->isActiveWindow();
}

void Orvelant::notifyJobEnd (const juce::String& summary, const juce::String& body, juce::uint32 startTime)
{
    // Unsigned subtraction survives the counter's wrap: a start at 4294967000 and an end at 704
    // give 1000 ms.
    const auto took = juce::Time::getMillisecondCounter() - startTime;

    // A start time of 0 means there is nothing to measure. A job that took exactly the limit is
    // not announced, nor is one that ends while the window is active.
    if (startTime == 0 || took <= (juce::uint32) getNotifyAfterMs() || isWindowActive())
        return;

    notifier->notify (summary, body);
}
