#include "MessageLoopWaker.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace juce
{
    // JUCE's own step of the message loop (messages/juce_MessageManager.cpp uses it for
    // runDispatchLoopUntil): dispatches what is pending, or sleeps until the next event.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    std::atomic<int> wakeFd { -1 };

    /** The eventfd, made and registered with the event loop on the message thread's first wait. */
    bool registerWakeFd()
    {
        if (wakeFd.load() >= 0)
            return true;

        int fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (fd < 0)
            return false;

        juce::LinuxEventLoop::registerFdCallback (fd, [] (int readable)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read (readable, &count, sizeof (count));
        });

        wakeFd = fd;
        return true;
    }
}

bool MessageLoopWaker::dispatchUntil (const std::function<bool()>& done)
{
    auto* messageManager = juce::MessageManager::getInstance();
    jassert (messageManager->isThisTheMessageThread());

    if (! registerWakeFd())
    {
        // No eventfd: the loop in slices of a few milliseconds, as JUCE offers it.
        while (! done())
            if (! messageManager->runDispatchLoopUntil (2))
                return false;

        return true;
    }

    while (! done())
    {
        if (messageManager->hasStopMessageBeenSent())
            return false;

        // Sleeps until an event: a message, a window event, or a wake().
        juce::dispatchNextMessageOnSystemQueue (false);
    }

    return true;
}

void MessageLoopWaker::wake() noexcept
{
    if (auto fd = wakeFd.load(); fd >= 0)
    {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write (fd, &one, sizeof (one));
    }
}
