#pragma once

#include <juce_core/juce_core.h>

/**
    The base of the tests' small servers on loopback: a free port on 127.0.0.1, one connection
    at a time served on a thread of its own and closed after, and a record of what arrived, in
    arrival order. A server says what it does with a connection in serve(); its destructor calls
    stop() before its own members go.
*/
class LoopbackListener  : private juce::Thread
{
public:
    explicit LoopbackListener (const juce::String& threadName);
    ~LoopbackListener() override;

    /** Binds a free port on 127.0.0.1 and starts serving; false when it can't. */
    bool start();

    /** Stops serving; a connection being served ends within its reads' waits. */
    void stop();

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** What serve() recorded so far. */
    juce::StringArray getRecorded() const;

protected:
    virtual void serve (juce::StreamingSocket& connection) = 0;

    void record (const juce::String& text);
    bool shouldStop() const                    { return threadShouldExit(); }

private:
    void run() override;

    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    juce::StringArray recorded;
};
