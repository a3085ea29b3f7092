#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

/**
    A TrueType face rasterised by FreeType at one pixel size, with light hinting so that small
    text stays crisp. The skin generator uses it for the bitmap fonts and for the captions drawn
    into the button images; its output depends only on the font file and FreeType.
*/
class SkinTypeface
{
public:
    /** A rasterised glyph: 8-bit coverage, its offset from the pen on the baseline, and its
        advance in whole pixels. */
    struct Glyph
    {
        juce::uint32 code = 0;
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
        std::vector<juce::uint8> coverage;
    };

    SkinTypeface (const juce::File& fontFile, int pixelSize);
    ~SkinTypeface();

    /** False when FreeType couldn't open the file; getError tells why. */
    bool isValid() const noexcept                   { return face != nullptr; }
    const juce::String& getError() const noexcept   { return error; }

    juce::String getFamilyName() const;
    int getPixelSize() const noexcept               { return pixelSize; }
    int getAscent() const noexcept;
    int getLineHeight() const noexcept;

    /** True when the face maps the character to a glyph of its own. */
    bool hasGlyph (juce::uint32 code) const;

    /** Rasterises a character; an unmapped one gives the face's missing-glyph box. */
    Glyph render (juce::uint32 code) const;

    /** The kerning between two characters, in whole pixels. */
    int getKerning (juce::uint32 left, juce::uint32 right) const;

    /** The advance width of a line of text, with kerning. */
    int getTextWidth (const juce::String& text) const;

    /** Blends a line of text into an ARGB image with its baseline at y. */
    void drawText (juce::Image& image, const juce::String& text, int x, int baselineY, juce::Colour colour) const;

    /** Draws a line of text centred in an area (vertically by the cap height). */
    void drawTextCentred (juce::Image& image, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour) const;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int pixelSize;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (SkinTypeface)
};
