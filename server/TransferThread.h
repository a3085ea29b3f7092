#pragma once

#include <juce_core/juce_core.h>

/**
    The base of the three transfer threads: a thread that runs one transfer and then tells a
    waiting requester at once that it has ended, so a blocked requester wakes as soon as the
    answer is there instead of polling for the thread's end.
*/
class TransferThread  : public juce::Thread
{
public:
    using juce::Thread::Thread;

    /** Runs the transfer, then wakes whoever waits in waitUntilEnded. */
    void run() final;

    /** Blocks until the thread has ended (no time limit). */
    void waitUntilEnded();

protected:
    /** The transfer itself, on this thread. */
    virtual void transfer() = 0;

private:
    juce::WaitableEvent ended { true };
};
