/*
 * Deletes a fixed list of work folders from a stage area while holding its lock, then creates the
 * temporary folder named by the settings.
 */
#include "StageAreaPurge.h"
#include "platform/StageAreaLock.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "settings/SettingsBlock.h"

juce::String StageAreaPurge::purge (const SettingsBlock& settings, const juce::String& path)
{
    if (path.isEmpty())
        return notDefined;

    StageAreaLock lock;

    // A lock that fails for a reason other than another holder doesn't stop the purge.
    if (! lock.tryAcquire (WinePaths::toHost (path)) && lock.isHeldElsewhere())
        return Session::anotherInstanceInstalling;

    // The work folders of the install engine; anything else in the stage area stays.
    for (auto* name : { "VELTA", "OrvelantTemp", "ENGINE", "FRAMEWORK", "INSTALLER", "S3LIB", "S4LIB", "SORVEX", "UPDATE" })
    {
        // Joined as plain text, so the path must bring its own separator.
        auto folder = WinePaths::toHost (path + settings.uuid + name);

        if (folder.isDirectory())
            folder.deleteRecursively();
    }

    WinePaths::toHost (settings.getTemporaryFolder()).createDirectory();
    return {};
}
