#pragma once

#include <juce_core/juce_core.h>

/**
    String values under HKEY_LOCAL_MACHINE, with a 32-bit and a 64-bit view.

    Values are kept in "orvelant.registry" inside the prefix (see WinePaths). When the prefix holds
    Wine's own "system.reg", a value missing from ours is read from there: the 64-bit view from the
    key itself and the 32-bit view from its Wow6432Node twin. Wine's files are never written.

    Paths are written as "HKEY_LOCAL_MACHINE\<key>\<value name>"; "HKLM\" is accepted as well.
    Key and value names ignore letter case, like Windows.
*/
class PlatformRegistry
{
public:
    enum class View
    {
        programDefault,   /**< The view of a 32-bit program on 64-bit Windows: the 32-bit one. */
        view32,
        view64
    };

    /** The value's text, or an empty string when it is missing. */
    static juce::String getValue (const juce::String& path, View view = View::programDefault);

    /** True when the value exists in the view. */
    static bool valueExists (const juce::String& path, View view = View::programDefault);

    /** Creates or replaces a value; returns false when the path is not under HKEY_LOCAL_MACHINE
        or the registry file could not be written. */
    static bool setValue (const juce::String& path, const juce::String& value, View view = View::programDefault);

    /** Removes a value from our registry file (Wine's stays untouched). */
    static bool deleteValue (const juce::String& path, View view = View::programDefault);

    /** The file that holds the values. */
    static juce::File getRegistryFile();

    /** Reads Wine's system registry, when the prefix has one, ahead of the first look-up that
        needs it (the program calls it on a thread of its own as it starts). */
    static void preloadWineRegistry();

private:
    struct ValuePath { juce::String key, name; bool valid = false; };

    /** Our registry file, loaded, with the element of one value (or nullptr when it's missing). */
    struct OpenValue
    {
        juce::File file;
        std::unique_ptr<juce::XmlElement> xml;
        juce::XmlElement* value = nullptr;
        juce::String key, name;
        ValuePath wine;

        bool write();
    };

    /** Loads the file and finds the value; the caller holds the registry lock. */
    static bool openValue (const juce::String& path, View view, OpenValue& opened);
    static ValuePath splitPath (const juce::String& path);
    static juce::String viewKey (const ValuePath&, View);
    static juce::String readWineValue (const ValuePath&, View);
};
