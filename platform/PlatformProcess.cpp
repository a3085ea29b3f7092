/*
 * Starts host programs directly and Windows programs through Wine, and waits for them, ends them
 * or captures their output. A start goes through prepare(), which resolves folder and program and
 * builds a Launch, then spawn(), which forks and learns through a pipe whether the program could
 * be run. An object holds one child at a time: processId stays above 0 until isRunning() or a wait
 * collects its exit status, which can be done only once. runCaptured() and run() use a local
 * object for one program, while startDetached() keeps no id.
 */
#include "PlatformProcess.h"
#include "SystemInfo.h"
#include "WineLauncher.h"
#include "WinePaths.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using juce::File;
using juce::String;

namespace
{
    /** Everything the child needs, made before the fork: after it, a child of a program with
        several threads may only make system calls. */
    struct Launch
    {
        std::string program, folder;
        std::vector<std::string> arguments, variables;
        // Pointers into the strings of arguments and variables, ended by nullptr. Those vectors
        // must not change once the pointers are taken, and a copied Launch would still point into
        // the original's strings.
        std::vector<char*> argv, envp;
        bool ownEnvironment = false, quiet = false;
        int highestDescriptor = 1024;
        int outputDescriptor = -1;      /**< where the output goes, when not -1 */

        /** @param loader  for a Windows program, Wine's loader, which gets the program as its
                           first argument; else an invalid File */
        Launch (const File& programFile, const juce::StringArray& args, const File& startFolder,
                const File& loader = {})
            : program ((loader != File() ? loader : programFile).getFullPathName().toStdString()),
              folder (startFolder == File() ? std::string() : startFolder.getFullPathName().toStdString())
        {
            arguments.push_back (program);

            if (loader != File())
                arguments.push_back (programFile.getFullPathName().toStdString());

            // Starts at 1, as args[0] only names the program and its resolved path is in the list
            // already. With a loader, setup.exe /S becomes the loader, the full path of setup.exe
            // and /S.
            for (int i = 1; i < args.size(); ++i)
                arguments.push_back (args[i].toStdString());

            // A pass of its own: adding to arguments may move the strings, which would leave
            // pointers taken earlier dangling.
            for (auto& a : arguments)
                argv.push_back (a.data());

            argv.push_back (nullptr);

            auto limit = sysconf (_SC_OPEN_MAX);
            // The bound for closing descriptors one by one. No known limit counts as 1024, and a
            // huge one is cut to 65536 to keep that loop short.
            highestDescriptor = (int) juce::jlimit (256L, 65536L, limit > 0 ? (long) limit : 1024L);
        }

        void setEnvironment (const juce::StringArray& environment)
        {
            // Set even for an empty list, which gives the child no variables at all instead of the
            // inherited ones.
            ownEnvironment = true;

            for (auto& v : environment)
                variables.push_back (v.toStdString());

            for (auto& v : variables)
                envp.push_back (v.data());

            envp.push_back (nullptr);
        }
    };

    // Sends the error number to the parent as one int. _exit() is used so that the parent's exit
    // handlers and buffered output don't run a second time in the child.
    [[noreturn]] void failChild (int errorPipe, int error)
    {
        auto written = write (errorPipe, &error, sizeof (error));
        (void) written;
        _exit (127);
    }

    void closeDescriptorsAbove2 (int keep, int highest)
    {
       #ifdef SYS_close_range
        // With keep = 7 this closes 3 to 6, then 8 and up. With keep = 3 nothing lies below it, so
        // the first call is skipped. If a call fails, for instance on a kernel without it, the
        // loop below does the work.
        if ((keep <= 3 || syscall (SYS_close_range, 3u, (unsigned) keep - 1u, 0u) == 0)
             && syscall (SYS_close_range, (unsigned) keep + 1u, ~0u, 0u) == 0)
            return;
       #endif

        for (int fd = 3; fd < highest; ++fd)
            if (fd != keep)
                close (fd);
    }

    /** Runs in the child: plain signal state, the start folder, no inherited descriptors, then
        the program. Only system calls here. */
    [[noreturn]] void becomeProgram (const Launch& launch, int errorPipe)
    {
        // The signal mask and ignored signals survive execve(), so without these resets the
        // program would start with signals blocked or ignored as they were in the calling thread.
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);

        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;

