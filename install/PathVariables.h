#pragma once

#include <juce_core/juce_core.h>

#include "settings/SettingsBlock.h"

/**
    The server's folder names ("$PLUGIN\", "$REPOSITORY\", "$SYSTEM32\", ...) and the settings
    they stand for. A name is resolved with a target mask and the kind of product being
    installed; an unknown name resolves to empty text.
*/
class PathVariables
{
public:
    /** The product-kind flags that change where "$PLUGIN\" points. */
    struct ProductKind
    {
        bool s3 = false, sorvex = false, s4 = false, a14 = false;
    };

    enum MaskBits
    {
        bit32        = 0x1,
        bit64        = 0x2,
        pluginA      = 0x4,
        pluginB      = 0x8,
        vst2         = 0x4000,
        vst3         = 0x8000,
        component    = 0x10000,
        aax          = 0x20000
    };

    /** The folder text the variable names (compared exactly). */
    static juce::String resolve (const juce::String& variable, int targetMask,
                                 const SettingsBlock& settings, ProductKind kind);

    /** The plug-in folder for a mask and product kind; empty when the mask names none. */
    static juce::String resolvePluginFolder (int targetMask, const SettingsBlock& settings, ProductKind kind);

    /** The extension of the plug-in format a mask names: ".dll" for VST2 whatever else is set,
        else the last of ".vst3", ".component", ".aaxplugin" whose bit is set, else empty. */
    static juce::String formatExtension (int targetMask);

private:
    PathVariables() = delete;
};
