/*
 * Handles the terminal side of the program: signals, prompts and progress output. The signal
 * handler shares two flags with the rest, one saying whether interrupts are held and one recording
 * that a signal came; readLine polls the second, so the prompts built on it give up soon after
 * Ctrl-C. Prompts and messages go to standard error, and each of them calls endProgress first so
 * that it doesn't land on the line of a bar still shown.
 */
#include "CliTerminal.h"

#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

namespace
{
    // Shared with the signal handler, hence volatile sig_atomic_t, a type that a handler may write
    // while normal code reads it. Once set, interruptFlag stays set until clearInterrupt is
    // called.
    volatile std::sig_atomic_t interruptFlag = 0, interruptHeld = 0;

    extern "C" void onInterrupt (int signalNumber)
    {
        // Outside a job, a scan or a prompt there is nothing to stop cleanly: the signal does
        // what it does by default.
        if (interruptHeld == 0)
        {
            // The signal is blocked while its own handler runs, so the raised one is delivered
            // when the handler returns. By then the default action is back and ends the program.
            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
            return;
        }

        interruptFlag = 1;
    }

    /** Turns the terminal's echo off while it exists. */
    struct EchoOff
    {
        EchoOff()
        {
            if (tcgetattr (STDIN_FILENO, &saved) == 0)
            {
                auto quiet = saved;
                quiet.c_lflag &= (tcflag_t) ~ECHO;
                // ECHONL still echoes the line break while the characters stay hidden, so the
                // cursor moves on when the user presses Enter.
                quiet.c_lflag |= ECHONL;
                active = tcsetattr (STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
            }
        }

        ~EchoOff()
        {
            // Restores only what was really changed. If reading or setting the attributes failed,
            // saved may hold nothing usable.
            if (active)
                tcsetattr (STDIN_FILENO, TCSAFLUSH, &saved);
        }

        termios saved {};
        bool active = false;
    };
}

CliTerminal::CliTerminal()
    : inputTerminal (isatty (STDIN_FILENO) != 0),
      errorTerminal (isatty (STDERR_FILENO) != 0)
{
}

CliTerminal::~CliTerminal()
{
    endProgress();
}

void CliTerminal::installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;        // no SA_RESTART: a prompt's read wakes up
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool CliTerminal::isInterrupted() noexcept     { return interruptFlag != 0; }
// A plain switch, not a count: when holds are nested, the end of the inner one also ends the outer
// one.
void CliTerminal::holdInterrupts (bool hold) noexcept   { interruptHeld = hold ? 1 : 0; }
void CliTerminal::clearInterrupt() noexcept    { interruptFlag = 0; }

//==============================================================================
CliTerminal::LineResult CliTerminal::readLine (juce::String& line, size_t limit)
{
    std::string bytes;

    for (;;)
    {
        if (isInterrupted())
            return LineResult::interrupted;

        // Waits at most 100 ms at a time, so the interrupt flag is looked at regularly even if the
        // signal doesn't wake this call.
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        const auto ready = poll (&input, 1, 100);

        if (ready < 0 && errno != EINTR)
            return LineResult::ended;

        if (ready <= 0)
            continue;

        // Reading byte by byte leaves whatever follows the line break unread for the next call.
        char c = 0;
        const auto got = ::read (STDIN_FILENO, &c, 1);

        if (got < 0 && errno == EINTR)
            continue;

        // End of input or a read error. Text already collected still counts as a line, so a last
        // line without a line break is accepted.
        if (got <= 0)
        {
            if (bytes.empty())
                return LineResult::ended;

            break;
        }

        if (c == '\n')
            break;

        // A line of exactly limit bytes passes if its line break comes next; one byte more ends
        // the read, and line is left unchanged.
        if (bytes.size() >= limit)
            return LineResult::ended;

        bytes.push_back (c);
    }

    if (! bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();

    line = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    return LineResult::line;
}

bool CliTerminal::readPassword (const juce::String& prompt, juce::String& password)
{
    if (! inputTerminal)
        return false;

    endProgress();
    write (STDERR_FILENO, prompt);
    // Declared before echoOff, so it is destroyed after it: the echo is back on before a signal
    // can end the program again.
    const ScopedInterruptHold hold;
    EchoOff echoOff;
    const auto result = readLine (password, 4096);

    // Without a completed line no line break was echoed, so one is written to leave the prompt's
    // line.
    if (result != LineResult::line)
        write (STDERR_FILENO, "\n");

    return result == LineResult::line;
}

bool CliTerminal::readInputLine (juce::String& line)
{
    return readLine (line, 4096) == LineResult::line;
}

bool CliTerminal::askYesNo (const juce::String& question)
{
    endProgress();
    write (STDERR_FILENO, question + " [y/N] ");
    juce::String answer;

    if (readLine (answer, 256) != LineResult::line)
    {
        write (STDERR_FILENO, "\n");
        return false;
    }

    answer = answer.trim().toLowerCase();
    return answer == "y" || answer == "yes";
}

//==============================================================================
void CliTerminal::write (int fd, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();

    while (left > 0)
    {
        // A write may take only part of the text, so the loop goes on from where it stopped.
        // Errors other than EINTR drop the rest silently.
        const auto written = ::write (fd, data, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return;

        data += written;
        left -= (size_t) written;
    }
}

void CliTerminal::printError (const juce::String& line)
{
    endProgress();
    write (STDERR_FILENO, line + "\n");
}

int CliTerminal::getColumns() const
{
    winsize size {};

    // Asked again for each bar, so a resized window is followed. Widths under 20, including a
    // reported 0, fall back to 80.
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
        return size.ws_col;

    return 80;
}

juce::String CliTerminal::formatSize (double bytes)
{
    if (bytes >= 1024.0 * 1024.0 * 1024.0)  return juce::String (bytes / (1024.0 * 1024.0 * 1024.0), 2) + " GB";
    if (bytes >= 1024.0 * 1024.0)           return juce::String (bytes / (1024.0 * 1024.0), 1) + " MB";
    if (bytes >= 1024.0)                    return juce::String (bytes / 1024.0, 1) + " KB";
    return juce::String ((juce::int64) bytes) + " B";
}

juce::String CliTerminal::makeBar (const juce::String& name, double downloaded, double total,
                                   double elapsedSeconds, int columns)
{
    // An unknown total (0) gives a fraction of 0 and leaves the time as "--:--". The speed is the
    // average since the start, not the current rate.
    const auto fraction = total > 0.0 ? juce::jlimit (0.0, 1.0, downloaded / total) : 0.0;
    const auto speed = elapsedSeconds > 0.0 ? downloaded / elapsedSeconds : 0.0;
    juce::String left = "--:--";

    if (speed > 0.0 && total > downloaded)
    {
        // Rounded up, so time left never shows as zero while bytes are missing. 90 seconds give
        // "01:30" and 5400 give "1h30".
        const auto seconds = (int) std::ceil ((total - downloaded) / speed);
        left = seconds >= 3600 ? juce::String (seconds / 3600) + "h" + juce::String ((seconds / 60) % 60).paddedLeft ('0', 2)
                               : juce::String (seconds / 60).paddedLeft ('0', 2) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
    }
    else if (total > 0.0 && downloaded >= total)
    {
        left = "00:00";
    }

    auto tail = " " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "% "
              + formatSize (downloaded) + " / " + formatSize (total) + " "
              + formatSize (speed) + "/s " + left;

    auto label = name.length() > 24 ? name.substring (0, 21) + "..." : name;
    // The 3 stands for " [" and "]", the 1 for a free last column that keeps the line from
    // wrapping. With 80 columns, a label of 3 and a tail of 39, the bar gets 34 cells, and 17 are
    // filled at 50%.
    const auto barWidth = columns - 1 - label.length() - 3 - tail.length();

    if (barWidth < 10)
        return (label + tail).substring (0, columns - 1);

    const auto filled = (int) (fraction * barWidth);
    return label + " [" + juce::String::repeatedString ("#", filled)
                 + juce::String::repeatedString ("-", barWidth - filled) + "]" + tail;
}

void CliTerminal::showProgress (const juce::String& name, double downloaded, double total, double elapsedSeconds)
{
    if (errorTerminal)
    {
        // The carriage return draws over the previous bar, and the escape sequence clears what a
        // longer one left behind.
        write (STDERR_FILENO, "\r" + makeBar (name, downloaded, total, elapsedSeconds, getColumns()) + "\x1b[K");
        barShown = true;
        return;
    }

    // Without a terminal: a line at the start, every ten percent at most every two seconds,
    // and at the end.
    const auto percent = total > 0.0 ? (int) (100.0 * downloaded / total) : 0;
    const auto now = juce::Time::getMillisecondCounter();

    // A new name resets the percentage to -1, which gets its first line past the limits below.
    if (name != lastPlainName)
    {
        lastPlainName = name;
        lastPlainPercent = -1;
    }

    if (percent == lastPlainPercent)
        return;

    // After a line at 12%, 19% is skipped as the same ten, and 20% is printed only if 2 seconds
    // have passed. 100% skips both limits. The unsigned subtraction stays right when the
    // millisecond counter wraps.
    if (lastPlainPercent >= 0 && percent < 100 && (percent / 10 == lastPlainPercent / 10 || now - lastPlainLine < 2000))
        return;

    lastPlainPercent = percent;
    lastPlainLine = now;
    write (STDERR_FILENO, "Downloading " + name + ": " + juce::String (percent) + "% ("
                              + formatSize (downloaded) + " of " + formatSize (total) + ")\n");
}

// Does nothing unless a bar is on screen, so it can be called before any output and again from the
// destructor.
void CliTerminal::endProgress()
{
    if (! barShown)
        return;

    barShown = false;
    write (STDERR_FILENO, "\n");
}
