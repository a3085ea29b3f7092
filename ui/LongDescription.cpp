/*
 * Breaks a text into lines once, in the constructor, and paints the stored lines at a fixed pitch.
 * If a height limit leaves lines over, the constructor drops them, shortens the last one kept and
 * places the "More" button right behind it. A click only sends a message; showing the rest is up
 * to the listener, since the dropped lines are not kept.
 */
#include "LongDescription.h"
#include "OrvelantStrip.h"

namespace
{
    int widthOf (const juce::BitmapFont* font, const juce::String& text)
    {
        return OrvelantStrip::getTextWidth (font, text);
    }

    /** The longest prefix of the text no wider than the width (at least one character). */
    int fittingLength (const juce::BitmapFont* font, const juce::String& text, int width)
    {
        // Starting at one guarantees progress: wrap() cuts this many characters off per round and
        // would never end with zero.
        int n = 1;

        while (n < text.length() && widthOf (font, text.substring (0, n + 1)) <= width)
            ++n;

        return n;
    }
}

// Fills each line greedily with words. Runs of spaces shrink to one, because empty tokens are
// removed before the words are joined again.
juce::StringArray LongDescription::wrap (const juce::BitmapFont* font, const juce::String& text, int width)
{
    juce::StringArray result;
    auto paragraphs = juce::StringArray::fromLines (text.replace ("\r\n", "\n"));

    for (auto& paragraph : paragraphs)
    {
        auto words = juce::StringArray::fromTokens (paragraph, " ", {});
        words.removeEmptyStrings();
        juce::String line;

        for (auto word : words)
        {
            auto candidate = line.isEmpty() ? word : line + " " + word;

            if (widthOf (font, candidate) <= width)
            {
                line = candidate;
                continue;
            }

            if (line.isNotEmpty())
                result.add (line);

            // A word wider than a whole line is broken where it no longer fits.
            while (widthOf (font, word) > width && word.length() > 1)
            {
                auto n = fittingLength (font, word, width);
                result.add (word.substring (0, n));
                word = word.substring (n);
            }

            line = word;
        }

        // A blank paragraph adds an empty line, which keeps the gap between paragraphs; such lines
        // at the very end are removed below.
        if (line.isNotEmpty() || paragraph.trim().isEmpty())
            result.add (line);
    }

    while (result.size() > 0 && result[result.size() - 1].isEmpty())
        result.remove (result.size() - 1);

    return result;
}

LongDescription::LongDescription (juce::BitmapFont* f, const juce::String& text, int width, int maxHeight)
    : font (f), pitch (OrvelantStrip::getFontSize (f) + 2)
{
    lines = wrap (font, text, width);

    // At least one line is kept, however small the limit. With a pitch of 15, a limit of 50 gives
    // 50 / 15 = 3 lines. Without a limit the count equals the lines there are, so nothing is cut.
    auto maxLines = maxHeight > 0 ? juce::jmax (1, maxHeight / pitch) : lines.size();

    moreButton.setSize (widthOf (font, "More") + 16, pitch);
    moreButton.addListener (this);
    // Added hidden; it becomes visible only if the text is cut.
    addChildComponent (moreButton);

    if (lines.size() > maxLines)
    {
        cut = true;
        lines.removeRange (maxLines, lines.size());

        // The last line gives up words (or characters) until it, " ... " and the button fit.
        auto room = width - widthOf (font, ellipsis) - moreButton.getWidth();
        auto last = lines[maxLines - 1];

        while (last.isNotEmpty() && widthOf (font, last) > room)
        {
            // Whole words go first; a single word left over loses one character at a time.
            auto space = last.lastIndexOfChar (' ');
            last = space > 0 ? last.substring (0, space) : last.dropLastCharacters (1);
        }

        last += ellipsis;
        lines.set (maxLines - 1, last);
        moreButton.setTopLeftPosition (widthOf (font, last), (maxLines - 1) * pitch);
        moreButton.setVisible (true);
    }

    // The last line keeps room for its descenders.
    setSize (width, lines.isEmpty() ? 0 : (lines.size() - 1) * pitch + juce::jmax (pitch, OrvelantStrip::getInkHeight (font)));
}

LongDescription::~LongDescription()
{
    moreButton.removeListener (this);
}

void LongDescription::paint (juce::Graphics& g)
{
    for (int i = 0; i < lines.size(); ++i)
        OrvelantStrip::drawText (g, font, lines[i], 0, i * pitch);
}

void LongDescription::buttonClicked (juce::Button*)
{
    sendActionMessage (moreMessage);
}
