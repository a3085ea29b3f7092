#include "ShellOpen.h"
#include "PlatformProcess.h"

bool ShellOpen::open (const juce::String& target, juce::String& errorText)
{
    auto text = target.trim();

    // The handler would read a leading "-" as an option of its own.
    if (text.isEmpty() || text.startsWithChar ('-'))
    {
        errorText = "Nothing to open: " + target;
        return false;
    }

    return PlatformProcess::startDetached ({ handlerProgram, text }, {}, errorText);
}
