/*
 * Accepts loopback connections one after another on a background thread and hands each to serve(),
 * while a lock guards the recorded texts that other threads read.
 */
#include "LoopbackListener.h"

LoopbackListener::LoopbackListener (const juce::String& threadName)  : juce::Thread (threadName) {}

LoopbackListener::~LoopbackListener()
{
    stop();
}

bool LoopbackListener::start()
{
    if (! listener.createListener (0, "127.0.0.1"))
        return false;

    startThread();
    return true;
}

void LoopbackListener::stop()
{
    signalThreadShouldExit();
    // Closing the socket ends the wait in run(), which then gets no connection and leaves its
    // loop. Without it stopThread() could run into its 4 s limit.
    listener.close();
    stopThread (4000);
}

juce::String LoopbackListener::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort());
}

juce::StringArray LoopbackListener::getRecorded() const
{
    const juce::ScopedLock sl (lock);
    return recorded;
}

void LoopbackListener::record (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    recorded.add (text);
}

void LoopbackListener::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection == nullptr)
            break;

        serve (*connection);
        connection->close();
    }
}
