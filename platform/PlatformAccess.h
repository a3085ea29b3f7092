#pragma once

#include <juce_core/juce_core.h>

/**
    Access rights on files of Windows-form paths.

    The host has no access lists: the group "Users" (every local user) maps to the file's group
    and to all other users, and full access to read and write permission for them, plus execute
    where the owner may execute. The rights the file had for its owner are left alone; any
    earlier rights for the others are replaced, as a new access list would replace them.
*/
class PlatformAccess
{
public:
    /** Gives every local user full access to the file; false when it does not exist or the
        change failed. */
    static bool grantFullAccessToUsers (const juce::String& windowsPath);

private:
    PlatformAccess() = delete;
};
