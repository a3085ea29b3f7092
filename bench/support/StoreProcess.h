#pragma once

#include <juce_core/juce_core.h>

/**
    The store as a process of its own, as the program meets it: `orvelant-store` from beside the
    benchmark, on a free port of 127.0.0.1, serving a catalogue folder. An in-process store would
    share the benchmark's process and cores with the client and flatter or spoil its figures.
*/
class StoreProcess
{
public:
    StoreProcess() = default;
    ~StoreProcess()                                 { stop(); }

    /** Starts the store; false (with the reason in getError()) when it didn't come up. */
    bool start (const juce::File& catalogue)
    {
        auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("orvelant-store");

        if (! program.existsAsFile())
            return failed ("orvelant-store is not built beside the benchmark: " + program.getFullPathName());

        if (! process.start (juce::StringArray { program.getFullPathName(), "--catalogue", catalogue.getFullPathName(), "--port", "0" },
                             juce::ChildProcess::wantStdOut))
            return failed ("orvelant-store could not be started");

        // Its first line names the address: "orvelant-store: serving DIR on http://127.0.0.1:PORT (port PORT)".
        juce::String line;
        auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! line.containsChar ('\n') && juce::Time::getMillisecondCounter() < deadline)
        {
            // One byte at a time: the framework's read waits until its whole buffer is filled.
            char c = 0;

            if (process.readProcessOutput (&c, 1) != 1)
                break;

            line += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
        }

        address = line.fromFirstOccurrenceOf (" on ", false, false).upToFirstOccurrenceOf (" ", false, false).trim();

        if (! address.startsWith ("http://"))
            return failed ("orvelant-store did not say where it listens: " + line.trim());

        return true;
    }

    void stop()
    {
        if (process.isRunning())
        {
            process.kill();
            process.waitForProcessToFinish (5000);
        }
    }

    /** "http://127.0.0.1:PORT" */
    const juce::String& getBaseAddress() const noexcept     { return address; }
    const juce::String& getError() const noexcept            { return error; }

private:
    bool failed (const juce::String& why)
    {
        error = why;
        stop();
        return false;
    }

    juce::ChildProcess process;
    juce::String address, error;

    JUCE_DECLARE_NON_COPYABLE (StoreProcess)
};
