// Writes the demo catalogue:
// orvelant-catalogue-generator OUTPUT_DIR SETUP FAILING_SETUP UNINSTALL [SETUP32]
// (the Windows setup programs of the installer products; see CatalogueGenerator::SetupPrograms)

#include "tools/catalogue/CatalogueGenerator.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 5 && argc != 6)
    {
        std::cerr << "usage: orvelant-catalogue-generator OUTPUT_DIR SETUP FAILING_SETUP UNINSTALL [SETUP32]\n";
        return 2;
    }

    auto cwd = juce::File::getCurrentWorkingDirectory();
    CatalogueGenerator::SetupPrograms programs { cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]),
                                                 cwd.getChildFile (argv[4]),
                                                 argc == 6 ? cwd.getChildFile (argv[5]) : juce::File() };
    CatalogueGenerator generator (cwd.getChildFile (argv[1]), programs);
    auto result = generator.generate();

    if (result.failed())
    {
        std::cerr << "orvelant-catalogue-generator: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
