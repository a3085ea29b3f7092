#pragma once

#include <juce_core/juce_core.h>
#include "settings/SettingsBlock.h"

class Session;
class Scanner;
class JobStarter;
class JobQueue;

/**
    What the install, update and uninstall jobs need from the program that runs them: the window's
    controller or the command line. The job layer (JobStarter, JobThread and its kinds,
    OptionsInstaller) reaches its host only through this.

    The host holds the state its jobs share on the message thread: the busy flag, the job-kind
    flags of the job being started, the installation queue, the pending cache changes and the
    results of the last jobs. Worker threads read none of it: a job copies what it needs when its
    thread is made and fills the queue and the cache changes only while the message thread waits
    for it.

    Everything is called on the message thread, except postJobLog, which any thread may call.
*/
class JobHost
{
public:
    JobHost() = default;
    virtual ~JobHost() = default;

    //==============================================================================
    /** The settings the jobs work with (each job on a copy of its own). */
    virtual SettingsBlock& getJobSettings() = 0;

    /** The host's Session: a job takes its server address and thumbnails folder from it. */
    virtual Session& getSession() = 0;

    /** The scanner whose product cache the jobs' changes go to. */
    virtual Scanner& getScanner() = 0;

    /** Writes one line to the host's log. */
    virtual void log (const juce::String& message) = 0;

    /** A job's log line (its progress text, its "Status: " lines, the banners at its end); may
        be called from any thread and must only post the line. */
    virtual void postJobLog (const juce::String& line) = 0;

    /** Tells the user what the running job does now; a non-empty text replaces the shown one. */
    virtual void showStatus (const juce::String& text) = 0;

    /** The job has ended: nothing is shown any more. */
    virtual void hideStatus() = 0;

    /** The speed and time left of a running download ("8.4 MB/s - 1 min left") in place of the
        status text while they are known; empty text puts back the text shown before. */
    virtual void showTransferRate (const juce::String& rate) = 0;

    /** Tells the user of a failure and returns once they have seen it; the starter that called
        may have been deleted meanwhile. */
    virtual void showMessage (const juce::String& text) = 0;

    /** Asks a job's question (JobMessage text: the lines and the buttons); returns the code of
        the chosen button, 0 when none was chosen. */
    virtual int answerJobMessage (const juce::String& text) = 0;

    /** Closes the question answerJobMessage has open, as if none was chosen (the job stopped). */
    virtual void dismissJobQuestion() = 0;

    /** The installed products changed: the host shows them again once the job has ended. */
    virtual void refreshViews() = 0;

    /** An update job has ended: the host rebuilds what shows the installed products' releases. */
    virtual void postUpdateStripsRefresh() = 0;

    /** True once the host is closing: jobs show no boxes and nothing queued starts. */
    virtual bool isClosing() const noexcept = 0;

    /** True once the host has joined every job (starters then leave it alone). */
    virtual bool isEnding() const noexcept = 0;

    //==============================================================================
    /** Every starter registers itself while it exists, so that closing the host reaches every job. */
    virtual void addJobStarter (JobStarter& starter) = 0;
    virtual void removeJobStarter (JobStarter& starter) = 0;

    /** The strips waiting for their turn while a job runs. */
    virtual JobQueue& getJobQueue() noexcept = 0;

    /** A job has ended (or its starter is going): the starter leaves the job queue, and after a
        purchased-product install the next waiting one may start. */
    virtual void jobEnded (JobStarter& starter, bool purchasedInstall) = 0;

    //==============================================================================
    /** The product kind of the job being started, from the catalogue record and format choice. */
    struct JobKind
    {
        bool s3 = false, sorvex = false, s4 = false, a14 = false;
        int s4Variant = 0;
    };

    JobKind jobKind;

    /** Sets the job-kind flags: "3" S3, "N" Sorvex, "4" S4 with the variant of the format choice
        (9 to 13; any other choice keeps the previous variant), "A" with choice 14 A14. */
    void setJobKind (const juce::String& itemTypeFlag, int formatChoice);

    /** The target mask of a format choice, with LEGACYMODE and the Sorvex job-kind flag. */
    int targetMaskForFormat (int formatChoice);
    static int targetMaskForFormat (int formatChoice, bool legacyMode, bool sorvexJob);

    /** Passes the running job's cache changes to the scanner, each only when the disk agrees
        (an added descriptor exists, a removed one is gone), so a stopped job records nothing it
        did not do. */
    void applyPendingCacheChanges();

    /** Told after applyPendingCacheChanges() of the job's changes ("+path" added, "-path"
        removed), for what the host shows of them. */
    virtual void cacheChangesApplied (const juce::StringArray& changes)     { juce::ignoreUnused (changes); }

    /** A job has ended (its starter calls this before jobEnded, with its results applied): what
        follows a job for the host (reporting installCheckProblems, a bridge sync, a notice). */
    virtual void jobCompleted (JobStarter& starter, int jobType)             { juce::ignoreUnused (starter, jobType); }

    /** The problems the check of the placed plug-in binaries found in the running job, until
        the host reports them. */
    juce::StringArray installCheckProblems;

    bool busyFlag = false;
    int batchIndex = 0;
    bool installAllFlag = false, installAllCancelFlag = false;
    bool updateAllCancelFlag = false;

    /** The results of the last install, update and uninstall (empty on success). */
    juce::String installError, updateError, uninstallError;

    /** The installation queue (job keys) and the cache changes of the running job. */
    juce::StringArray installQueue, pendingCacheChanges;

private:
    JUCE_DECLARE_NON_COPYABLE (JobHost)
};
