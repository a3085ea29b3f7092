#pragma once

#include <juce_events/juce_events.h>
#include "settings/LogCallback.h"

#include <mutex>

/**
    Desktop notifications through the freedesktop notification service on the session bus
    ("org.freedesktop.Notifications"), sent with GLib's "gdbus" tool, never through a shell.

    notify() returns at once: the call runs on a thread of this object, bounded by callLimitMs,
    and a stop (or the destructor) ends it within a second. Without a session bus, without the
    tool or without a service nothing is shown, nothing waits and nothing is reported but a log
    line.
*/
class DesktopNotifier  : private juce::Thread
{
public:
    explicit DesktopNotifier (LogCallback log);
    ~DesktopNotifier() override;

    /** Sends the notification unless one is being sent; returns false when none can be sent
        (no session bus, no tool, one still on its way). */
    bool notify (const juce::String& summary, const juce::String& body);

    /** True when a session bus is there to send to. */
    static bool hasSessionBus();

    /** The arguments of the tool's call for one notification. */
    static juce::StringArray makeArguments (const juce::String& summary, const juce::String& body);

    /** A text as a GVariant string literal, in double quotes; control characters become
        blanks. */
    static juce::String quote (const juce::String& text);

    static constexpr int callLimitMs = 5000;
    static constexpr const char* appName = "Orvelant Desktop";
    static constexpr const char* iconName = "orvelant";

private:
    void run() override;

    LogCallback log;
    std::mutex lock;
    juce::StringArray pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopNotifier)
};