        for (int sig : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2 })
            sigaction (sig, &standard, nullptr);

        if (! launch.folder.empty() && chdir (launch.folder.c_str()) != 0)
            failChild (errorPipe, errno);

        // Quiet wins over an output file: all three standard streams go to /dev/null and the
        // output descriptor isn't used.
        if (launch.quiet)
        {
            auto nothing = open ("/dev/null", O_RDWR);

            if (nothing < 0)
                failChild (errorPipe, errno);

            for (int fd = 0; fd <= 2; ++fd)
                dup2 (nothing, fd);

            // When the parent runs with one of 0 to 2 closed, open() may return that very number,
            // which then has to stay open.
            if (nothing > 2)
                close (nothing);
        }
        else if (launch.outputDescriptor >= 0)
        {
            auto nothing = open ("/dev/null", O_RDONLY);

            if (nothing < 0)
                failChild (errorPipe, errno);

            // Copies made by dup2() don't carry the close-on-exec flag, so 1 and 2 stay open in
            // the program although the output file was opened with that flag.
            dup2 (nothing, 0);
            dup2 (launch.outputDescriptor, 1);
            dup2 (launch.outputDescriptor, 2);

            if (nothing > 2)
                close (nothing);
        }

        // Comes after the dup2() calls, as it also closes the original of the output descriptor.
        // The error pipe is spared, since a failing execve() still has to report through it.
        closeDescriptorsAbove2 (errorPipe, launch.highestDescriptor);
        execve (launch.program.c_str(), launch.argv.data(), launch.ownEnvironment ? launch.envp.data() : environ);
        failChild (errorPipe, errno);
    }

    /** Reads the error a child reports before it runs the program; 0 when the program runs
        (the pipe closed with the program's start). */
    int readChildError (int readEnd)
    {
        // Blocks until the child either reports an int or runs the program, which closes the last
        // write end and gives 0 bytes. The parent must have closed its own write end before.
        int error = 0;
        ssize_t got;

        do { got = read (readEnd, &error, sizeof (error)); }
        while (got < 0 && errno == EINTR);

        return got == (ssize_t) sizeof (error) ? error : 0;
    }

    // A code of -1 can mean still running, so callers look at ended first. It is also true when
    // the child has been collected already (ECHILD), with the code unknown. A program that exits
    // with 3 gives 3, one ended by SIGKILL gives 128 + 9 = 137.
    int waitForChild (int pid, int options, bool& ended)
    {
        int status = 0;
        pid_t result;

        do { result = waitpid (pid, &status, options); }
        while (result < 0 && errno == EINTR);

        ended = result == pid || (result < 0 && errno == ECHILD);

        if (result != pid)
            return -1;

        if (WIFEXITED (status))
            return WEXITSTATUS (status);

        if (WIFSIGNALED (status))
            return 128 + WTERMSIG (status);

        return -1;
    }

    // Absolute host paths and drive paths go through WinePaths. A relative one such as tools\bin
    // becomes tools/bin below the current working directory, and an empty one gives an invalid
    // File.
    File hostFolder (const String& folder)
    {
        if (folder.isEmpty())
            return {};

        if (folder.startsWithChar ('/') || (folder.length() >= 2 && folder[1] == ':'))
            return WinePaths::toHost (folder);

        return File::getCurrentWorkingDirectory().getChildFile (folder.replaceCharacter ('\\', '/'));
    }

    /** Starts the launch; detached means in a new session, through an intermediate child, so
        that the program is nobody's child here. Returns the child's id (0 when detached), or -1
        with the error number in error. */
    int spawn (const Launch& launch, bool detached, bool ownSession, int& error)
    {
        int pipeEnds[2];

        // The flag is what turns a successful execve() into an end of file for the reader. Setting
        // it with the pipe's creation leaves no moment in which a fork on another thread could
        // pass the pipe on to its program.
        if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        {
            error = errno;
            return -1;
        }

        auto pid = fork();

        if (pid == 0)
        {
            close (pipeEnds[0]);

            // A new session has no controlling terminal, so Ctrl+C in the terminal of this program
            // doesn't reach the child.
            if (detached || ownSession)
                setsid();

            // The intermediate child leaves at once and the grandchild is adopted by the system,
            // so its exit status is not ours to collect.
            if (detached)
            {
                auto grandchild = fork();

                if (grandchild < 0)
                    failChild (pipeEnds[1], errno);

                if (grandchild > 0)
                    _exit (0);
            }

            becomeProgram (launch, pipeEnds[1]);
        }

        // Without this the read below would never see the end of the pipe, even with the program
        // running.
        close (pipeEnds[1]);

        if (pid < 0)
        {
            error = errno;
            close (pipeEnds[0]);
            return -1;
        }

        // Collects the intermediate child only. The grandchild may still be on its way to
        // execve(), and the pipe tells how that went.
        if (detached)
        {
            bool ended = false;
            waitForChild (pid, 0, ended);
        }

        error = readChildError (pipeEnds[0]);
        close (pipeEnds[0]);

        if (error != 0)
        {
            // The failed child is about to exit with 127. It is collected here, because the caller
            // gets no id to wait for.
            if (! detached)
            {
                bool ended = false;
                waitForChild (pid, 0, ended);
            }

            return -1;
        }

        return detached ? 0 : (int) pid;
    }

    /** What a start needs besides its arguments. */
    struct StartOptions
    {
        // Borrowed while prepare() copies its strings; with nullptr a host program inherits the
        // environment of this one.
        const juce::StringArray* environment = nullptr;
        bool quiet = false;
        std::function<void (const String&)> status;
        std::function<bool()> shouldStop;
    };

    /** Checks the arguments and makes the launch; an empty text when it can start. A Windows
        program is started through Wine, in a prefix made ready first; windows tells whether it
        is one, wineMissing whether the start failed for want of Wine. */
    String prepare (const juce::StringArray& arguments, const String& startFolder, const StartOptions& options,
                    std::unique_ptr<Launch>& launch, bool& windows, bool& wineMissing)
    {
        windows = wineMissing = false;

        if (arguments.isEmpty() || arguments[0].trim().isEmpty())
            return "No program to start";

        // Without a start folder this stays invalid, and the child keeps the current working
        // directory.
        auto folder = hostFolder (startFolder);

        if (startFolder.isNotEmpty() && ! folder.isDirectory())
            return "Start folder not found: " + startFolder;

        auto program = PlatformProcess::findProgram (arguments[0], startFolder);

        if (program == File() || ! program.existsAsFile())
            return "Program not found: " + arguments[0];

        auto image = WineLauncher::readImage (program);

        if (image == WineLauncher::Image::notWindows)
        {
            launch = std::make_unique<Launch> (program, arguments, folder);
        }
        else
        {
            windows = true;
            File loader;

            if (auto found = WineLauncher::findLoader (image, program.getFileName(), loader); found.failed())
            {
                // For windowsOther the flag stays false, which makes start() report ENOEXEC
                // instead of ENOENT. A prefix that can't be made ready ends the same way.
                wineMissing = image != WineLauncher::Image::windowsOther;
                return found.getErrorMessage();
            }

            if (auto ready = WineLauncher::preparePrefix (loader, options.status, options.shouldStop); ready.failed())
                return ready.getErrorMessage();

            launch = std::make_unique<Launch> (program, arguments, folder, loader);
            launch->setEnvironment (WineLauncher::makeEnvironment());
        }

        // The environment made for Wine takes precedence, so the caller's own reaches host
        // programs only.
        if (options.environment != nullptr && ! launch->ownEnvironment)
            launch->setEnvironment (*options.environment);

        launch->quiet = options.quiet;
        return {};
    }
}

