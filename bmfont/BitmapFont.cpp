/*
 * Reads a bitmap font's XML description and page pictures, then measures and draws text with it.
 * Loading checks the glyph numbers and fills pages, glyphs and kernings, and indexGlyphs builds
 * the tables that findGlyph searches by character code. Measuring, hit testing and drawing all go
 * through walk, which moves a pen along the text and calls a visitor for each character, so their
 * positions agree. A twin of double size is noted by load and read under twinLock when first
 * needed. Loading replaces the glyphs, so it must not overlap with measuring or drawing.
 */
#include "BitmapFont.h"
#include "settings/BoundedParser.h"
#include "ui/PictureDecoder.h"

#include <unordered_map>
#include <vector>

namespace juce
{

namespace
{
    int readInt (const XmlElement& e, const char* name)
    {
        // A missing attribute, or one that doesn't start with a number, reads as 0.
        return e.getStringAttribute (name).getIntValue();
    }

    // No real font comes near these: page images are a few thousand pixels wide at most, and a
    // font holds a few hundred glyphs. Within them no pen or rectangle arithmetic can overflow.
    constexpr int maxCoordinate = 16384;
    constexpr int maxRecords = 65536;

    bool inRange (int value, int low, int high)     { return value >= low && value <= high; }

    /** Why the glyph can't be drawn safely, or empty. */
    String checkGlyph (const BitmapFont::Glyph& g, int numPages)
    {
        if (! inRange (g.x, 0, maxCoordinate) || ! inRange (g.y, 0, maxCoordinate)
             || ! inRange (g.width, 0, maxCoordinate) || ! inRange (g.height, 0, maxCoordinate))
            return "source rectangle out of range";

        if (! inRange (g.xoffset, -maxCoordinate, maxCoordinate) || ! inRange (g.yoffset, -maxCoordinate, maxCoordinate)
             || ! inRange (g.xadvance, -maxCoordinate, maxCoordinate))
            return "offset or advance out of range";

        // With three pages, 0 to 2 are valid. A font without pages skips this test, since
        // drawGlyphs finds no page for its glyphs and draws nothing.
        if (numPages > 0 && ! inRange (g.page, 0, numPages - 1))
            return "page " + String (g.page) + " does not exist";

        return {};
    }

