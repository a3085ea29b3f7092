#pragma once

#include <juce_core/juce_core.h>

/**
    Hands a file, a folder or a web address to the desktop's default handler ("xdg-open"), the
    way a double-click in the file manager or a click on a link would.

    The target is passed as one argument of its own, never through a shell, so that no character
    of a path or an address can change what runs; a file that happens to be a program is opened by
    its handler, not started.
*/
class ShellOpen
{
public:
    /** Starts the handler for the target (a host path or an address) and returns at once;
        false, with the reason in errorText, when it could not be started. */
    static bool open (const juce::String& target, juce::String& errorText);

    static constexpr const char* handlerProgram = "xdg-open";

private:
    ShellOpen() = delete;
};
