#include "app/OrvelantApplication.h"
#include "app/FontPreload.h"
#include "app/Orvelant.h"
#include "platform/DisplayConnection.h"
#include "platform/KnownFolders.h"
#include "platform/PlatformRegistry.h"
#include "platform/WinePaths.h"
#include "settings/AppFolders.h"

#include <cstdio>
#include <cstring>
#include <future>

JUCE_CREATE_APPLICATION_DEFINE (OrvelantApplication)

namespace
{
    const char* const usage =
        "Usage: orvelant [--help | --version]\n"
        "\n"
        "Orvelant Desktop: log in to the Brenholt Audio store, install, update and uninstall the\n"
        "plug-ins you own in the Wine prefix ($WINEPREFIX, or ~/.wine), and keep them current.\n"
        "It opens a window and needs a graphical display.\n"
        "\n"
        "  --help      show this text and exit\n"
        "  --version   show the program's version and exit\n";
}

// The options that answer without a window are read before JUCE starts, so that they work
// without a display (over SSH, from a script); everything else starts the window.
int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::fputs (usage, stdout);
            return 0;
        }

        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::printf ("%s %s\n", OrvelantApplication::applicationName, OrvelantApplication::applicationVersion);
            return 0;
        }

        if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            std::fprintf (stderr, "orvelant: unknown option %s\n\n%s", argv[i], usage);
            return 2;
        }
    }

    if (auto problem = DisplayConnection::describeProblem(); ! problem.empty())
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }

    // The fonts, and Wine's registry (which the product folders are looked up in), are read
    // while the toolkit connects to the display and opens the window.
    auto registryRead = std::async (std::launch::async, [] { PlatformRegistry::preloadWineRegistry(); });

    {
        auto skinFolder = AppFolders::findSkinFolder (KnownFolders::getProgramFolder());
        juce::Array<juce::File> fontFiles;

        for (auto& name : Orvelant::fontFileNames)
            fontFiles.add (WinePaths::toHost (skinFolder + name));

        FontPreload::start (fontFiles);
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
