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

    /** Call before a job starts: Ctrl-C stops it from now on instead of ending the program. */
    void prepareForJob() noexcept;

    /** True once the job started last has ended. */
    bool hasFinished() const noexcept           { return finished; }

private:
    void progressEventReceived (const ProgressEvent& event) override;
    void jobFinished (JobType type) override;

    CliHost& cliHost;
    bool finished = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliJobStarter)
};
