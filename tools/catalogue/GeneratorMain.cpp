// Writes the demo catalogue: orvelant-catalogue-generator OUTPUT_DIR SETUP_PROGRAM FAILING_SETUP_PROGRAM

#include "tools/catalogue/CatalogueGenerator.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: orvelant-catalogue-generator OUTPUT_DIR SETUP_PROGRAM FAILING_SETUP_PROGRAM\n";
        return 2;
    }

    auto cwd = juce::File::getCurrentWorkingDirectory();
    CatalogueGenerator generator (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
    auto result = generator.generate();

    if (result.failed())
    {
        std::cerr << "orvelant-catalogue-generator: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
