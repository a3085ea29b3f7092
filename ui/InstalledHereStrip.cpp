/*
 * Fills a strip from a product's descriptor path alone: the constructor derives the history file's
 * path, reads name and release from it once, and sizes the strip. Painting then uses only these
 * stored texts and reads no file. Texts too wide for their place are shortened while drawing, so
 * the getters still return them whole.
 */
#include "InstalledHereStrip.h"
#include "app/Orvelant.h"
#include "install/HistoryFile.h"

namespace
{
    constexpr int folderWidth = 530, releaseColumn = 330;

    // Drops characters from the end until the text plus "..." fits; if not even one character
    // fits, "..." alone is returned.
    juce::String cutToWidth (const juce::BitmapFont* font, const juce::String& text, int width)
    {
        if (OrvelantStrip::getTextWidth (font, text) <= width)
            return text;

        auto cut = text;

        while (cut.isNotEmpty() && OrvelantStrip::getTextWidth (font, cut + "...") > width)
            cut = cut.dropLastCharacters (1);

        return cut + "...";
    }
}

InstalledHereStrip::InstalledHereStrip (Orvelant* c, const juce::String& descriptorPath)
    : OrvelantStrip (c)
{
    stripKind = StripKind::Notice;

    // The history file lies beside the descriptor, with the extension ".orv".
    auto historyPath = descriptorPath.upToLastOccurrenceOf (".", false, false) + ".orv";
    // For "C:\Lib\Pad.xml" the stem is "Pad", the history path "C:\Lib\Pad.orv" and the folder
    // below "C:\Lib\", with its last backslash.
    auto stem = descriptorPath.fromLastOccurrenceOf ("\\", false, false).upToLastOccurrenceOf (".", false, false);

    name = HistoryFile::readItemId (historyPath);

    if (name.isEmpty())
        name = stem.isNotEmpty() ? stem : descriptorPath;

    release = HistoryFile::readReleaseId (historyPath);
    folder = descriptorPath.upToLastOccurrenceOf ("\\", true, false);
    setSize (getPreferredWidth(), getPreferredHeight());
}

InstalledHereStrip::~InstalledHereStrip() {}

int InstalledHereStrip::getPreferredWidth() const
{
    // 330 + 200 gives 530, the same as folderWidth.
    return releaseColumn + 200;
}

int InstalledHereStrip::getPreferredHeight() const
{
    return getInkHeight (getFont (Orvelant::largeFont), 20) + 4 + getInkHeight (getFont (Orvelant::lightFont));
}

void InstalledHereStrip::paint (juce::Graphics& g)
{
    auto* nameFont = getFont (Orvelant::largeFont);
    auto* textFont = getFont (Orvelant::textFont);
    auto* lightFont = getFont (Orvelant::lightFont);

    drawText (g, nameFont, cutToWidth (nameFont, name, releaseColumn - 20), 0, 0, 20);

    // Half the difference of the font sizes centres the smaller release text on the name's row.
    if (release.isNotEmpty())
        drawText (g, textFont, "Release " + release, releaseColumn, (getFontSize (nameFont, 20) - getFontSize (textFont)) / 2);

    drawText (g, lightFont, cutToWidth (lightFont, folder, juce::jmin (folderWidth, getWidth())),
              0, getInkHeight (nameFont, 20) + 4);
}
