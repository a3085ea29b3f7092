#pragma once

#include <mutex>

#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>
#include "settings/LogCallback.h"

namespace juce
{

/**
    A font pre-rendered into page images and described by an XML file in the AngelCode BMFont
    layout. The glyphs in the pages are already coloured; drawing copies them without tinting.

    Measures and draws single lines, with kerning. A character the font has no glyph for is
    measured and drawn as a space.

    The line height that callers lay out lines with is the font's size (the "size" of the info
    element), not the line height of the common element.
*/
class BitmapFont  : public Component
{
public:
    BitmapFont();
    ~BitmapFont() override;

    //==============================================================================
    /** A kerning pair; it is stored with the right-hand glyph (the one whose id is second). */
    struct Kerning
    {
        int first = 0, second = 0, amount = 0;
    };

    /** A page image of the font. */
    struct Page
    {
        int id = 0;
        String file;
        Image image;
    };

    /** One glyph: its source rectangle in a page, its drawing offsets and its pen advance. */
    struct Glyph
    {
        int id = 0, x = 0, y = 0, width = 0, height = 0;
        int xoffset = 0, yoffset = 0, xadvance = 0, page = 0, chnl = 0;
        OwnedArray<Kerning> kernings;
    };

    //==============================================================================
    /** Reads a BMFont XML description and loads its page images from the same folder, and
        the font's twin at twice the size when "<name>@2x.fnt" lies beside it (getHiResFont).

        Returns false when the file isn't XML (logging "BitmapFont::load(): " and the parser's
        error when a log callback is set) or when the count attribute of the chars or kernings
        element disagrees with its children; records read before that stay in the font.
        A font whose metrics no real font has (coordinates, sizes, offsets or advances beyond
        16384 pixels, page ids out of order or not matching the page count, a glyph on a page
        that doesn't exist) is refused the same way, with the reason logged.
        A document whose root isn't a font element reads nothing and returns true.
    */
    bool load (const File& descriptionFile);

    /** Draws one line of text with its top-left pen position at (x, y). When the background
        colour isn't transparent, the text's rectangle (string width by size) is filled first. */
    void drawText (Graphics& g, const String& text, int x, int y) const;

    /** Draws one line of text, first filling the characters from highlightStart up to
        highlightEnd in the given colour (no fill when highlightStart is -1). */
    void drawText (Graphics& g, const String& text, int x, int y,
                   Colour highlightColour, int highlightStart, int highlightEnd) const;

    /** The width that drawText covers. */
    int getStringWidth (const String& text) const;

    /** The width of the first n characters. */
    int getPrefixWidth (const String& text, int n) const;

    /** The longest prefix of the text whose width doesn't exceed maxWidth. */
    String fitPrefix (const String& text, int maxWidth) const;

    /** The index before which a caret belongs for a horizontal position x measured from the
        text's left edge: 0 left of the text, the text length beyond its end. */
    int getIndexAtX (const String& text, int x) const;

    /** The whole text when it fits into maxWidth; otherwise the text cut before the last space
        (or the last character the font lacks) seen before the width was exceeded, or an empty
        string when none was seen. */
    String fitWords (const String& text, int maxWidth) const;

    //==============================================================================
    /** The glyph drawn for a character code: its own, or the space glyph when it has none.
        Returns nullptr only when the font has neither. */
    const Glyph* findGlyph (juce_wchar code) const noexcept;

    /** The kerning amount between two neighbouring characters, read from the right one's glyph. */
    int getKerning (juce_wchar left, juce_wchar right) const noexcept;

    int getSize() const noexcept                        { return size; }
    int getLineHeight() const noexcept                  { return lineHeight; }
    int getBase() const noexcept                        { return base; }
    const String& getFace() const noexcept              { return face; }
    const File& getDescriptionFile() const noexcept     { return descriptionFile; }
    int getNumGlyphs() const noexcept                   { return glyphs.size(); }
    const Glyph* getGlyph (int index) const noexcept    { return glyphs[index]; }
    int getNumPages() const noexcept                    { return pages.size(); }
    const Page* getPage (int index) const noexcept      { return pages[index]; }

    /** When not fully transparent, the first drawText fills the text's rectangle with it. */
    void setBackgroundColour (Colour c) noexcept        { backgroundColour = c; }
    Colour getBackgroundColour() const noexcept         { return backgroundColour; }

    /** Pixels added to every glyph's advance. */
    void setExtraSpacing (int pixels) noexcept          { extraSpacing = pixels; }
    int getExtraSpacing() const noexcept                { return extraSpacing; }

    /** The same font at twice the size ("<name>@2x.fnt" beside the description), which
        drawText uses where a pixel of the layout covers two or more pixels on screen; nullptr
        when there is none. The layout always goes by this font's own metrics. The twin is read
        when it is first asked for, so a screen that never needs it never pays for it. */
    const BitmapFont* getHiResFont() const;

    /** Where load errors go; an empty callback drops them. */
    void setLogCallback (const LogCallback& callback)   { log = callback; }

private:
    //==============================================================================
    /** Walks the text with the pen arithmetic; the visitor gets each index, glyph (may be null)
        and the pen x before the glyph, and returns false to stop. Returns the final pen x. */
    template <typename Visitor>
    int walk (const String& text, int penX, Visitor&& visitor) const;
    bool loadDescription (const File& descriptionFile);

    void drawGlyphs (Graphics& g, const String& text, int x, int y) const;
    void fillClipped (Graphics& g, int64 left, int64 width, int y) const;

    // info
    String face, charset, padding, spacing;
    int size = 0, bold = 0, italic = 0, unicode = 0, stretchH = 0, smooth = 0, aa = 0, outline = 0;
    File descriptionFile;

    // common
    int lineHeight = 0, base = 0, scaleW = 0, scaleH = 0, numPages = 0, packed = 0;
    int alphaChnl = 0, redChnl = 0, greenChnl = 0, blueChnl = 0;

    OwnedArray<Page> pages;
    OwnedArray<Glyph> glyphs;

    // The first glyph of each id, and of the space: every character drawn or measured is looked
    // up here instead of searching the glyphs.
    void indexGlyphs();
    const Glyph* asciiGlyphs[128] {};
    std::unordered_map<int, const Glyph*> otherGlyphs;
    const Glyph* spaceGlyph = nullptr;

    Colour backgroundColour { Colours::transparentBlack };
    int extraSpacing = 0;
    LogCallback log;

    // The twin: its file is found by load(), the font is read by getHiResFont() on first use.
    File twinFile;
    mutable std::mutex twinLock;
    mutable bool twinRead = false;
    mutable std::unique_ptr<BitmapFont> hiRes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapFont)
};

} // namespace juce
