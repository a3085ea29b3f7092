#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    Standard input, output and error of orvelant-cli as a terminal sees them: whether each is a
    terminal, the password prompt without echo, the yes/no prompt, the progress bar and the plain
    progress lines.

    Ctrl-C only sets a flag here (installInterruptHandler); the prompts give up when they see it
    and the job loop stops the job.
*/
class CliTerminal
{
public:
    CliTerminal();
    ~CliTerminal();

    /** While interrupts are held (a job, a scan or the password prompt runs), SIGINT and
        SIGTERM set the interrupt flag and nothing else, and the message loop stops what runs;
        otherwise they end the program as by default. */
    static void installInterruptHandler();
    static void holdInterrupts (bool hold) noexcept;
    static bool isInterrupted() noexcept;
    static void clearInterrupt() noexcept;

    /** Holds interrupts while it exists. */
    struct ScopedInterruptHold
    {
        ScopedInterruptHold()   { holdInterrupts (true); }
        ~ScopedInterruptHold()  { holdInterrupts (false); }
    };

    bool isInputTerminal() const noexcept      { return inputTerminal; }
    bool isErrorTerminal() const noexcept      { return errorTerminal; }

    /** Asks for a password on the terminal with echo off (restored however the read ends).
        Returns false when there is no terminal, the input ended or Ctrl-C was pressed. */
    bool readPassword (const juce::String& prompt, juce::String& password);

    /** Reads one line of standard input (the password of --password-stdin), without its line
        break; at most 4096 bytes. False when nothing could be read. */
    bool readInputLine (juce::String& line);

    /** Asks a yes/no question on the terminal: true for y or yes. No (false) when the input
        ends, Ctrl-C is pressed or the answer is anything else. */
    bool askYesNo (const juce::String& question);

    /** A line on standard error, clearing the progress bar first. */
    void printError (const juce::String& line);

    /** The job's download progress: a bar with size, speed and time left on a terminal, a
        plain line every few seconds (and at the end) otherwise. */
    void showProgress (const juce::String& name, double downloaded, double total, double elapsedSeconds);

    /** The bar is done with (the download ended): the next line starts clean. */
    void endProgress();

    /** The bar's text for a width in columns (for tests of its layout). */
    static juce::String makeBar (const juce::String& name, double downloaded, double total,
                                 double elapsedSeconds, int columns);

    /** "1.5 MB" and the like. */
    static juce::String formatSize (double bytes);

private:
    enum class LineResult { line, ended, interrupted };
    LineResult readLine (juce::String& line, size_t limit);
    void write (int fd, const juce::String& text);
    int getColumns() const;

    const bool inputTerminal, errorTerminal;
    bool barShown = false;
    juce::uint32 lastPlainLine = 0;
    int lastPlainPercent = -1;
    juce::String lastPlainName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliTerminal)
};
