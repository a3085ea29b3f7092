#pragma once

#include <juce_core/juce_core.h>
#include <sys/types.h>

/**
    orvelant-cli run as a child process the way a script runs it: arguments, text on its standard
    input, standard output and error captured apart, no DISPLAY in its environment. It can be sent
    SIGINT while it runs, as Ctrl-C does.
*/
class CliProcess
{
public:
    CliProcess (const juce::File& program, const juce::StringArray& arguments, const juce::String& input = {});
    ~CliProcess();

    /** False when the child could not be started. */
    bool isStarted() const noexcept             { return pid > 0; }

    /** Waits for the end (at most the limit); false when it is still running then. */
    bool waitForExit (int limitMs = 120000);

    /** Sends SIGINT (Ctrl-C). */
    void interrupt();

    /** The exit code; 128 + the signal when a signal ended it. */
    int getExitCode() const noexcept            { return exitCode; }

    /** What it wrote so far. */
    juce::String getOutput() const;
    juce::String getErrors() const;

    /** The standard output read as JSON (void when it isn't). */
    juce::var getJson() const;

    /** Runs to the end and returns the exit code (-1 when it did not end in two minutes). */
    static int run (const juce::File& program, const juce::StringArray& arguments, juce::String* output = nullptr,
                    juce::String* errors = nullptr, const juce::String& input = {});

private:
    juce::File outputFile, errorFile;
    pid_t pid = -1;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE (CliProcess)
};