//==============================================================================
PlatformProcess::~PlatformProcess()
{
    // A child that still runs is neither ended nor waited for.
    if (processId > 0)
        isRunning();   // reaps a child that has already ended
}

bool PlatformProcess::start (const juce::StringArray& arguments, const String& startFolder, bool ownSession)
{
    errorText.clear();
    errorCode = 0;

    // The call also collects a child that has ended meanwhile, which frees this object for the new
    // one.
    if (processId > 0 && isRunning())
    {
        errorText = "A program started before is still running";
        errorCode = EBUSY;
        return false;
    }

    // Reset only after the check above: a refused start must leave startedThroughWine as it is,
    // since kill() needs it for the program still running.
    exitCode = -1;
    startedThroughWine = wineMissing = false;
    std::unique_ptr<Launch> launch;
    StartOptions options { hasEnvironment ? &environment : nullptr, quiet, statusCallback, stopCheck };
    bool windows = false;
    errorText = prepare (arguments, startFolder, options, launch, windows, wineMissing);

    if (errorText.isNotEmpty())
    {
        // no program named at all, else a program, a start folder or Wine that isn't there
        errorCode = arguments.isEmpty() || arguments[0].trim().isEmpty() ? EINVAL
                  : windows && ! wineMissing ? ENOEXEC : ENOENT;
        return false;
    }

    int error = 0;
    int output = -1;

    // For a Windows program the file isn't opened and the descriptor stays -1. For others,
    // O_NOFOLLOW makes the opening fail when a symbolic link stands at that path, and a new file
    // is readable by its owner only.
    if (outputFile != File() && ! windows)
    {
        // Opened here, closed on exec in the child once it has been put on 1 and 2.
        do { output = open (outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600); }
        while (output < 0 && errno == EINTR);

        if (output < 0)
        {
            errorCode = errno;
            errorText = "Can't write " + outputFile.getFullPathName() + ": " + SystemInfo::getErrorText (errorCode);
            return false;
        }

        launch->outputDescriptor = output;
    }

    auto pid = spawn (*launch, false, ownSession, error);

    // The child has a copy of its own by now, so this one is closed whether the start worked or
    // not.
    if (output >= 0)
        close (output);

    if (pid < 0)
    {
        errorText = "Can't start " + arguments[0] + ": " + SystemInfo::getErrorText (error);
        errorCode = error;
        return false;
    }

    processId = pid;
    startedThroughWine = windows;
    return true;
}

