/*
 * Reads and extends the machine-wide path value in the registry and passes change notices to the
 * listeners in this process. An addition reads, checks and writes under pathLock, so two threads
 * can't overwrite each other's folder. That lock is released before the notice goes out; the
 * listeners then run under the list's own lock.
 */
#include "SystemEnvironment.h"
#include "PlatformRegistry.h"

namespace
{
    juce::CriticalSection pathLock;

    struct Listeners
    {
        juce::CriticalSection lock;
        juce::Array<SystemEnvironment::Listener*> list;
    };

    Listeners& listeners()
    {
        // Built on the first call, so it is ready even for a listener registered during static
        // initialisation.
        static Listeners instance;
        return instance;
    }
}

juce::String SystemEnvironment::getSystemPathValuePath()
{
    return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment\\Path";
}

juce::String SystemEnvironment::getSystemPath()
{
    return PlatformRegistry::getValue (getSystemPathValuePath());
}

bool SystemEnvironment::containsElement (const juce::String& pathValue, const juce::String& folder)
{
    if (folder.isEmpty())
        return false;

    const auto length = folder.length();

    // A hit inside a longer element doesn't end the search. For "C:\A" in "C:\AB;C:\A", the hit at
    // 0 is followed by "B" and is passed over; the one at 6 follows the ";" and ends the value, so
    // it counts.
    for (int index = pathValue.indexOf (folder); index >= 0; index = pathValue.indexOf (index + 1, folder))
    {
        const bool startsElement = index == 0 || pathValue[index - 1] == ';';
        const bool endsElement = index + length == pathValue.length() || pathValue[index + length] == ';';

        if (startsElement && endsElement)
            return true;
    }

    return false;
}

bool SystemEnvironment::addFolderToSystemPath (const juce::String& folder)
{
    if (folder.isEmpty())
        return false;

    {
        const juce::ScopedLock sl (pathLock);
        auto value = getSystemPath();

        if (containsElement (value, folder))
            return false;

        // An empty value gets no ";" in front, which would leave an empty first element.
        auto newValue = value.isEmpty() ? folder : value + ";" + folder;

        if (! PlatformRegistry::setValue (getSystemPathValuePath(), newValue))
            return false;
    }

    broadcastSettingChange ("Environment");
    return true;
}

//==============================================================================
void SystemEnvironment::addListener (Listener* listener)
{
    auto& l = listeners();
    const juce::ScopedLock sl (l.lock);
    l.list.addIfNotAlreadyThere (listener);
}

void SystemEnvironment::removeListener (Listener* listener)
{
    auto& l = listeners();
    const juce::ScopedLock sl (l.lock);
    l.list.removeAllInstancesOf (listener);
}

void SystemEnvironment::broadcastSettingChange (const juce::String& area)
{
    auto& l = listeners();
    const juce::ScopedLock sl (l.lock);

    for (auto* listener : l.list)
        listener->settingChanged (area);
}
