/*
 * Translates the server's folder variables and target masks into configured folders and file
 * extensions. Only the plug-in variable depends on the mask and product kind; the others map
 * straight to one setting. The functions keep no state, and empty text means that no folder or
 * extension applies.
 */
#include "PathVariables.h"

// The trailing backslash is part of the name and case matters, so "$PLUGIN" or "$plugin\" resolves
// to nothing.
juce::String PathVariables::resolve (const juce::String& variable, int mask,
                                     const SettingsBlock& settings, ProductKind kind)
{
    if (variable == "$AAXPRESET\\")                 return settings.aaxPresetsPath;
    if (variable == "$APPLICATIONS\\")              return {};   // no setting gives it a value
    if (variable == "$PLUGIN\\")                    return resolvePluginFolder (mask, settings, kind);
    // On 64-bit Windows, SysWOW64 holds the 32-bit system files and System32 the 64-bit ones, so
    // the numbers in the settings differ from those in the variables.
    if (variable == "$SYSWOW64\\")                  return settings.system32Path;
    if (variable == "$SYSTEMWOW64\\")               return settings.system32Path;
    if (variable == "$SYSTEM32\\")                  return settings.system64Path;
    if (variable == "$SORVEXREPOSITORY\\")          return settings.s4RepositoryPath;
    if (variable == "$REPOSITORY\\")                return settings.s4RepositoryPath;
    if (variable == "$TAVLINSYSTEMWIDE\\")          return settings.tavlinSWSettingsPath;
    if (variable == "$TAVLINSPHERESYSTEMWIDE\\")    return settings.tavlinSphereSWSettingsPath;

    return {};
}

juce::String PathVariables::resolvePluginFolder (int mask, const SettingsBlock& settings, ProductKind kind)
{
    if ((mask & (pluginA | pluginB)) == 0)
        return {};

    auto libraryFolder = [&]() -> juce::String
    {
        if (kind.s4 || kind.a14)   return settings.s4RepositoryPath + "Veltaplugins/";
        if (kind.s3)               return settings.s4RepositoryPath;
        return {};
    };

    // The 32-bit branch wins when both width bits are set: 0x4007 gives the 32-bit VST2 folder. If
    // it finds no format bit it falls through to the 64-bit test, which finds none either.
    if ((mask & bit32) != 0)
    {
        if (kind.s4 || kind.a14 || kind.s3)
            return libraryFolder();

        if ((mask & vst2) != 0)   return settings.vst2x86PluginPath;
        if ((mask & vst3) != 0)   return settings.vst3x86PluginPath;
        if ((mask & aax) != 0)    return settings.aaxx86PluginPath;
    }

    if ((mask & bit64) != 0)
    {
        if (kind.s4 || kind.a14 || kind.s3)
            return libraryFolder();

        if ((mask & vst2) != 0)   return settings.vst2x64PluginPath;
        if ((mask & vst3) != 0)   return settings.vst3x64PluginPath;
        if ((mask & aax) != 0)    return settings.aaxx64PluginPath;
    }

    return {};
}

juce::String PathVariables::formatExtension (int mask)
{
    if ((mask & vst2) != 0)
        return ".dll";

    juce::String extension;

    // Later assignments replace earlier ones, so 0x28000, with the VST3 and AAX bits, gives
    // ".aaxplugin".
    if ((mask & vst3) != 0)       extension = ".vst3";
    if ((mask & component) != 0)  extension = ".component";
    if ((mask & aax) != 0)        extension = ".aaxplugin";

    return extension;
}
