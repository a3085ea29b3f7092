/*
 * Turns lists of glyphs and kernings into a BMFont description and a matching page image. makeXml
 * places the glyphs side by side in list order, and write paints one black strip as wide as all of
 * them together, so each source rectangle lies on solid black. The two agree because both add up
 * the same widths; a change to the layout in one needs the same change in the other.
 */
#include "FixtureFont.h"

juce::String FixtureFont::makeXml (const std::vector<GlyphShape>& glyphs, const std::vector<KerningPair>& kernings,
                                   const juce::String& pageFile)
{
    juce::String xml;
    xml << "<?xml version=\"1.0\"?>\n<font>\n"
        << "  <info face=\"Fixture\" size=\"" << size << "\" bold=\"0\" italic=\"0\" charset=\"\" unicode=\"1\""
           " stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" spacing=\"1,1\" outline=\"0\"/>\n"
        << "  <common lineHeight=\"14\" base=\"10\" scaleW=\"2048\" scaleH=\"16\" pages=\"1\" packed=\"0\"/>\n"
        << "  <pages>\n    <page id=\"0\" file=\"" << pageFile << "\" />\n  </pages>\n"
        << "  <chars count=\"" << (int) glyphs.size() << "\">\n";

    int x = 0;

    for (auto& g : glyphs)
    {
        // The cast writes the code as a number; a juce_wchar would be appended as the character
        // itself.
        xml << "    <char id=\"" << (int) g.code << "\" x=\"" << x << "\" y=\"0\" width=\"" << g.width
            << "\" height=\"" << size << "\" xoffset=\"0\" yoffset=\"0\" xadvance=\"" << g.advance
            << "\" page=\"0\" chnl=\"15\" />\n";
        x += g.width;
    }

    xml << "  </chars>\n  <kernings count=\"" << (int) kernings.size() << "\">\n";

    for (auto& k : kernings)
        xml << "    <kerning first=\"" << (int) k.first << "\" second=\"" << (int) k.second
            << "\" amount=\"" << k.amount << "\" />\n";

    xml << "  </kernings>\n</font>\n";
    return xml;
}

juce::File FixtureFont::write (const juce::File& folder, const std::vector<GlyphShape>& glyphs,
                               const std::vector<KerningPair>& kernings, const juce::String& name)
{
    // Starting at 1 adds a clear column on the right and keeps the image at least one pixel wide
    // when no glyph has a width.
    int totalWidth = 1;

    for (auto& g : glyphs)
        totalWidth += g.width;

    juce::Image page (juce::Image::ARGB, totalWidth, size, true);
    page.clear ({ 0, 0, totalWidth - 1, size }, juce::Colours::black);

    auto pageFile = folder.getChildFile (name + "_0.png");
    {
        // FileOutputStream appends to an existing file, so an old page of the same name has to go
        // first. The end of the block closes the stream, which completes the file.
        pageFile.deleteFile();
        juce::FileOutputStream out (pageFile);
        juce::PNGImageFormat().writeImageToStream (page, out);
    }

    auto file = folder.getChildFile (name + ".fnt");
    file.replaceWithText (makeXml (glyphs, kernings, pageFile.getFileName()));
    return file;
}

juce::File FixtureFont::writeAscii (const juce::File& folder)
{
    std::vector<GlyphShape> glyphs;

    for (juce::juce_wchar c = 32; c < 127; ++c)
    {
        if (c == ' ')
            glyphs.push_back ({ c, 0, 4 });
        else if (c == 'm' || c == 'w')
            glyphs.push_back ({ c, 10, 12 });
        else
            glyphs.push_back ({ c, 6, 8 });
    }

    return write (folder, glyphs, { { 'A', 'V', -2 } }, "ascii");
}
