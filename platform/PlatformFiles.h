#pragma once

#include <juce_core/juce_core.h>

/** File attributes of Windows-form paths: read-only means no write permission on the host. */
class PlatformFiles
{
public:
    static bool isReadOnly (const juce::String& windowsPath);

    /** Sets or clears the read-only attribute; returns false when the file does not exist or the change failed. */
    static bool setReadOnly (const juce::String& windowsPath, bool readOnly);
};
