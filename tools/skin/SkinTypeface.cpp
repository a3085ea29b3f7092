/*
 * Opens one font file at one pixel size and turns characters into coverage bitmaps that are
 * blended into images. The constructor leaves face null on failure, and the methods that use it
 * test for that, so an invalid typeface measures zero and draws nothing. drawTextCentred relies on
 * getTextWidth for the position and on drawText for the pixels, and those two must step the pen
 * alike.
 */
#include "SkinTypeface.h"

#include <cmath>

SkinTypeface::SkinTypeface (const juce::File& fontFile, int size)  : pixelSize (size)
{
    if (FT_Init_FreeType (&library) != 0)
    {
        error = "FreeType could not be initialised";
        return;
    }

    if (FT_New_Face (library, fontFile.getFullPathName().toRawUTF8(), 0, &face) != 0)
    {
        error = "Could not open the font " + fontFile.getFullPathName();
        face = nullptr;
        return;
    }

    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes (face, 0, (FT_UInt) pixelSize) != 0)
    {
        error = "The font " + fontFile.getFullPathName() + " can't be scaled";
        FT_Done_Face (face);
        // Cleared so that isValid reports the failure and the destructor doesn't release the face
        // twice.
        face = nullptr;
    }
}

SkinTypeface::~SkinTypeface()
{
    // The face goes first, because closing the library destroys the faces it still owns.
    if (face != nullptr)
        FT_Done_Face (face);

    if (library != nullptr)
        FT_Done_FreeType (library);
}

juce::String SkinTypeface::getFamilyName() const
{
    return face != nullptr && face->family_name != nullptr ? juce::String (face->family_name) : juce::String();
}

int SkinTypeface::getAscent() const noexcept
{
    // FreeType metrics are in 1/64 pixel; adding 32 rounds to the nearest.
    return face != nullptr ? (int) ((face->size->metrics.ascender + 32) >> 6) : 0;
}

int SkinTypeface::getLineHeight() const noexcept
{
    // Rounded up so that lines don't overlap: 965 / 64 is 15.08 and gives 16.
    return face != nullptr ? (int) ((face->size->metrics.height + 63) >> 6) : 0;
}

bool SkinTypeface::hasGlyph (juce::uint32 code) const
{
    return face != nullptr && FT_Get_Char_Index (face, code) != 0;
}

SkinTypeface::Glyph SkinTypeface::render (juce::uint32 code) const
{
    Glyph glyph;
    glyph.code = code;

    // A failed load returns a glyph without size or advance.
    if (face == nullptr
         || FT_Load_Char (face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return glyph;

    auto* slot = face->glyph;
    auto& bitmap = slot->bitmap;

    glyph.width = (int) bitmap.width;
    glyph.height = (int) bitmap.rows;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = (int) ((slot->advance.x + 32) >> 6);
    // The coverage is copied because the face's single slot is overwritten by the next load. Rows
    // in the source are pitch bytes apart, which can exceed the width.
    glyph.coverage.resize ((size_t) (glyph.width * glyph.height));

    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[(size_t) (y * glyph.width + x)] = bitmap.buffer[y * bitmap.pitch + x];

    return glyph;
}

int SkinTypeface::getKerning (juce::uint32 left, juce::uint32 right) const
{
    if (face == nullptr || ! FT_HAS_KERNING (face))
        return 0;

    FT_Vector delta {};

    if (FT_Get_Kerning (face, FT_Get_Char_Index (face, left), FT_Get_Char_Index (face, right),
                        FT_KERNING_UNFITTED, &delta) != 0)
        return 0;

    // Rounds to the nearest pixel: -40 gives -1, -30 gives 0.
    return (int) std::lround ((double) delta.x / 64.0);
}

int SkinTypeface::getTextWidth (const juce::String& text) const
{
    int width = 0;
    juce::uint32 previous = 0;

    for (auto c : text)
    {
        // Zero means there is no character before this one.
        if (previous != 0)
            width += getKerning (previous, (juce::uint32) c);

        width += render ((juce::uint32) c).advance;
        previous = (juce::uint32) c;
    }

    return width;
}

void SkinTypeface::drawText (juce::Image& image, const juce::String& text, int x, int baselineY, juce::Colour colour) const
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    juce::uint32 previous = 0;

    for (auto c : text)
    {
        if (previous != 0)
            x += getKerning (previous, (juce::uint32) c);

        auto glyph = render ((juce::uint32) c);

        for (int gy = 0; gy < glyph.height; ++gy)
        {
            for (int gx = 0; gx < glyph.width; ++gx)
            {
                auto px = x + glyph.left + gx;
                // top counts upwards from the baseline: baseline 20 and top 9 put the first row at
                // 11.
                auto py = baselineY - glyph.top + gy;

                if (! juce::isPositiveAndBelow (px, image.getWidth()) || ! juce::isPositiveAndBelow (py, image.getHeight()))
                    continue;

                auto alpha = glyph.coverage[(size_t) (gy * glyph.width + gx)];

                if (alpha == 0)
                    continue;

                auto source = colour.withMultipliedAlpha ((float) alpha / 255.0f);
                pixels.setPixelColour (px, py, pixels.getPixelColour (px, py).overlaidWith (source));
            }
        }

        x += glyph.advance;
        previous = (juce::uint32) c;
    }
}

void SkinTypeface::drawTextCentred (juce::Image& image, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour) const
{
    // Centring uses the height of "H", so descenders don't shift the line. In a 26-pixel area with
    // capitals 9 high the baseline is (26 + 9) / 2 = 17. Text wider than the area overhangs both
    // sides.
    auto capHeight = render ('H').top;
    auto x = area.getX() + (area.getWidth() - getTextWidth (text)) / 2;
    auto baseline = area.getY() + (area.getHeight() + capHeight) / 2;

    drawText (image, text, x, baseline, colour);
}
