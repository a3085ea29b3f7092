/*
 * Starts a program with fork and execve, with its three standard streams bound to files in a fresh
 * folder. Because the output goes to files and not to pipes, the child can't block on a full pipe,
 * and the parent can read what was written while the child still runs. The exit code stays at -1
 * until waitForExit has collected the child, and the destructor and interrupt() rely on that to
 * tell whether the process is still theirs to signal.
 */
#include "CliProcess.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CliProcess::CliProcess (const juce::File& program, const juce::StringArray& arguments, const juce::String& input)
{
    auto folder = TestEnvironment::makeTempFolder ("cli-run");
    outputFile = folder.getChildFile ("stdout");
    errorFile = folder.getChildFile ("stderr");
    auto inputFile = folder.getChildFile ("stdin");
    inputFile.replaceWithText (input);

    // Everything the child needs is prepared before the fork.
    std::vector<std::string> words { program.getFullPathName().toStdString() };

    for (auto& a : arguments)
        words.push_back (a.toStdString());

    std::vector<char*> argv;

    // These pointers lead into the strings of words, which must not change or grow until execve
    // has used them. The same holds for variables and envp below.
    for (auto& w : words)
        argv.push_back (w.data());

    argv.push_back (nullptr);

    std::vector<std::string> variables;

    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0 && std::strncmp (*e, "XAUTHORITY=", 11) != 0)
            variables.emplace_back (*e);

    std::vector<char*> envp;

    for (auto& v : variables)
        envp.push_back (v.data());

    envp.push_back (nullptr);
    const auto in = inputFile.getFullPathName().toStdString();
    const auto out = outputFile.getFullPathName().toStdString();
    const auto err = errorFile.getFullPathName().toStdString();

    pid = fork();

    if (pid == 0)
    {
        const int inFd = open (in.c_str(), O_RDONLY);
        const int outFd = open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        // _exit ends the child without running the exit handlers and stream flushes it inherited
        // from the test program.
        if (inFd < 0 || outFd < 0 || errFd < 0)
            _exit (127);

        dup2 (inFd, 0);
        dup2 (outFd, 1);
        dup2 (errFd, 2);
        setsid();       // no controlling terminal: the child sees none, as under cron or a pipe
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }
}

CliProcess::~CliProcess()
{
    // A child that hasn't been collected is killed and then waited for, so that neither a running
    // program nor a zombie stays behind.
    if (pid > 0 && exitCode < 0)
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool CliProcess::waitForExit (int limitMs)
{
    if (pid <= 0)
        return false;

    // A collected child can't be waited for twice, so later calls answer from the stored code.
    if (exitCode >= 0)
        return true;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    do
    {
        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            // A normal exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return true;
        }

        juce::Thread::sleep (10);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

void CliProcess::interrupt()
{
    // Once the child is collected its pid may belong to another process, which must not get the
    // signal.
    if (pid > 0 && exitCode < 0)
        ::kill (pid, SIGINT);
}

juce::String CliProcess::getOutput() const     { return outputFile.loadFileAsString(); }
juce::String CliProcess::getErrors() const     { return errorFile.loadFileAsString(); }
juce::var CliProcess::getJson() const          { return juce::JSON::parse (getOutput()); }

int CliProcess::run (const juce::File& program, const juce::StringArray& arguments, juce::String* output,
                     juce::String* errors, const juce::String& input)
{
    CliProcess process (program, arguments, input);

    if (! process.waitForExit())
        return -1;

    if (output != nullptr)
        *output = process.getOutput();

    if (errors != nullptr)
        *errors = process.getErrors();

    return process.getExitCode();
}
