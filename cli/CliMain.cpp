// orvelant-cli: the store, the installed products and the jobs from a terminal. A console
// program: it never opens a display.

#include "app/OrvelantApplication.h"
#include "cli/CliCommands.h"
#include "cli/CliHost.h"
#include "cli/CliOptions.h"
#include "cli/CliTerminal.h"
#include "platform/KnownFolders.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    juce::StringArray words;

    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    CliOptions options;

    if (auto problem = options.parse (words); problem.isNotEmpty())
    {
        std::fprintf (stderr, "orvelant-cli: %s\nTry: orvelant-cli --help\n", problem.toRawUTF8());
        return CliOptions::usage;
    }

    if (options.help)
    {
        std::fputs (CliOptions::getUsage().toRawUTF8(), stdout);
        return CliOptions::done;
    }

    if (options.version)
    {
        std::printf ("orvelant-cli %s\n", OrvelantApplication::applicationVersion);
        return CliOptions::done;
    }

    // The message loop the jobs post to; no window and no display.
    juce::ScopedJuceInitialiser_GUI juce;
    int exitCode = CliOptions::failed;

    {
        CliTerminal terminal;
        CliHost host (terminal);

        if (auto problem = host.prepare (KnownFolders::getProgramFolder(), options.server); problem.isNotEmpty())
        {
            terminal.printError ("orvelant-cli: " + problem);
            return CliOptions::failed;
        }

        CliCommands commands (options, host);
        exitCode = commands.run();
    }

    return exitCode;
}
