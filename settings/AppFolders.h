#pragma once

#include "SettingsBlock.h"

/**
    Where the program keeps its own files, the defaults of the folder settings and the checks of
    the stage area. All paths are in Windows form.
*/
class AppFolders
{
public:
    /** Computes the resources, skin, settings, servers, thumbnails and cache locations from the
        program folder, creates the resources and thumbnails folders, and fills the defaults of the
        folder settings. Runs before the settings file is read. */
    static void prepareFolders (SettingsBlock& block);

    /** The same, for a given program folder. */
    static void prepareFolders (SettingsBlock& block, const juce::String& programFolder);

    /** Where prepareFolders() puts the resources (settings, thumbnails) and the skin for a
        program in programFolder; nothing is created. */
    static juce::String findResourcesFolder (const juce::String& programFolder);
    static juce::String findSkinFolder (const juce::String& programFolder);

    /** Makes sure the stage area and the temporary folder inside it exist. When the stage area
        can't be created, showWarning gets the warning text and the default stage area is used. */
    static void checkStageArea (SettingsBlock& block, const std::function<void (const juce::String&)>& showWarning);

    /** Writes S4REPOSITORYPATH to the registry, through the 32-bit and then the 64-bit view. */
    static void publishRepositoryPath (const SettingsBlock& block);

    static juce::String getDefaultStageArea();

    /** Where an installed program's skin lies, relative to the folder above the program's. */
    static constexpr const char* installedSkinFolder = "share/orvelant/Skin";

    static constexpr const char* repositoryRegistryValue = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenholt Audio\\S4TempRepository";
    static constexpr const char* stageAreaWarning = "WARNING: Can not access stage area\n\nDefault stage area path will be used.\n";
};
