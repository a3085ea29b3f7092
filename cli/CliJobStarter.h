#pragma once

#include "install/JobStarter.h"

class CliHost;

/**
    The command line's starter of one install, update or uninstall at a time: it shows the job's
    download progress on standard error and remembers that the job has ended.
*/
class CliJobStarter  : public JobStarter
{
public:
    explicit CliJobStarter (CliHost& host);
    ~CliJobStarter() override;

    /** Runs the message loop until the job started last has ended. */
    void waitForJob();

    /** True once the job started last has ended (set before a job starts, by the caller). */
    bool hasFinished() const noexcept           { return finished; }
    void prepareForJob() noexcept               { finished = false; }

private:
    void progressEventReceived (const ProgressEvent& event) override;
    void jobFinished (JobType type) override;

    CliHost& cliHost;
    bool finished = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliJobStarter)
};
