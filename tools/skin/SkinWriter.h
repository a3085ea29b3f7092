#pragma once

#include "SkinTypeface.h"

/**
    Draws every file of the program's skin into a folder: the images of the window, the tabs and
    the buttons, and the five bitmap fonts with their page images. The output depends only on
    the font file, so the build can run it whenever that or this generator changes.
*/
namespace SkinWriter
{
    /** One bitmap font of the skin: its file name, pixel size, colour and opacity. */
    struct FontStyle
    {
        const char* fileName;
        int size;
        juce::Colour colour;
        float opacity;
    };

    /** The five fonts, in the order the program loads them. */
    const std::vector<FontStyle>& getFontStyles();

    /** The file names of every skin image. */
    const juce::StringArray& getImageNames();

    /** Writes a BMFont XML description and its page images, at a scale (2 for the fonts that
        high-density screens draw text with: "Verdana 13 T90@2x.fnt", drawn at twice the size).
        Returns an error text, or an empty string on success. */
    juce::String writeFont (const juce::File& fontFile, const FontStyle& style, const juce::File& folder, int scale = 1);

    /** Draws and writes every skin image at a scale: 1 for the images the layout is made of,
        2 for the set that high-density screens draw in their place ("header@2x.png", twice as
        many pixels each way). Returns an error text, or an empty string. */
    juce::String writeImages (const juce::File& fontFile, const juce::File& folder, int scale = 1);

    /** The file name of an image or font at a scale: "header.png" at 2 is "header@2x.png". */
    juce::String scaledName (const juce::String& fileName, int scale);

    /** Draws the program's icon (the header's logo, on its own) as a square PNG of that size,
        for the desktop's menu. Returns an error text, or an empty string. */
    juce::String writeIcon (const juce::File& file, int size);

    /** Writes an image as a PNG, replacing an older file. */
    juce::String writePng (const juce::Image& image, const juce::File& file);
}
