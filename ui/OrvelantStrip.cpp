/*
 * Gives a strip its shared helpers for centring, dates, text and pictures. The text helpers accept
 * a null font and then use a JUCE font of fallbackSize, so measuring and drawing must be given the
 * same font and size to match. Pictures go from identifier to the session's thumbnail path, to a
 * host file, to the controller's picture cache. Without a controller, the lookups return a null
 * font, an empty image or file, or false.
 */
#include "OrvelantStrip.h"
#include "PictureDecoder.h"
#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "server/Session.h"

OrvelantStrip::OrvelantStrip (Orvelant* c)  : controller (c) {}

OrvelantStrip::~OrvelantStrip() {}

OrvelantStrip::Margins OrvelantStrip::computeMargins (int contentWidth, int commonWidth)
{
    Margins m;

    if (contentWidth <= 0 || contentWidth < commonWidth)
        return m;

    // The odd pixel goes to the right: 105 against 100 gives 2 and 3, so the margins add up to the
    // whole difference.
    m.left = (contentWidth - commonWidth) / 2;
    m.right = contentWidth - commonWidth - m.left;
    return m;
}

juce::String OrvelantStrip::formatReleaseDate (const juce::String& date)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // Anything but eight digits comes back unchanged, which also ensures that the substrings below
    // exist and parse.
    if (date.length() != 8 || ! date.containsOnly ("0123456789"))
        return date;

    auto month = date.substring (4, 6).getIntValue();
    auto day = date.substring (6).getIntValue();

    // The month check also keeps the array index in range. "20240309" passes and becomes "9 Mar
    // 2024", the leading zero lost in getIntValue.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return date;

    return juce::String (day) + " " + months[month - 1] + " " + date.substring (0, 4);
}

//==============================================================================
juce::BitmapFont* OrvelantStrip::getFont (int index) const
{
    return controller != nullptr ? controller->getLoadedFont (index) : nullptr;
}

int OrvelantStrip::getFontSize (const juce::BitmapFont* font, int fallbackSize)
{
    return font != nullptr ? font->getSize() : fallbackSize;
}

int OrvelantStrip::getLineHeight (const juce::BitmapFont* font, int fallbackSize)
{
    if (font == nullptr)
        return (int) std::ceil (juce::Font ((float) fallbackSize).getHeight());

    // Some glyphs can reach below the font's nominal line height; taking the larger value keeps
    // stacked lines from overlapping.
    return juce::jmax (font->getLineHeight(), getInkHeight (font, fallbackSize));
}

int OrvelantStrip::getInkHeight (const juce::BitmapFont* font, int fallbackSize)
{
    if (font == nullptr)
        return juce::roundToInt (juce::Font ((float) fallbackSize).getHeight());

    // Looks at the whole font rather than one text, so the height is the same for every string.
    // With size 13, a glyph at offset 5 that is 14 high gives 19.
    auto lowest = font->getSize();

    for (int i = 0; i < font->getNumGlyphs(); ++i)
        if (auto* glyph = font->getGlyph (i))
            lowest = juce::jmax (lowest, glyph->yoffset + glyph->height);

    return lowest;
}

int OrvelantStrip::getTextWidth (const juce::BitmapFont* font, const juce::String& text, int fallbackSize)
{
    if (font != nullptr)
        return font->getStringWidth (text);

    // The added half pixel rounds fractions up, so 40.2 becomes 41 and the text isn't given too
    // little room.
    return juce::roundToInt (juce::Font ((float) fallbackSize).getStringWidthFloat (text) + 0.5f);
}

void OrvelantStrip::drawText (juce::Graphics& g, const juce::BitmapFont* font, const juce::String& text,
                              int x, int y, int fallbackSize)
{
    if (font != nullptr)
    {
        font->drawText (g, text, x, y);
        return;
    }

    juce::Font f ((float) fallbackSize);
    g.setColour (juce::Colours::black);
    g.setFont (f);
    // JUCE expects a baseline here, so the ascent is added to make y the top of the text.
    g.drawSingleLineText (text, x, y + juce::roundToInt (f.getAscent()));
}

juce::Image OrvelantStrip::getSkinImage (const juce::String& name) const
{
    return controller != nullptr ? controller->getSkinImage (name) : juce::Image();
}

juce::File OrvelantStrip::getPictureFile (const juce::String& identifier) const
{
    if (controller == nullptr || identifier.isEmpty())
        return {};

    auto path = controller->getSession().getThumbnailPath (identifier);
    return path.isNotEmpty() ? WinePaths::toHost (path) : juce::File();
}

juce::Image OrvelantStrip::loadPicture (const juce::String& identifier) const
{
    auto file = getPictureFile (identifier);
    // A non-empty file implies a controller, because getPictureFile returns an empty one without
    // it; that check must stay there for this dereference and the one in showPicture.
    return file != juce::File() ? controller->getPictureCache().getImage (file) : juce::Image();
}

bool OrvelantStrip::showPicture (PictureButton& button, const juce::String& identifier) const
{
    auto file = getPictureFile (identifier);
    // With no file the button isn't touched and keeps what it showed before; the result is then
    // false.
    return file != juce::File()
        && button.setPicture (controller->getPictureCache(), file, Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
}

bool OrvelantStrip::isControllerBusy() const
{
    return controller != nullptr && controller->busyFlag;
}