    /** Pens walk in 64 bits and are handed on clamped, so that widths of very long texts stay
        meaningful instead of wrapping. */
    int clampPen (int64 pen)
    {
        // The limit of about 1.07 billion leaves room below the int maximum for adding a glyph's
        // offset and size.
        return (int) jlimit ((int64) -(1 << 30), (int64) (1 << 30), pen);
    }
}

BitmapFont::BitmapFont()  {}
BitmapFont::~BitmapFont() {}

//==============================================================================
bool BitmapFont::load (const File& file)
{
    {
        // The former twin is forgotten before anything is read, so a failed load can't leave it in
        // use. This also ends the life of the pointer getHiResFont returned earlier.
        const std::lock_guard<std::mutex> lock (twinLock);
        hiRes.reset();
        twinRead = false;
        twinFile = File();
    }

    if (! loadDescription (file))
        return false;

    // The twin drawn on dense screens: the same font at twice the size, beside this one.
    if (! file.getFileNameWithoutExtension().endsWith ("@2x"))
    {
        auto twin = file.getSiblingFile (file.getFileNameWithoutExtension() + "@2x" + file.getFileExtension());

        if (twin.existsAsFile())
            twinFile = twin;
    }

    return true;
}

// The first call reads the twin and later ones return the same result, null included, until the
// next load. The lock is held while reading, so a second thread waits instead of reading it again.
const BitmapFont* BitmapFont::getHiResFont() const
{
    const std::lock_guard<std::mutex> lock (twinLock);

    if (! twinRead)
    {
        // Set before the attempt, so a twin that fails isn't read again at each paint.
        twinRead = true;

        if (twinFile != File())
        {
            auto twin = std::make_unique<BitmapFont>();
            twin->setLogCallback (log);

            // loadDescription also accepts a document that holds no font, so the glyph count is
            // tested too. The size must be exactly double: 24 for a font of 12.
            if (twin->loadDescription (twinFile) && twin->getNumGlyphs() > 0 && twin->size == 2 * size)
                hiRes = std::move (twin);
            else
                log ("BitmapFont::load(): " + twinFile.getFullPathName() + " is not this font at twice the size - not used");
        }
    }

    return hiRes.get();
}

// Fills this font from the file without looking for a twin. After a failure the font may hold part
// of the new data, but its lookup tables still match its glyphs.
bool BitmapFont::loadDescription (const File& file)
{
    String parseError;
    auto root = BoundedParser::parseXml (file, parseError);

    if (root == nullptr)
    {
        log ("BitmapFont::load(): " + parseError);
        return false;
    }

    // Indexes the glyphs read before the problem, so that lookups agree with the glyph list even
    // after a refusal.
    auto refuse = [this, &file] (const String& why)
    {
        indexGlyphs();
        log ("BitmapFont::load(): " + file.getFullPathName() + ": " + why);
        return false;
    };

    // A document with another root element leaves the font as it was and counts as success.
    if (! root->hasTagName ("font"))
        return true;

    pages.clear();
    glyphs.clear();
    // With no glyphs left this empties the tables, which would otherwise point to the glyphs just
    // deleted.
    indexGlyphs();

    if (auto* info = root->getChildByName ("info"))
    {
        face     = info->getStringAttribute ("face");
        size     = readInt (*info, "size");
        bold     = readInt (*info, "bold");
        italic   = readInt (*info, "italic");
        charset  = info->getStringAttribute ("charset");
        unicode  = readInt (*info, "unicode");
        stretchH = readInt (*info, "stretchH");
        smooth   = readInt (*info, "smooth");
        aa       = readInt (*info, "aa");
        padding  = info->getStringAttribute ("padding");
        spacing  = info->getStringAttribute ("spacing");
        outline  = readInt (*info, "outline");

        // The size is the height of filled backgrounds and is doubled when compared with the twin,
        // so it has to be bounded.
        if (! inRange (size, 0, maxCoordinate))
            return refuse ("size " + String (size) + " out of range");
    }

    descriptionFile = file;

    if (auto* common = root->getChildByName ("common"))
    {
        lineHeight = readInt (*common, "lineHeight");
        base       = readInt (*common, "base");
        scaleW     = readInt (*common, "scaleW");
        scaleH     = readInt (*common, "scaleH");
        numPages   = readInt (*common, "pages");
        packed     = readInt (*common, "packed");
        alphaChnl  = readInt (*common, "alphaChnl");
        redChnl    = readInt (*common, "redChnl");
        greenChnl  = readInt (*common, "greenChnl");
        blueChnl   = readInt (*common, "blueChnl");
    }

    if (auto* pageList = root->getChildByName ("pages"))
    {
        // Glyphs name their page by its index, so ids must run 0, 1, 2 ... and agree with the
        // page count of the common element.
        if (pageList->getNumChildElements() > maxRecords)
            return refuse ("too many pages");

        // Without a common element numPages may still hold the count of a font loaded earlier, so
        // it is compared only when the element is there.
        if (root->getChildByName ("common") != nullptr && numPages != pageList->getNumChildElements())
            return refuse ("common pages=" + String (numPages) + " but "
                           + String (pageList->getNumChildElements()) + " page elements");

        for (auto* p : pageList->getChildIterator())
        {
            if (readInt (*p, "id") != pages.size())
                return refuse ("page id " + p->getStringAttribute ("id") + " where " + String (pages.size()) + " belongs");

            auto* page = pages.add (new Page());
            page->id = readInt (*p, "id");
            page->file = p->getStringAttribute ("file");

            if (page->file.isNotEmpty())
            {
                String pictureError;
                auto pageFile = file.getParentDirectory().getChildFile (page->file);
                // A missing picture gives an empty image, and one that can't be decoded is logged.
                // Loading goes on either way: glyphs on a page without a valid image still take up
                // room but aren't drawn.
                page->image = pageFile.existsAsFile() ? PictureDecoder::decodeFile (pageFile, &pictureError) : Image();

                if (pictureError.isNotEmpty())
                    log ("BitmapFont::load(): page " + page->file + ": " + pictureError);
            }
        }
    }

    if (auto* chars = root->getChildByName ("chars"))
    {
        // An absurd count is refused before the records are counted or read.
        if (readInt (*chars, "count") > maxRecords)
            return refuse ("too many glyphs (" + chars->getStringAttribute ("count") + ")");

        // The stated count must match the elements present; a list without a count passes only
        // when it is empty.
        if (readInt (*chars, "count") != chars->getNumChildElements())
            return false;

        for (auto* c : chars->getChildIterator())
        {
            auto* glyph = glyphs.add (new Glyph());
            glyph->id       = readInt (*c, "id");
            glyph->x        = readInt (*c, "x");
            glyph->y        = readInt (*c, "y");
            glyph->width    = readInt (*c, "width");
            glyph->height   = readInt (*c, "height");
            glyph->xoffset  = readInt (*c, "xoffset");
            glyph->yoffset  = readInt (*c, "yoffset");
            glyph->xadvance = readInt (*c, "xadvance");
            glyph->page     = readInt (*c, "page");
            glyph->chnl     = readInt (*c, "chnl");

            // Checked against the pages actually read, because glyphs index that list when drawn.
            auto problem = checkGlyph (*glyph, pages.size());

            if (problem.isNotEmpty())
            {
                // Removed before refusing, since refuse indexes whatever the list still holds.
                glyphs.removeLast();
                return refuse ("glyph " + String (readInt (*c, "id")) + ": " + problem);
            }
        }
    }

    // Done before the kernings, so a failure among them leaves glyphs that can be looked up.
    indexGlyphs();

    if (auto* kernings = root->getChildByName ("kernings"))
    {
        if (readInt (*kernings, "count") > maxRecords)
            return refuse ("too many kernings (" + kernings->getStringAttribute ("count") + ")");

        if (readInt (*kernings, "count") != kernings->getNumChildElements())
            return false;

        // The glyphs of each id, looked up once per kerning rather than searched.
        std::unordered_map<int, std::vector<Glyph*>> glyphsById;

        // Several glyphs may share an id, and each of them gets the kernings of that id.
        for (auto* glyph : glyphs)
            glyphsById[glyph->id].push_back (glyph);

        for (auto* k : kernings->getChildWithTagNameIterator ("kerning"))
        {
            Kerning kerning { readInt (*k, "first"), readInt (*k, "second"), readInt (*k, "amount") };

            if (! inRange (kerning.amount, -maxCoordinate, maxCoordinate))
                return refuse ("kerning amount " + String (kerning.amount) + " out of range");

            // A kerning is stored with its right-hand glyph, where getKerning looks for it. One
            // whose second character has no glyph is dropped.
            auto found = glyphsById.find (kerning.second);

            if (found != glyphsById.end())
                for (auto* glyph : found->second)
                    glyph->kernings.add (new Kerning (kerning));
        }
    }

    return true;
}

//==============================================================================
void BitmapFont::indexGlyphs()
{
    std::fill (std::begin (asciiGlyphs), std::end (asciiGlyphs), nullptr);
    otherGlyphs.clear();

    for (auto* glyph : glyphs)
    {
        if (isPositiveAndBelow (glyph->id, (int) numElementsInArray (asciiGlyphs)))
        {
            // Of several glyphs with the same id the first one counts; emplace below keeps the
            // first as well.
            if (asciiGlyphs[glyph->id] == nullptr)
                asciiGlyphs[glyph->id] = glyph;
        }
        else
        {
            // Takes the ids beyond the array, and negative ones too.
            otherGlyphs.emplace (glyph->id, glyph);
        }
    }

    // Null when the font has no glyph for the space, code 32.
    spaceGlyph = asciiGlyphs[32];
}

// The result may be the space in place of the wanted glyph; a caller that must know compares its
// id with the code, as fitWords does.
const BitmapFont::Glyph* BitmapFont::findGlyph (juce_wchar code) const noexcept
{
    // A character the font lacks is drawn as its space (nothing when it has none either).
    if (isPositiveAndBelow ((int) code, (int) numElementsInArray (asciiGlyphs)))
        return asciiGlyphs[code] != nullptr ? asciiGlyphs[code] : spaceGlyph;

    auto found = otherGlyphs.find ((int) code);
    return found != otherGlyphs.end() ? found->second : spaceGlyph;
}

int BitmapFont::getKerning (juce_wchar left, juce_wchar right) const noexcept
{
    // For a character the font lacks this is the space glyph, whose kernings belong to code 32.
    // Comparing the right-hand code as well keeps them from being applied; of duplicate pairs the
    // first wins.
    if (auto* glyph = findGlyph (right))
        for (auto* k : glyph->kernings)
            if (k->first == (int) left && k->second == (int) right)
                return k->amount;

    return 0;
}

// Calls the visitor with each character's index, its glyph (which may be null) and the pen before
// and after it, until it returns false. The result is the pen after the last character visited.
// With advances 10 and 8 and a kerning of -1 between them, the pens run 0 to 10 and 9 to 17.
template <typename Visitor>
int BitmapFont::walk (const String& text, int penX, Visitor&& visitor) const
{
    auto t = text.getCharPointer();
    juce_wchar previous = 0;
    int64 pen = penX;

    for (int i = 0; ! t.isEmpty(); ++i)
    {
        auto c = t.getAndAdvance();

        // Kerning shifts the pen before the character is visited, so it counts in that character's
        // position; the first has no left neighbour.
        if (i > 0)
            pen += getKerning (previous, c);

        previous = c;
        auto* glyph = findGlyph (c);

        // With neither the character nor a space in the font, the character takes no room.
        auto penAfter = glyph != nullptr ? pen + glyph->xadvance + extraSpacing : pen;

        // The character at which the visitor stops is included in the result, which getPrefixWidth
        // relies on.
        if (! visitor (i, glyph, clampPen (pen), clampPen (penAfter)))
            return clampPen (penAfter);

        pen = penAfter;
    }

    return clampPen (pen);
}

//==============================================================================
int BitmapFont::getStringWidth (const String& text) const
{
    // The sum of advances, kernings and extra spacing, the spacing after the last character
    // included; the glyphs' ink may end elsewhere.
    return walk (text, 0, [] (int, const Glyph*, int, int) { return true; });
}

int BitmapFont::getPrefixWidth (const String& text, int n) const
{
    // Without this test the first character would be counted, as the walk visits a character
    // before it can stop.
    if (n <= 0)
        return 0;

    // Stops at character n - 1: for n = 2 it goes on after index 0 and stops at index 1. An n past
    // the end gives the whole width.
    return walk (text, 0, [n] (int i, const Glyph*, int, int) { return i + 1 < n; });
}

String BitmapFont::fitPrefix (const String& text, int maxWidth) const
{
    int length = -1;

    walk (text, 0, [&] (int i, const Glyph*, int, int penAfter)
    {
        // An exact fit is kept. With advances of 10 and a limit of 25 the pens reach 10, 20 and
        // 30, so two characters remain.
        if (penAfter > maxWidth)
        {
            length = i;
            return false;
        }

        return true;
    });

    return length < 0 ? text : text.substring (0, length);
}

int BitmapFont::getIndexAtX (const String& text, int x) const
{
    int index = -1;

    walk (text, 0, [&] (int i, const Glyph* glyph, int, int penAfter)
    {
        auto halfWidth = glyph != nullptr ? glyph->width / 2 : 0;

        // A point belongs to a character until half the glyph's width before its end, where the
        // next index is nearer. For a first glyph with advance 10 and width 8, x up to 5 gives
        // index 0 and 6 goes on to the next. A point beyond the last such border gives the text's
        // length.
        if (penAfter >= halfWidth + x + 1)
        {
            index = i;
            return false;
        }

        return true;
    });

    return index < 0 ? text.length() : index;
}

String BitmapFont::fitWords (const String& text, int maxWidth) const
{
    int breakIndex = -1;
    bool exceeded = false;

    walk (text, 0, [&] (int i, const Glyph*, int, int penAfter)
    {
        auto c = text[i];

        auto* own = findGlyph (c);

        // A break is possible at a space and at a character the font lacks. This is tested before
        // the width, so a space that itself overflows can still be the break. At 10 per character
        // and a limit of 35, "ab cd" overflows at "c" and gives "ab".
        if (c == ' ' || own == nullptr || own->id != (int) c)
            breakIndex = i;

        if (penAfter > maxWidth)
        {
            exceeded = true;
            return false;
        }

        return true;
    });

    if (! exceeded)
        return text;

    // A first word that is too wide gives an empty string, which the caller must expect.
    return breakIndex < 0 ? String() : text.substring (0, breakIndex);
}

//==============================================================================
void BitmapFont::drawGlyphs (Graphics& g, const String& text, int x, int y) const
{
    // Where a layout pixel is two or more screen pixels the twin's glyphs are drawn at half
    // their size, at this font's pen positions and on its baseline: the text keeps its layout
    // and is as sharp as the screen allows.
    const auto* hiRes = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f ? getHiResFont() : nullptr;

    if (hiRes != nullptr)
    {
        // Puts the twin's baseline, at half size, on this font's. With bases of 10 and 21, the
        // twin's line starts at y + 10 - 10.5, half a pixel higher.
        const auto baseline = (float) y + (float) base - (float) hiRes->base * 0.5f;

        // This font's metrics move the pen, so the twin supplies only pictures and the measured
        // widths hold on every screen.
        walk (text, x, [&] (int, const Glyph* glyph, int penX, int)
        {
            if (glyph != nullptr)
                if (auto* twin = hiRes->findGlyph ((juce_wchar) glyph->id); twin != nullptr && twin->width > 0 && twin->height > 0)
                    if (auto* page = hiRes->pages[twin->page]; page != nullptr && page->image.isValid())
                        g.drawImageTransformed (page->image.getClippedImage ({ twin->x, twin->y, twin->width, twin->height }),
                                                AffineTransform::scale (0.5f).translated ((float) penX + (float) twin->xoffset * 0.5f,
                                                                                          baseline + (float) twin->yoffset * 0.5f));

            return true;
        });

        return;
    }

    walk (text, x, [&] (int, const Glyph* glyph, int penX, int)
    {
        // Glyphs without an area, as a space often is, only move the pen.
        if (glyph != nullptr && glyph->width > 0 && glyph->height > 0)
            if (auto* page = pages[glyph->page])
                if (page->image.isValid())
                    g.drawImage (page->image,
                                 penX + glyph->xoffset, y + glyph->yoffset, glyph->width, glyph->height,
                                 glyph->x, glyph->y, glyph->width, glyph->height);

        return true;
    });
}

void BitmapFont::fillClipped (Graphics& g, int64 left, int64 width, int y) const
{
    // Only the part inside the clip is filled: the rectangle of a long text may reach far
    // beyond anything a graphics context can address.
    auto clip = g.getClipBounds();
    // Computed in 64 bits. If anything remains to fill, both ends lie within the clip and so fit
    // an int: from -50 with width 1000, a clip of 0 to 200 leaves 0 to 200.
    auto from = jmax (left, (int64) clip.getX());
    auto to = jmin (left + width, (int64) clip.getRight());

    if (to > from)
        g.fillRect ((int) from, y, (int) (to - from), size);
}

void BitmapFont::drawText (Graphics& g, const String& text, int x, int y) const
{
    if (! backgroundColour.isTransparent())
    {
        // The glyphs keep the opacity the caller set.
        Graphics::ScopedSaveState state (g);
        g.setColour (backgroundColour);
        fillClipped (g, x, getStringWidth (text), y);
    }

    drawGlyphs (g, text, x, y);
}

void BitmapFont::drawText (Graphics& g, const String& text, int x, int y,
                           Colour highlightColour, int highlightStart, int highlightEnd) const
{
    // Set even when nothing is highlighted, since the colour's alpha also applies to the glyph
    // images drawn below.
    g.setColour (highlightColour);

    if (highlightStart != -1)
    {
        // The end is exclusive: 2 to 4 covers characters 2 and 3. An end at or before the start
        // fills nothing, and filling comes before drawing so that the glyphs lie on top.
        auto startX = (int64) getPrefixWidth (text, highlightStart);
        fillClipped (g, x + startX, getPrefixWidth (text, highlightEnd) - startX, y);
    }

    drawGlyphs (g, text, x, y);
}

} // namespace juce
