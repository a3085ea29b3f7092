#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Starts other programs and waits for them.

    A program is always started from a list of arguments, never through a shell: the first entry
    names the program (a Windows-form path, a host path, or a bare name looked up on PATH), the
    others are handed to it as they are. The start folder is a Windows-form path or a host path;
    empty means the current folder.

    Two ways to start:
    - start() makes a child that this object can wait for and read the exit code of, like an
      external installer whose outcome matters.
    - startDetached() starts a program that lives on its own: it is not this program's child,
      sits in a session of its own and keeps running when this program ends; nobody waits for it.

    Windows starts a program from any file holding a program image; here the file needs its
    execute permission, which unpacked archives don't keep: use makeExecutable() first.

    A Windows program (recognised by its image, see WineLauncher) starts through Wine inside the
    program's prefix, quietly, with the same start folder and arguments; its exit code is the
    program's. The prefix is prepared first when it lacks Wine's own files. Without Wine, or
    without the loader the program's word size needs, the start fails with a text that names the
    Debian package to install (isWineMissing() is then true).
*/
class PlatformProcess
{
public:
    PlatformProcess() = default;

    /** A process that is still running is left running. */
    ~PlatformProcess();

    /** Starts the program as a child of this one.

        @param arguments      the program, then its arguments
        @param startFolder    the folder it starts in; empty for the current folder
        @param ownSession     true to put the child in a session of its own, so that a hangup
                              or an interrupt meant for this program doesn't reach it
        @returns false, with getErrorText() saying why, when the program could not be started
    */
    bool start (const juce::StringArray& arguments, const juce::String& startFolder = {},
                bool ownSession = false);

    /** Replaces the environment the next native programs start with: "NAME=value" entries.
        Without it they get this program's environment. A Windows program always gets this
        program's environment with Wine's variables set (see WineLauncher::makeEnvironment). */
    void setEnvironment (const juce::StringArray& variables)  { environment = variables; hasEnvironment = true; }

    /** True to start the next programs with their input and output on /dev/null. */
    void setQuiet (bool shouldBeQuiet) noexcept             { quiet = shouldBeQuiet; }

    /** Sends the output and the error output of the next native programs to this host file
        (created or emptied at the start), with their input on /dev/null; an invalid File ends
        that. The caller reads the file once the program has ended. */
    void setOutputFile (const juce::File& file)             { outputFile = file; }

    /** Told what is going on when a start takes long: the preparation of a Wine prefix. */
    void setStatusCallback (std::function<void (const juce::String&)> callback)  { statusCallback = std::move (callback); }

    /** Asked during a long start (the preparation of a Wine prefix); true ends it, and the start
        fails. */
    void setStopCheck (std::function<bool()> callback)      { stopCheck = std::move (callback); }

    /** True when the last start failed because the Windows program needs Wine, or a loader of
        Wine, that isn't installed. */
    bool isWineMissing() const noexcept                     { return wineMissing; }

    /** True while the started child runs. */
    bool isRunning();

    /** Waits for the child to end; a negative timeout waits without limit.
        @returns true when the child has ended (or none was started) */
    bool waitForExit (int timeoutMilliseconds = -1);

    /** The exit code of the ended child; a child ended by a signal gives 128 + the signal's
        number, and -1 means it hasn't ended (or never started). */
    int getExitCode() const noexcept            { return exitCode; }

    /** Why the last start failed; empty after a successful start. */
    juce::String getErrorText() const           { return errorText; }

    /** The system's error number of the last failed start (as SystemInfo::getErrorText reads
        it); 0 after a successful start. */
    int getErrorCode() const noexcept           { return errorCode; }

    /** Ends the running child at once; for a Windows program also every Wine process of the
        prefix (other programs it started, Wine's services), and only of that prefix. */
    bool kill();

    //==============================================================================
    /** Starts a program that runs on its own (see the class comment). The start is reported as
        failed when the program could not be run at all, with the reason in errorText. */
    static bool startDetached (const juce::StringArray& arguments, const juce::String& startFolder,
                               juce::String& errorText);

    /** Runs a program, waits for it without limit and returns its exit code; -1 when it could
        not be started, with the reason in errorText. */
    static int run (const juce::StringArray& arguments, const juce::String& startFolder,
                    juce::String& errorText);

    /** Runs a native program with its output and error output captured, waiting at most
        limitMs, and less when shouldStop (asked every 50 ms) says so; the program is killed
        then. The first maxOutputBytes of the output come back in output.

        @returns the exit code, or -1 with the reason in errorText when the program could not be
                 started, ran too long or was stopped */
    static int runCaptured (const juce::StringArray& arguments, int limitMs, const std::function<bool()>& shouldStop,
                            juce::String& output, juce::String& errorText, int maxOutputBytes = 64 * 1024);

    /** Splits a Windows command line into its arguments, by the rules Windows programs parse
        their command line with: blanks separate arguments, double quotes group them, and a
        backslash escapes a quote only when it comes right before one (2n backslashes and a quote
        give n backslashes and toggle the quoting, 2n + 1 give n backslashes and a literal quote).
        The first argument, the program, ends at the closing quote and takes backslashes as they
        are. */
    static juce::StringArray splitCommandLine (const juce::String& commandLine);

    /** Gives the owner of the file (Windows-form or host path) the permission to run it, and the
        others too where they may read it. Returns false when the file doesn't exist or the change
        failed. */
    static bool makeExecutable (const juce::String& path);

    /** The host file a program argument names: a Windows-form or host path as WinePaths maps it,
        a relative path below the start folder, a bare name looked up on PATH. An invalid File
        when it can't be found. */
    static juce::File findProgram (const juce::String& program, const juce::String& startFolder);

private:
    int processId = 0;
    int exitCode = -1;
    juce::String errorText;
    int errorCode = 0;
    juce::StringArray environment;
    juce::File outputFile;
    bool hasEnvironment = false, quiet = false, startedThroughWine = false, wineMissing = false;
    std::function<void (const juce::String&)> statusCallback;
    std::function<bool()> stopCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlatformProcess)
};
