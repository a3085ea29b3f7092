#pragma once

#include <juce_core/juce_core.h>

/**
    Runs the small Windows command scripts the program writes for itself (the self-update's
    script), in place of the Windows command interpreter.

    It knows these commands, with Windows-form paths in double quotes:

        @echo off                         echo settings (nothing is echoed anyway)
        rem text, :: text                 comments
        del [/q] [/f] "folder\pattern"    deletes the matching files (never folders)
        copy "folder\pattern" "target"    copies the matching files into a folder (target ending
                                          with a separator, or an existing folder) or onto one file
        ren "path" "new name"             renames a file or folder within its folder
        start "title" "program" [args]    starts a program on its own, without waiting for it

    A pattern may hold * and ? in its last component; "*.*" matches every name. Names match
    whatever their letter case, as paths do (WinePaths). Output redirected to nul ("> nul",
    "2>nul") is accepted and discarded; no other redirection, variable or operator is.

    Like the Windows interpreter, a failing command is reported and the script goes on with the
    next line. Unlike it, the whole script is read first and refused, with nothing run, when a
    line isn't understood or a path lies outside the folders the script may touch.
*/
class CommandScript
{
public:
    CommandScript() = default;

    /** One command of the script, its quotes removed. */
    struct Command
    {
        juce::String name;              /**< lower case: "del", "copy", "ren", "start" */
        juce::StringArray arguments;    /**< switches and paths, in order */
        int lineNumber = 0;
    };

    /** Reads the script's text; fails with the number and text of the first line that isn't
        understood. Echo settings, comments and empty lines are dropped. */
    juce::Result parse (const juce::String& scriptText);

    /** Lets the commands change files below the folder (deleting, renaming, copying into it and
        starting programs from it). Windows-form or host path. */
    void allowChangesBelow (const juce::String& folder);

    /** Lets copy read files below the folder. Windows-form or host path. */
    void allowReadingBelow (const juce::String& folder);

    /** Fails, naming the line, when a command touches a path outside the allowed folders, or
        when no folder was allowed at all. */
    juce::Result check() const;

    /** Runs the parsed commands in order. Every failing command adds a message (see
        getMessages) and the next command runs. Returns the number of commands that failed. */
    int run();

    const juce::Array<Command>& getCommands() const noexcept    { return commands; }
    const juce::StringArray& getMessages() const noexcept       { return messages; }

    /** parse, check and run for a script file: the exit code of the interpreter program.
        0 every command succeeded, 1 some failed, 2 the script was refused (nothing ran). */
    int runFile (const juce::File& script);

private:
    juce::Array<Command> commands;
    juce::Array<juce::File> changeRoots, readRoots;
    juce::StringArray messages;

    juce::Result parseLine (const juce::String& line, int lineNumber);
    juce::Result checkCommand (const Command&) const;
    bool runCommand (const Command&);

    bool deleteFiles (const Command&);
    bool copyFiles (const Command&);
    bool renameFile (const Command&);
    bool startProgram (const Command&);

    void fail (const Command&, const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandScript)
};
