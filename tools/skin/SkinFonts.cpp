/*
 * Turns one typeface into bitmap fonts: a PNG page of glyphs and an XML descriptor that tells a
 * text renderer where each glyph sits and how to space it. A style supplies size, colour and
 * opacity, and a scale multiplies the size. Glyphs are rendered first, then packed, then painted,
 * and the descriptor is built from the same placed glyphs, so its coordinates match the page.
 * Errors travel as strings, with an empty one meaning success.
 */
#include "SkinWriter.h"

namespace
{
    // The characters of every font: printable ASCII and the Latin-1 supplement.
    juce::Array<juce::uint32> getCharacterSet (const SkinTypeface& face)
    {
        juce::Array<juce::uint32> codes;

        // Codes 127 to 159 are control characters and are left out. Space is kept even when the
        // face has no glyph for it, so at most 95 + 96 = 191 codes result, in ascending order.
        for (juce::uint32 c = 32; c < 256; ++c)
            if ((c < 127 || c >= 160) && (c == 32 || face.hasGlyph (c)))
                codes.add (c);

        return codes;
    }

    // A rendered glyph with the top left corner of its cell on the page, which stays 0, 0 until
    // packGlyphs sets it.
    struct PlacedGlyph
    {
        SkinTypeface::Glyph glyph;
        int x = 0, y = 0;
    };

    // Places the glyphs in rows (1 pixel apart) on a page of the given width; returns the height used.
    int packGlyphs (std::vector<PlacedGlyph>& glyphs, int pageWidth)
    {
        int x = 1, y = 1, rowHeight = 0;

        for (auto& placed : glyphs)
        {
            // The extra 1 keeps a free column at the right edge. On a 128 pixel page with x at
            // 120, a glyph 7 wide still fits (128), while one 8 wide starts a new row.
            if (x + placed.glyph.width + 1 > pageWidth)
            {
                x = 1;
                y += rowHeight + 1;
                rowHeight = 0;
            }

            placed.x = x;
            placed.y = y;
            x += placed.glyph.width + 1;
            rowHeight = juce::jmax (rowHeight, placed.glyph.height);
        }

        // Counts the last, still open row and a free line below it.
        return y + rowHeight + 1;
    }

    // The value goes in unescaped, so it must already be valid between double quotes.
    juce::String attribute (const char* name, const juce::String& value)
    {
        return juce::String (" ") + name + "=\"" + value + "\"";
    }

    juce::String attribute (const char* name, int value)
    {
        return attribute (name, juce::String (value));
    }
}

const std::vector<SkinWriter::FontStyle>& SkinWriter::getFontStyles()
{
    static const juce::Colour black (0, 0, 0), blue (0, 51, 204);

    static const std::vector<FontStyle> styles
    {
        { "Verdana 13 T90.fnt",      13, black, 0.9f },
        { "Verdana 20 T70.fnt",      20, black, 0.7f },
        { "Verdana 13 T50.fnt",      13, black, 0.5f },
        { "Verdana 13 T50 Blue.fnt", 13, blue,  0.5f },
        { "Verdana 20 T50.fnt",      20, black, 0.5f }
    };

    return styles;
}

