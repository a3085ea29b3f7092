#pragma once

#include <juce_core/juce_core.h>

class TransferThread;

/**
    Waits for the transfer threads of one requester (a Session or a ServerTask), one at a time
    or a few at once, and lets another thread stop the ones that are running.

    The waiting rule: a requester on the message thread keeps the message loop running in
    2 ms slices while it waits (pump); elsewhere, or when the request must block, it waits
    for the thread to end without a time limit. Once the program quits, a pumped wait asks the
    thread to stop before it blocks; a transfer sees a stop within a second.
*/
class TransferRunner
{
public:
    enum class WaitForm
    {
        pump,    /**< run the message loop on the message thread, block elsewhere */
        block    /**< block whatever the thread */
    };

    TransferRunner() = default;

    /** Registers the started transfer as the running one, waits for it in the given form and
        unregisters it. The caller then reads the result and deletes the transfer. */
    void waitFor (TransferThread& transfer, WaitForm form);

    /** Asks the running threads, if any, to exit and waits for them to end. Safe from any thread. */
    void stop();

    /** Stops the running thread as stop() does and refuses every later one: a transfer waited
        for from now on is asked to exit at once, and fetchText and fetchBinary start none
        (their failure is "stopped"). For a requester whose program is ending. */
    void close();

    /** True once close() was called. */
    bool isClosed() const;

    /** True while a thread is being waited for. */
    bool isBusy() const;

    /** Runs one URLThread named threadName and returns its answer (empty when none came, and
        then why in failure when it is given). */
    juce::String fetchText (const juce::String& threadName, const juce::String& address,
                            const juce::String& body, WaitForm form, juce::String* failure = nullptr);

    /** Runs a URLThread named threadName for each address (with the body of the same index), up
        to maxAtOnce of them at a time, and returns their answers in the same order: empty where
        none came, and then why at the same index of failures. Waiting is as for fetchText;
        stop() and close() reach every one that runs. */
    juce::StringArray fetchTexts (const juce::String& threadName, const juce::StringArray& addresses,
                                  const juce::StringArray& bodies, WaitForm form, int maxAtOnce,
                                  juce::StringArray& failures);

    /** Runs one URLBinaryThread named threadName; returns its succeeded flag and, when true,
        the received bytes in data (when false, why in failure when it is given). */
    bool fetchBinary (const juce::String& threadName, const juce::String& address,
                      const juce::String& body, WaitForm form, juce::MemoryBlock& data,
                      juce::String* failure = nullptr);

    /** Waits for a transfer by the rule, without registering it. */
    static void wait (TransferThread& transfer, WaitForm form);

    /** Waits for any other thread by the same rule. */
    static void wait (juce::Thread& thread, WaitForm form);

private:
    void add (TransferThread&);
    void remove (TransferThread&);

    juce::CriticalSection lock;
    juce::Array<TransferThread*> running;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferRunner)
};
