// orvelant-cmd: runs one of the program's command scripts (see CommandScript).
//
//     orvelant-cmd [--change FOLDER]... [--read FOLDER]... SCRIPT
//
// The script may change files below the --change folders and read files below the --read
// folders; a script that reaches anywhere else is refused before anything runs. Exit code: 0
// every command succeeded, 1 some failed, 2 the script was refused or the arguments are wrong.

#include "platform/CommandScript.h"
#include "platform/WinePaths.h"

#include <iostream>

int main (int argc, char** argv)
{
    CommandScript script;
    juce::String scriptPath;

    for (int i = 1; i < argc; ++i)
    {
        juce::String argument (juce::CharPointer_UTF8 (argv[i]));

        if ((argument == "--change" || argument == "--read") && i + 1 < argc)
        {
            juce::String folder (juce::CharPointer_UTF8 (argv[++i]));

            if (argument == "--change")
                script.allowChangesBelow (folder);
            else
                script.allowReadingBelow (folder);
        }
        else if (scriptPath.isEmpty() && ! argument.startsWith ("--"))
        {
            scriptPath = argument;
        }
        else
        {
            scriptPath.clear();
            break;
        }
    }

    if (scriptPath.isEmpty())
    {
        std::cerr << "usage: orvelant-cmd [--change FOLDER]... [--read FOLDER]... SCRIPT\n";
        return 2;
    }

    auto scriptFile = scriptPath.length() >= 2 && scriptPath[1] == ':'  ? WinePaths::toHost (scriptPath)
                    : juce::File::isAbsolutePath (scriptPath)          ? juce::File (scriptPath)
                                                                       : juce::File::getCurrentWorkingDirectory().getChildFile (scriptPath);
    auto exitCode = script.runFile (scriptFile);

    for (auto& message : script.getMessages())
        std::cerr << message << "\n";

    return exitCode;
}
