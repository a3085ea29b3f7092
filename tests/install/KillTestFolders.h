#pragma once

#include "settings/SettingsBlock.h"

/** The folders of the kill test's jobs, the same for the job's child process and the test that
    checks what the job left in them. */
inline void useKillTestFolders (SettingsBlock& settings)
{
    settings.uuid = "{0A1B}";
    settings.vst2x64PluginPath = "c:\\VST2\\";
    settings.vst3x64PluginPath = "c:\\VST3\\";
    settings.vst3x86PluginPath = "c:\\VST3 x86\\";
    settings.aaxx64PluginPath = "c:\\AAX\\";
    settings.s4RepositoryPath = "c:\\Repo\\";
    settings.aaxPresetsPath = "c:\\Presets\\";
    settings.system32Path = "c:\\Windows\\SysWOW64\\";
    settings.system64Path = "c:\\Windows\\Sysnative\\";
    settings.engineType = 1;
}
