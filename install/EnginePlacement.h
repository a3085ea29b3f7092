#pragma once

#include <juce_core/juce_core.h>

/**
    The names under which the engine's files are placed for one product component it serves.

    The engine is one generic set of plug-in binaries; each product that runs on it gets its own
    copy, renamed after the product's component. From the engine's first update item
    ("Qel.vst3*") and the product component ("Raven.vst3*") come:
    - the engine text: the engine item's path without its last character ("Qel.vst3");
    - the engine extension: the extension of the engine text's last element (".vst3");
    - the product name: the component's last element without extension ("Raven");
    - the XML name: that element with the extension ".XML" ("Raven.XML");
    - the bundle name: that element with the extension ".VST3" ("Raven.VST3").

    Paths are in Windows form.
*/
struct EnginePlacement
{
    EnginePlacement (const juce::String& enginePathId, const juce::String& componentPathId);

    juce::String engineText, engineExtension, productName, xmlName, bundleName;

    /** Where a file of the engine's work folder goes: the path with "\" separators, the work
        folder replaced by the product folder and the engine text by the product name + the
        engine extension (both ignoring case). */
    juce::String destinationFor (const juce::String& filePath, const juce::String& workFolder,
                                 const juce::String& productFolder) const;

    /** The dest with a renamed binary: when fileName is exactly genericName, every occurrence of
        it in dest (ignoring case) becomes the product name + newExtension. */
    juce::String renameBinary (const juce::String& destination, const juce::String& fileName,
                               const juce::String& genericName, const juce::String& newExtension) const;

    //==============================================================================
    /** A version file's major and minor number: the first line from its fourth character on,
        split at "." (text in double quotes stays together); missing parts and a missing file
        give 0. */
    static void readVersion (const juce::File& versionFile, int& major, int& minor);

    /** The last element of a path ("/" or "\" separated). */
    static juce::String lastElement (const juce::String& path);
};
