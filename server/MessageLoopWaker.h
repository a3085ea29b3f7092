#pragma once

#include <juce_events/juce_events.h>

/**
    Lets a worker wake the message thread while that thread waits for the worker inside the
    message loop: a request made from the window waits by dispatching the loop's events, and
    the end of its transfer is one of those events, so the wait ends the moment the answer is
    there instead of at the next poll of a flag.

    An eventfd, registered with JUCE's Linux event loop, is written by wake() from any thread;
    the loop wakes up, the registered callback empties it, and the waiter looks at its
    transfer again.
*/
class MessageLoopWaker
{
public:
    /** Dispatches the message loop's events until done() is true or the program is ending;
        false in the latter case. Call on the message thread only. A worker that makes done()
        true calls wake() afterwards. */
    static bool dispatchUntil (const std::function<bool()>& done);

    /** Wakes a message thread that waits in dispatchUntil(). Any thread. */
    static void wake() noexcept;

private:
    MessageLoopWaker() = delete;
};
