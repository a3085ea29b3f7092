/*
 * Fills a SettingsBlock with the program's folder and file paths and creates the folders it needs.
 * prepareFolders() has to come first, because it overwrites the path fields with defaults and
 * empties the stage area; values loaded afterwards can then replace them. checkStageArea() works
 * on the resulting stage area and changes the block when that folder is unusable, while
 * publishRepositoryPath() writes the block's repository path back to the registry value that
 * prepareFolders() reads.
 */
#include "AppFolders.h"
#include "platform/KnownFolders.h"
#include "platform/PlatformRegistry.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"

using juce::String;

String AppFolders::getDefaultStageArea()
{
    return KnownFolders::getApplicationData() + "\\Brenholt\\Orvelant\\Stagearea\\";
}

void AppFolders::prepareFolders (SettingsBlock& block)
{
    prepareFolders (block, KnownFolders::getProgramFolder());
}

String AppFolders::findResourcesFolder (const String& programFolder)
{
    // Beside the program when a skin is there, otherwise in the user's application data.
    auto candidate = programFolder + "/Resources/";

    // Only the Skin folder decides: a Resources folder without one is passed over, even if it
    // holds settings.
    return WinePaths::toHost (candidate + "Skin/").isDirectory() ? candidate
                                                                 : KnownFolders::getApplicationData() + "/Brenholt/Orvelant/";
}

String AppFolders::findSkinFolder (const String& programFolder)
{
    auto besideProgram = programFolder + "/Resources/Skin/";

    if (WinePaths::toHost (besideProgram).isDirectory())
        return besideProgram;

    // An installed program (bin/orvelant) finds its skin in its installation's shared data
    // (share/orvelant/Skin), which the user may not be able to write; its own files stay in the
    // user's application data.
    auto installedSkin = WinePaths::toHost (programFolder).getParentDirectory().getChildFile (installedSkinFolder);

    // With the program in /opt/x/bin, the parent is /opt/x and the folder tested is
    // /opt/x/share/orvelant/Skin.
    if (installedSkin.isDirectory())
        return WinePaths::toWindows (installedSkin) + "\\";

    // The place beside the program was ruled out above, so this gives the application data folder,
    // whether or not a skin exists there.
    return findResourcesFolder (programFolder) + "Skin/";
}

void AppFolders::prepareFolders (SettingsBlock& block, const String& programFolder)
{
    block.programFolder = programFolder;
    block.resourcesFolder = findResourcesFolder (programFolder);
    block.skinFolder = findSkinFolder (programFolder);
    // These paths build on resourcesFolder, so it must be set before them; skinFolder may lie
    // elsewhere.
    block.settingsFile     = block.resourcesFolder + "orvelant.settings";
    block.serversFile      = block.resourcesFolder + "orvelant.servers";
    block.thumbnailsFolder = block.resourcesFolder + "Thumbnails/";
    block.cacheFile        = block.resourcesFolder + "orvelant.cache";

    // Failures are not reported here: the files written later report their own.
    WinePaths::toHost (block.resourcesFolder).createDirectory();
    WinePaths::toHost (block.thumbnailsFolder).createDirectory();

    block.vst2x86PluginPath = "c:\\Program Files (x86)\\Steinberg\\Vstplugins\\";
    block.vst2x64PluginPath = "c:\\Program Files\\Steinberg\\Vstplugins\\";
    block.vst3x86PluginPath = "c:\\Program Files (x86)\\Common Files\\VST3\\";
    block.vst3x64PluginPath = "c:\\Program Files\\Common Files\\VST3\\";
    block.aaxx86PluginPath  = "c:\\Program Files (x86)\\Common Files\\Avid\\Audio\\Plug-Ins\\";
    block.aaxx64PluginPath  = "c:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\\";

    // A path stored by publishRepositoryPath() can come back here on a later run; an empty result
    // gives the fixed default.
    block.s4RepositoryPath = PlatformRegistry::getValue (repositoryRegistryValue);

    if (block.s4RepositoryPath.isEmpty())
        block.s4RepositoryPath = "c:\\sorvex4temprepository\\";

    if (SystemInfo::is64BitWindows())
    {
        // On 64-bit Windows the 32-bit system files are in SysWOW64. Sysnative is an alias that
        // only 32-bit processes see, and it leads them to the real System32, which they would
        // otherwise be redirected away from.
        block.system32Path = "c:\\Windows\\SysWOW64\\";
        block.system64Path = "c:\\Windows\\Sysnative\\";
    }
    else
    {
        block.system32Path = "c:\\Windows\\System32\\";
        block.system64Path = "c:\\Windows\\System32\\";
    }

    block.aaxPresetsPath = KnownFolders::getUserHome() + "\\Documents\\Pro Tools\\Plug-In Settings\\";
    block.tavlinSWSettingsPath = KnownFolders::getApplicationData() + "\\Brenholt\\TavlinSystemWide\\";
    block.tavlinSphereSWSettingsPath = KnownFolders::getApplicationData() + "\\Brenholt\\TavlinSphereSystemWide\\";
    // Left empty so that checkStageArea() puts in the default if nothing else sets it.
    block.stageAreaPath.clear();
}

void AppFolders::checkStageArea (SettingsBlock& block, const std::function<void (const String&)>& showWarning)
{
    if (block.stageAreaPath.isEmpty())
        block.stageAreaPath = getDefaultStageArea();

    auto stageArea = WinePaths::toHost (block.stageAreaPath);

    // The empty file is tested first, so createDirectory() is never called on it. A folder that
    // already exists passes.
    if (stageArea == juce::File() || ! stageArea.createDirectory().wasOk() || ! stageArea.isDirectory())
    {
        if (showWarning)
            showWarning (stageAreaWarning);

        // Replaced in the block itself, before getTemporaryFolder() is called below, so that the
        // temporary folder belongs to the area really in use.
        block.stageAreaPath = getDefaultStageArea();
        WinePaths::toHost (block.stageAreaPath).createDirectory();
    }

    // The download steps report their own errors when this fails.
    if (auto temporary = WinePaths::toHost (block.getTemporaryFolder()); temporary != juce::File())
        temporary.createDirectory();
}

void AppFolders::publishRepositoryPath (const SettingsBlock& block)
{
    // Windows keeps separate 32-bit and 64-bit copies of HKEY_LOCAL_MACHINE\SOFTWARE, so both are
    // written for programs of either kind to find the same path.
    PlatformRegistry::setValue (repositoryRegistryValue, block.s4RepositoryPath, PlatformRegistry::View::view32);
    PlatformRegistry::setValue (repositoryRegistryValue, block.s4RepositoryPath, PlatformRegistry::View::view64);
}