bool PlatformProcess::isRunning()
{
    if (processId <= 0)
        return false;

    bool ended = false;
    auto code = waitForChild (processId, WNOHANG, ended);

    if (! ended)
        return true;

    exitCode = code;
    // Once collected, the id may be given to another process, so it must not be waited for or
    // signalled again.
    processId = 0;
    return false;
}

bool PlatformProcess::waitForExit (int timeoutMilliseconds)
{
    // Nothing started, or already collected, counts as ended.
    if (processId <= 0)
        return true;

    if (timeoutMilliseconds < 0)
    {
        bool ended = false;
        exitCode = waitForChild (processId, 0, ended);
        processId = 0;
        return true;
    }

    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    // The state is looked at before the time, so a timeout of 0 is a single check that returns at
    // once.
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

bool PlatformProcess::kill()
{
    // An id of 0 or below would make the system call signal a whole group of processes.
    if (processId <= 0)
        return false;

    if (::kill (processId, SIGKILL) != 0)
        return false;

    // The ended child stays in the process table until it is collected. This wait does that and
    // sets exitCode, 137 when the signal was what ended it.
    waitForExit (-1);

    // A Windows program may have started others in its prefix, and Wine's own services run
    // there too: end them all, in that prefix only.
    if (startedThroughWine)
        WineLauncher::endPrefixProcesses();

    return true;
}

//==============================================================================
int PlatformProcess::runCaptured (const juce::StringArray& arguments, int limitMs, const std::function<bool()>& shouldStop,
                                  String& output, String& errorText, int maxOutputBytes)
{
    output.clear();
    errorText.clear();

    // Output goes to a file, so the program isn't held up by a full pipe while the loop below only
    // waits.
    auto outputFile = File::getSpecialLocation (File::tempDirectory).getNonexistentChildFile ("orvelant_output", ".txt", false);
    PlatformProcess process;
    process.setOutputFile (outputFile);

    if (! process.start (arguments, {}, true))
    {
        errorText = process.getErrorText();
        outputFile.deleteFile();
        return -1;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, limitMs);
    bool ended = false;

    // Each pass waits up to 50 ms, so a stop or the limit is noticed about that much late. A
    // program that ends during the last wait still counts as ended, and a stop is reported before
    // a limit reached in the same pass.
    while (! (ended = process.waitForExit (50)))
    {
        if (shouldStop != nullptr && shouldStop())
        {
            errorText = "stopped";
            break;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            errorText = "no end within " + String (limitMs / 1000.0, 1) + " s";
            break;
        }
    }

    // Ended before the file is read, so that the child no longer writes to it.
    if (! ended)
        process.kill();

    // Only the start of the output is kept: it is read up to the bound, never whole.
    if (auto stream = outputFile.createInputStream())
    {
        juce::MemoryBlock block;
        // A negative size would make JUCE read the whole stream, so it is raised to 0.
        stream->readIntoMemoryBlock (block, (ssize_t) juce::jmax (0, maxOutputBytes));
        output = String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
    }

    outputFile.deleteFile();
    // After a stop or the time limit the result is -1 and errorText says which, while output still
    // holds what was written until then.
    return ended ? process.getExitCode() : -1;
}

bool PlatformProcess::startDetached (const juce::StringArray& arguments, const String& startFolder, String& errorText)
{
    std::unique_ptr<Launch> launch;
    bool windows = false, wineMissing = false;
    // With empty options there is no status callback and no stop check, so making a Wine prefix
    // ready can't be interrupted from here.
    errorText = prepare (arguments, startFolder, {}, launch, windows, wineMissing);

    if (errorText.isNotEmpty())
        return false;

    int error = 0;

    // A detached start returns 0 instead of an id, so only a negative value is a failure.
    if (spawn (*launch, true, true, error) < 0)
    {
        errorText = "Can't start " + arguments[0] + ": " + SystemInfo::getErrorText (error);
        return false;
    }

    return true;
}

int PlatformProcess::run (const juce::StringArray& arguments, const String& startFolder, String& errorText)
{
    PlatformProcess process;

    if (! process.start (arguments, startFolder))
    {
        errorText = process.getErrorText();
        return -1;
    }

    errorText.clear();
    // Waits without a limit. A result of -1 with an error text means that the program wasn't
    // started.
    process.waitForExit (-1);
    return process.getExitCode();
}

//==============================================================================
juce::StringArray PlatformProcess::splitCommandLine (const String& commandLine)
{
    // The first word follows simpler rules than the rest, as Windows programs expect. "C:\My
    // App\a.exe" /d "x y" gives C:\My App\a.exe, /d and x y.
    juce::StringArray result;
    auto p = commandLine.getCharPointer();

    auto isBlank = [] (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    while (isBlank (*p))
        ++p;

    if (p.isEmpty())
        return result;

    // The program: up to the closing quote, or to the first blank; backslashes as they are.
    String program;

    if (*p == '"')
    {
        ++p;

        while (! p.isEmpty() && *p != '"')
            program += p.getAndAdvance();

        if (*p == '"')
            ++p;
    }
    else
    {
        while (! p.isEmpty() && ! isBlank (*p))
            program += p.getAndAdvance();
    }

    // Added even when it is empty, as for a lone pair of quotes; prepare() refuses such a program.
    result.add (program);

    for (;;)
    {
        while (isBlank (*p))
            ++p;

        if (p.isEmpty())
            break;

        String argument;
        bool quoted = false;

        // A blank ends the argument only outside quotes, and quotes may open in the middle: a" b"c
        // gives a bc. A pair of quotes alone gives an empty argument, which is kept.
        while (! p.isEmpty() && (quoted || ! isBlank (*p)))
        {
            if (*p == '\\')
            {
                int backslashes = 0;

                while (*p == '\\')
                {
                    ++backslashes;
                    ++p;
                }

                if (*p == '"')
                {
                    // Before a quote, backslashes count in pairs. Two give one backslash and leave
                    // the quote to open or close; three give one backslash and a literal quote.
                    // Elsewhere, as in C:\dir, they stay as they are.
                    argument += String::repeatedString ("\\", backslashes / 2);

                    if ((backslashes & 1) != 0)
                    {
                        argument += '"';
                        ++p;
                    }
                }
                else
                {
                    argument += String::repeatedString ("\\", backslashes);
                }

                continue;
            }

            if (*p == '"')
            {
                ++p;

                if (quoted && *p == '"')     // "" inside quotes: a literal quote
                {
                    argument += '"';
                    ++p;
                    // The argument stays quoted after such a pair, so "a""b c" gives a"b c as one
                    // argument.
                    continue;
                }

                quoted = ! quoted;
                continue;
            }

            argument += p.getAndAdvance();
        }

        result.add (argument);
    }

    return result;
}

bool PlatformProcess::makeExecutable (const String& path)
{
    auto file = hostFolder (path);
    struct stat st {};

    if (file == File() || stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return false;

    auto mode = st.st_mode | S_IXUSR;

    // Group and others may execute only where they may read: 0644 becomes 0755, 0640 becomes 0750
    // and 0600 becomes 0700.
    if ((st.st_mode & S_IRGRP) != 0)  mode |= S_IXGRP;
    if ((st.st_mode & S_IROTH) != 0)  mode |= S_IXOTH;

    // The mask removes the file type, which st_mode holds beside the permissions.
    return chmod (file.getFullPathName().toRawUTF8(), mode & 07777) == 0;
}

File PlatformProcess::findProgram (const String& program, const String& startFolder)
{
    auto name = program.trim();

    if (name.isEmpty())
        return {};

    // Returned without a look at the disk; prepare() checks that the file exists.
    if (name.startsWithChar ('/') || (name.length() >= 2 && name[1] == ':'))
        return WinePaths::toHost (name);

    // A name with a separator is taken from the start folder and isn't searched for in PATH.
    if (name.containsAnyOf ("/\\"))
    {
        auto base = startFolder.isNotEmpty() ? hostFolder (startFolder) : File::getCurrentWorkingDirectory();
        return base == File() ? File() : base.getChildFile (name.replaceCharacter ('\\', '/'));
    }

    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Empty and relative entries would depend on the current working directory, so they are
        // passed over.
        if (! File::isAbsolutePath (folder))
            continue;

        auto candidate = File (folder).getChildFile (name);

        // The first match in the order of PATH wins. Folders can have execute permission too,
        // hence the check for a file.
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}
