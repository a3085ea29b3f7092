#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Small BMFont files written into a test folder. Every glyph is a solid black block in the
    page image, so drawn text can be checked pixel by pixel.
*/
namespace FixtureFont
{
    struct GlyphShape
    {
        juce::juce_wchar code;
        int width, advance;
    };

    struct KerningPair
    {
        juce::juce_wchar first, second;
        int amount;
    };

    /** Writes a font of size 12 with the given glyphs and kernings; returns its description file. */
    juce::File write (const juce::File& folder, const std::vector<GlyphShape>& glyphs,
                      const std::vector<KerningPair>& kernings = {}, const juce::String& name = "fixture");

    /** Printable ASCII: advance 8 and width 6, except 'm' and 'w' (advance 12, width 10) and the
        space (advance 4, width 0); A followed by V is kerned by -2. */
    juce::File writeAscii (const juce::File& folder);

    /** The description text that write produces, for tests that alter it. */
    juce::String makeXml (const std::vector<GlyphShape>& glyphs, const std::vector<KerningPair>& kernings,
                          const juce::String& pageFile);

    constexpr int size = 12;
}
