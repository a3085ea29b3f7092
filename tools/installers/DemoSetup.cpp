// A small setup program of the demo catalogue, packed into the installer products' archives.
// Run with /VERYSILENT it works unattended: it records its run in "orvelant-setup.log" in the
// current folder and ends with the exit code it was built for (0, or 1 for the setup that fails).
// Without /VERYSILENT it asks before it goes on.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#ifndef DEMO_SETUP_FAILS
 #define DEMO_SETUP_FAILS 0
#endif

#if DEMO_SETUP_FAILS
 #define DEMO_SETUP_NAME "Brenholt demo setup (failing)"
 #define DEMO_SETUP_EXIT_CODE 1
#else
 #define DEMO_SETUP_NAME "Brenholt demo setup"
 #define DEMO_SETUP_EXIT_CODE 0
#endif

namespace
{
    bool equalsIgnoreCase (const char* a, const char* b)
    {
        for (; *a != 0 && *b != 0; ++a, ++b)
            if (std::tolower ((unsigned char) *a) != std::tolower ((unsigned char) *b))
                return false;

        return *a == *b;
    }
}

int main (int argc, char** argv)
{
    bool silent = false;
    std::string arguments;

    for (int i = 1; i < argc; ++i)
    {
        silent = silent || equalsIgnoreCase (argv[i], "/VERYSILENT");
        arguments += (i > 1 ? " " : "") + std::string (argv[i]);
    }

    if (! silent)
    {
        std::cout << DEMO_SETUP_NAME << "\nContinue with the installation? [y/N] " << std::flush;
        std::string answer;

        if (! std::getline (std::cin, answer) || (answer != "y" && answer != "Y"))
        {
            std::cout << "Installation cancelled." << std::endl;
            return 1;
        }
    }

    const int exitCode = DEMO_SETUP_EXIT_CODE;
    std::ofstream log ("orvelant-setup.log", std::ios::app);
    log << DEMO_SETUP_NAME << ": arguments \"" << arguments << "\" - "
        << (exitCode == 0 ? "completed" : "failed: a required system component is missing") << "\n";

    if (! silent)
        std::cout << (exitCode == 0 ? "Installation completed." : "Installation failed.") << std::endl;

    return exitCode;
}
