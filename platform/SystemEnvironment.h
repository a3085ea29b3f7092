#pragma once

#include <juce_core/juce_core.h>

/**
    The machine-wide environment that Windows programs start with: the "Path" value of
    HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment, kept by
    PlatformRegistry, and the notice that tells running programs the environment has changed.

    Windows sends that notice to every top-level window; here it goes to the listeners registered
    in this program, called on the thread that changed the value.
*/
class SystemEnvironment
{
public:
    /** The registry path of the machine-wide "Path" value. */
    static juce::String getSystemPathValuePath();

    /** The machine-wide "Path" value; empty when it is missing. */
    static juce::String getSystemPath();

    /** True when folder is a whole element of a ";"-separated path value: it starts the value or
        follows a ";", and ends the value or is followed by a ";". The comparison is exact. */
    static bool containsElement (const juce::String& pathValue, const juce::String& folder);

    /** Appends a folder to the machine-wide "Path" unless it is an element already, then sends
        the "Environment" notice. An empty folder changes nothing.
        @returns true when the value was changed and written */
    static bool addFolderToSystemPath (const juce::String& folder);

    //==============================================================================
    /** Hears the settings-change notice. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** @param area  what changed, e.g. "Environment" */
        virtual void settingChanged (const juce::String& area) = 0;
    };

    static void addListener (Listener* listener);
    static void removeListener (Listener* listener);

    /** Tells every listener that a setting of the area has changed. */
    static void broadcastSettingChange (const juce::String& area);

private:
    SystemEnvironment() = delete;
};
