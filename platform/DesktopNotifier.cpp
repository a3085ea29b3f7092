/*
 * Shows desktop notifications by running gdbus on a background thread, so the caller doesn't wait
 * for the service. notify builds the arguments and leaves them in pending under the lock; run
 * takes them out and makes the call. One call runs at a time, and a notification that arrives
 * meanwhile is logged and dropped, not queued. The log callback is called from both threads.
 */
#include "DesktopNotifier.h"
#include "PlatformProcess.h"

DesktopNotifier::DesktopNotifier (LogCallback logCallback)
    : juce::Thread ("orvelant_notifier"), log (logCallback)
{
}

DesktopNotifier::~DesktopNotifier()
{
    // The running call polls threadShouldExit, so the signal has to come before the wait.
    signalThreadShouldExit();
    waitForThreadToExit (1000);
}

bool DesktopNotifier::hasSessionBus()
{
    if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty())
        return true;

    // The bus of the user's session where no address is exported (systemd's user bus).
    auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    return runtime.isNotEmpty() && juce::File (runtime).getChildFile ("bus").exists();
}

// Makes a quoted string for gdbus to parse: say "hi" becomes "say \"hi\"". Control characters,
// line breaks included, turn into spaces.
juce::String DesktopNotifier::quote (const juce::String& text)
{
    juce::String result ("\"");

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;

        if (c == '\\' || c == '"')
            result << '\\' << juce::String::charToString (c);
        else if (c < 0x20 || c == 0x7f)
            result << ' ';
        else
            result << juce::String::charToString (c);
    }

    return result + "\"";
}

// The texts are shortened before quoting, so the cut can't remove the closing quote or split an
// escape.
juce::StringArray DesktopNotifier::makeArguments (const juce::String& summary, const juce::String& body)
{
    // Typed values: the call goes out as Notify (susssasa{sv}i) even where the service can't be
    // asked for its interface first.
    return { "gdbus", "call", "--session", "--timeout", juce::String (callLimitMs / 1000),
             "--dest", "org.freedesktop.Notifications",
             "--object-path", "/org/freedesktop/Notifications",
             "--method", "org.freedesktop.Notifications.Notify",
             quote (appName), "uint32 0", quote (iconName), quote (summary.substring (0, 200)),
             quote (body.substring (0, 1000)), "@as []", "@a{sv} {}", "int32 -1" };
}

// true means the call was started; a later failure only reaches the log.
bool DesktopNotifier::notify (const juce::String& summary, const juce::String& body)
{
    if (! hasSessionBus())
    {
        log ("No notification - no session bus: " + summary);
        return false;
    }

    if (PlatformProcess::findProgram ("gdbus", {}) == juce::File())
    {
        log ("No notification - gdbus is not installed: " + summary);
        return false;
    }

    {
        std::lock_guard<std::mutex> guard (lock);

        if (isThreadRunning())
        {
            log ("No notification - the last one is still on its way: " + summary);
            return false;
        }

        pending = makeArguments (summary, body);
    }

    log ("Notification: " + summary + " - " + body);
    waitForThreadToExit (1000);
    startThread();
    return true;
}

void DesktopNotifier::run()
{
    juce::StringArray arguments;

    {
        std::lock_guard<std::mutex> guard (lock);
        arguments.swapWith (pending);
    }

    juce::String output, error;
    // Allows a second more than gdbus's own timeout, so that gdbus can report the timeout itself.
    auto code = PlatformProcess::runCaptured (arguments, callLimitMs + 1000, [this] { return threadShouldExit(); },
                                              output, error, 4096);

    if (code != 0)
        log ("Notification not shown: " + (error.isNotEmpty() ? error : output.trim()));
}
