#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class JobHost;
class JobStarter;
class InstallProductThread;
class InstallUpdateThread;

/**
    Runs the installation queue that the option analysis filled: one install or update job per
    active key, in order, each on its own thread while the message loop keeps running. A
    component that is never shown; each starter owns at most one.
*/
class OptionsInstaller  : public juce::Component
{
public:
    OptionsInstaller (JobHost& host, JobStarter& starter);
    ~OptionsInstaller() override;

    enum JobType
    {
        installJob = 0,
        updateJob  = 1
    };

    /** Logs the queue: "Installation queue:" and one numbered line per key. */
    void showQueue();

    /** Runs every active key. Returns the JSON parser's error for a key that is not JSON (the
        keys after it are not run), else an empty text. */
    juce::String processQueue();

    /** Installs one product and passes the cache changes it collected to the scanner. */
    void runInstallJob (const juce::String& itemId, int grantMaskNum, int targetMaskNum, const juce::String& masterId);

    /** Moves an installed product to the release, unless its history file names it already. */
    void runUpdateJob (const juce::String& releaseId, const juce::String& historyPath);

    /** Stops the current job and the rest of the queue; returns at once (the job's thread ends
        at its next check and is joined by the run that waits for it). */
    void stop();

    /** Keeps the message loop running in 2 ms slices until the thread has ended; returns false
        as soon as ownerAlive says the thread's owner has gone (the thread with it). Once the
        application is quitting the loop no longer dispatches: the job is then stopped and
        waited for in short sleeps instead of spinning. */
    static bool waitFor (juce::Thread& thread, const std::function<bool()>& ownerAlive);

    bool isStopRequested() const noexcept       { return stopRequested; }
    int getJobType() const noexcept             { return jobType; }

    /** How the last run of the queue ended: "finished" or "stopped". */
    juce::String getStatusWord() const          { return statusWord; }

    /** How many jobs got a thread in the last run. */
    int getJobsRun() const noexcept             { return jobsRun; }

private:

    JobHost& host;
    JobStarter& starter;
    std::unique_ptr<InstallUpdateThread> updateThread;
    std::unique_ptr<InstallProductThread> installThread;
    int jobType = installJob;
    bool stopRequested = false;
    juce::String statusWord;
    int jobsRun = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsInstaller)
};