juce::String SkinWriter::writeFont (const juce::File& fontFile, const FontStyle& style, const juce::File& folder, int scale)
{
    // Rendering at the multiplied size, 13 at scale 2 giving 26, makes all metrics below come out
    // in page pixels without further scaling.
    SkinTypeface face (fontFile, style.size * scale);

    if (! face.isValid())
        return face.getError();

    std::vector<PlacedGlyph> glyphs;

    for (auto code : getCharacterSet (face))
        glyphs.push_back ({ face.render (code) });

    int pageWidth = 128, pageHeight = 0;

    // Each pass packs again from scratch and overwrites the positions, so those of the last pass
    // belong to the final width. If 128 wide needs 200 lines, the height rounds up to 256 and the
    // width doubles; the page ends up square or wider than tall.
    for (;; pageWidth *= 2)
    {
        auto used = packGlyphs (glyphs, pageWidth);
        pageHeight = juce::nextPowerOfTwo (used);

        if (pageHeight <= pageWidth)
            break;
    }

    // The page: the font's colour everywhere, the glyph coverage times the opacity as alpha.
    juce::Image page (juce::Image::ARGB, pageWidth, pageHeight, true, juce::SoftwareImageType());

    {
        // The image starts out cleared and only glyph cells are written, so the gaps keep alpha 0.
        // The block ends the pixel access before the page is encoded.
        juce::Image::BitmapData pixels (page, juce::Image::BitmapData::writeOnly);

        for (auto& placed : glyphs)
            for (int y = 0; y < placed.glyph.height; ++y)
                for (int x = 0; x < placed.glyph.width; ++x)
                {
                    auto coverage = placed.glyph.coverage[(size_t) (y * placed.glyph.width + x)];
                    // Full coverage of 255 at opacity 0.5 gives alpha 0.5, and coverage 51 gives
                    // 0.1.
                    auto alpha = (float) coverage / 255.0f * style.opacity;
                    pixels.setPixelColour (placed.x + x, placed.y + y, style.colour.withAlpha (alpha));
                }
    }

    const auto fileName = scaledName (style.fileName, scale);
    auto baseName = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();
    auto pageName = baseName + "_0.png";
    auto pageError = writePng (page, folder.getChildFile (pageName));

    if (pageError.isNotEmpty())
        return pageError;

    auto ascent = face.getAscent();
    juce::String xml;
    xml << "<?xml version=\"1.0\"?>\n<font>\n"
        << "  <info" << attribute ("face", face.getFamilyName()) << attribute ("size", style.size * scale)
        << attribute ("bold", 0) << attribute ("italic", 0) << attribute ("charset", "")
        << attribute ("unicode", 1) << attribute ("stretchH", 100) << attribute ("smooth", 1)
        << attribute ("aa", 1) << attribute ("padding", "0,0,0,0") << attribute ("spacing", "1,1")
        << attribute ("outline", 0) << "/>\n"
        << "  <common" << attribute ("lineHeight", face.getLineHeight()) << attribute ("base", ascent)
        << attribute ("scaleW", pageWidth) << attribute ("scaleH", pageHeight) << attribute ("pages", 1)
        << attribute ("packed", 0) << attribute ("alphaChnl", 0) << attribute ("redChnl", 0)
        << attribute ("greenChnl", 0) << attribute ("blueChnl", 0) << "/>\n"
        << "  <pages>\n    <page" << attribute ("id", 0) << attribute ("file", pageName) << " />\n  </pages>\n"
        << "  <chars" << attribute ("count", (int) glyphs.size()) << ">\n";

    for (auto& placed : glyphs)
    {
        auto& g = placed.glyph;
        // The yoffset runs down from the top of the line, while g.top counts up from the baseline:
        // ascent 12 and top 9 give 3.
        xml << "    <char" << attribute ("id", (int) g.code) << attribute ("x", placed.x) << attribute ("y", placed.y)
            << attribute ("width", g.width) << attribute ("height", g.height)
            << attribute ("xoffset", g.left) << attribute ("yoffset", ascent - g.top)
            << attribute ("xadvance", g.advance) << attribute ("page", 0) << attribute ("chnl", 15) << " />\n";
    }

    xml << "  </chars>\n";

    // Collected before writing because the count stands in the opening tag. Each ordered pair is
    // asked for, and pairs with amount 0 are dropped.
    juce::StringArray kernings;

    for (auto& left : glyphs)
        for (auto& right : glyphs)
            if (auto amount = face.getKerning (left.glyph.code, right.glyph.code))
                kernings.add ("    <kerning" + attribute ("first", (int) left.glyph.code)
                                + attribute ("second", (int) right.glyph.code)
                                + attribute ("amount", amount) + " />\n");

    xml << "  <kernings" << attribute ("count", kernings.size()) << ">\n"
        << kernings.joinIntoString ({}) << "  </kernings>\n</font>\n";

    auto target = folder.getChildFile (fileName);

    if (! target.replaceWithText (xml, false, false, "\n"))
        return "Could not write " + target.getFullPathName();

    return {};
}
