#include "SkinWriter.h"

#include <iostream>

namespace
{
    constexpr int iconSize = 256;

    /** The sizes of the icon theme's folders the package installs ("hicolor/<n>x<n>/apps"). */
    constexpr int themeSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256, 512 };
}

// Draws the program's skin into a folder, and its icon when a file is named for it, with the
// icon theme's sizes beside it in hicolor/<n>x<n>/apps/orvelant.png:
//   orvelant_skin <font.ttf> <output folder> [<icon.png>]
int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: orvelant_skin <font file> <output folder> [<icon file>]\n";
        return 2;
    }

    juce::File fontFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (! fontFile.existsAsFile())
    {
        std::cerr << "orvelant_skin: no font file " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    if (! folder.createDirectory())
    {
        std::cerr << "orvelant_skin: can't create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The images and fonts the layout is made of, then the set high-density screens draw.
    juce::String error;

    // The window's own icon (the title bar and the window manager's task list), from the skin.
    error = SkinWriter::writeIcon (folder.getChildFile ("window_icon.png"), 64);

    for (int scale : { 1, 2 })
    {
        if (error.isEmpty())
            error = SkinWriter::writeImages (fontFile, folder, scale);

        for (auto& style : SkinWriter::getFontStyles())
            if (error.isEmpty())
                error = SkinWriter::writeFont (fontFile, style, folder, scale);
    }

    if (error.isEmpty() && argc == 4)
    {
        auto icon = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        error = SkinWriter::writeIcon (icon, iconSize);

        for (auto size : themeSizes)
        {
            auto themed = icon.getSiblingFile ("hicolor").getChildFile (juce::String (size) + "x" + juce::String (size))
                              .getChildFile ("apps").getChildFile (icon.getFileName());

            if (error.isEmpty() && ! themed.getParentDirectory().createDirectory())
                error = "can't create " + themed.getParentDirectory().getFullPathName();

            if (error.isEmpty())
                error = SkinWriter::writeIcon (themed, size);
        }
    }

    if (error.isNotEmpty())
    {
        std::cerr << "orvelant_skin: " << error << "\n";
        return 1;
    }

    return 0;
}
