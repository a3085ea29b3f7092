#pragma once

#include <juce_core/juce_core.h>

#include "settings/SettingsBlock.h"

/**
    The files of a program update: where the archive goes and is unpacked, the update script
    that swaps the program files, and the program's own file names.

    All paths are in Windows form, built by plain concatenation from the stage area (which ends
    with a separator), the installation UUID and the program folder.

    The program on this system is the one executable "orvelant" (its libraries are the system's),
    so the script swaps that file and the skin; the previous program is kept as "orvelant_old"
    until the next start removes it.
*/
class ProgramUpdateFiles
{
public:
    /** The locations for the settings' stage area and UUID, and its program folder (the folder
        of the running program when the settings don't name one). */
    explicit ProgramUpdateFiles (const SettingsBlock& settings);

    juce::String packageFolder;             /**< stage area + "UPDATE\ORVELANT\" */
    juce::String archive;                   /**< package folder + "orvelant.zip" */
    juce::String unpackFolder;              /**< package folder + UUID + "temp0\" */
    juce::String unpackedProgramFolder;     /**< the unpack folder + "\ORVELANT", no trailing separator */
    juce::String scriptFolder;              /**< stage area + UUID + "OrvelantTemp" */
    juce::String script;                    /**< script folder + "\orvelant_update.cmd" */
    juce::String programFolder;             /**< the installed program's folder, no trailing separator */

    static constexpr const char* archiveName = "orvelant.zip";
    static constexpr const char* scriptName = "orvelant_update.cmd";

    /** The program file and what the update renames it to. */
    static constexpr const char* programFileName = "orvelant";
    static constexpr const char* oldProgramFileName = "orvelant_old";

    /** The program's own files that an update replaces (the skin comes on top). */
    static juce::StringArray getProgramFiles()          { return { programFileName }; }

    /** "name_old" for "name", "name_old.ext" for "name.ext". */
    static juce::String getOldName (const juce::String& fileName);

    //==============================================================================
    /** The update script: it replaces the skin, keeps each program file under its old name,
        copies the new one in and starts the new program. Both folders without a trailing
        separator. */
    static juce::String makeScript (const juce::String& programFolder, const juce::String& unpackedProgramFolder);

    /** Writes the script as UTF-8 without a byte-order mark, through a temporary file. */
    static juce::Result writeScript (const juce::String& scriptPath, const juce::String& text);

    /** Unpacks the archive into the folder, replacing existing files. Refused, before anything
        is written, when the archive can't be read, is empty, holds links, or names a place
        outside the folder; fails when an entry can't be unpacked. */
    static juce::Result unpack (const juce::String& archivePath, const juce::String& folder);

    /** Checks that the unpacked program folder holds a program this system can run under the
        program's file name, and gives it back the execute permission the archive lost. */
    static juce::Result prepareUnpackedProgram (const juce::String& unpackedProgramFolder);

    /** Deletes the previous program left by an update; true when none is left. */
    static bool removeOldProgram (const juce::String& programFolder);

    //==============================================================================
    /** The command interpreter that runs the script: "orvelant-cmd" beside the running program. */
    static juce::File getInterpreter();

    /** The interpreter's argument list for this update's script: it may change the program
        folder and read the unpacked program folder, nothing else. */
    juce::StringArray makeInterpreterArguments() const;

    /** The message of a failed unpack or check. */
    static constexpr const char* damagedArchiveText = "The program update archive is damaged";

private:
    JUCE_LEAK_DETECTOR (ProgramUpdateFiles)
};
