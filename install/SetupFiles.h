#pragma once

#include <juce_core/juce_core.h>

/**
    The files around the setup plug-ins of an S4 library: the patches folder, into which the
    templates are unpacked from "orvelant.patches" and which is emptied again afterwards, the
    templates' version file, and the setup file that names the programs a setup loads.
    Paths are in Windows form.
*/
class SetupFiles
{
public:
    /** The name of the templates' archive in the patches folder. */
    static constexpr const char* patchesArchiveName = "orvelant.patches";

    /** Reads the first line of a version file such as "V. 2.4.9": the text from its fourth
        character on, split at "." (double quotes keep text together), gives major and minor
        (missing parts count 0). False when the file is missing or empty. */
    static bool readVersion (const juce::String& versionFilePath, int& major, int& minor);

    /** Whether setup binaries made from the templates must be patched: templates before 2.5
        carry placeholders, later ones read their identity from the configuration. True when
        the version file is missing or empty. */
    static bool templatesNeedPatching (const juce::String& versionFilePath);

    /** Deletes everything in the patches folder except the templates' archive. */
    static void cleanPatchesFolder (const juce::String& patchesFolder);

    /** Writes the setup file of a setup: an XML document "SETUP" with the programs "INIT"
        (sequence 1) and name + ".ACP" (sequence 2, loaded). False when it can't be saved. */
    static bool writeSetupFile (const juce::String& path, const juce::String& setupName);

private:
    SetupFiles() = delete;
};
