/*
 * Paints a rounded progress bar with wrapped text and measures that text for the owner's layout.
 * getHeightForWidth and paint both wrap through getTextLines, so they agree on the lines as long
 * as the width is the same. The percentage and highlight are read from virtual methods at each
 * paint, so a subclass has to call repaint itself when they change.
 */
#include "OrvelantProgressBar.h"

OrvelantProgressBar::OrvelantProgressBar (juce::BitmapFont* f)  : font (f) {}
OrvelantProgressBar::~OrvelantProgressBar() {}

namespace
{
    constexpr int textPadding = 12, singleLineHeight = 26;
}

void OrvelantProgressBar::setText (const juce::String& newText)
{
    // Setting the same text again does nothing, so a callback that repeats the current text can't
    // recurse.
    if (text == newText)
        return;

    text = newText;
    repaint();

    if (onTextChanged)
        onTextChanged();
}

static int measureText (const juce::BitmapFont* font, const juce::String& t)
{
    if (font != nullptr)
        return font->getStringWidth (t);

    return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (t));
}

int OrvelantProgressBar::getWidthForText() const
{
    return measureText (font, text) + 2 * textPadding;
}

juce::StringArray OrvelantProgressBar::getTextLines (int width) const
{
    // The padding counts on both sides: a width of 200 leaves 176 pixels for text.
    const auto room = width - 2 * textPadding;

    if (text.isEmpty() || measureText (font, text) <= room)
        return { text };

    juce::StringArray lines;
    juce::String line;

    for (auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        auto longer = line.isEmpty() ? word : line + " " + word;

        // The isNotEmpty test lets an overlong word start a line; without it an empty line would
        // be added before that word.
        if (line.isNotEmpty() && measureText (font, longer) > room)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = longer;
        }
    }

    // The loop adds a line only when the next word overflows it, so the last one is still pending
    // here.
    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

int OrvelantProgressBar::getHeightForWidth (int width) const
{
    const auto lineHeight = font != nullptr ? juce::jmax (font->getLineHeight(), font->getSize()) : 15;
    // With the fallback line height of 15, one line gives 25, raised to 26, and three lines give
    // 55.
    return juce::jmax (singleLineHeight, getTextLines (width).size() * lineHeight + 10);
}

void OrvelantProgressBar::paint (juce::Graphics& g)
{
    auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colour (232, 230, 230));

    juce::Rectangle<float> frame (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colour (128, 128, 128));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    auto percent = juce::jlimit (0.0, 100.0, getPercent());
    // The bar is inset 4 pixels at each end: a width of 208 at 25 percent gives 50 pixels.
    auto barWidth = (w - 8.0f) / 100.0f * (float) percent;

    if (barWidth > 0.0f)
    {
        g.setColour (isHighlighted() ? juce::Colour (173, 216, 230) : juce::Colour (206, 206, 206));
        g.fillRoundedRectangle (4.0f, 4.0f, barWidth, h - 8.0f, 2.0f);
    }

    if (text.isEmpty())
        return;

    // Centred; a text wider than the bar is wrapped rather than cut at both ends.
    const auto lines = getTextLines (getWidth());
    const auto lineHeight = font != nullptr ? juce::jmax (font->getLineHeight(), font->getSize()) : 15;
    // Top of the block of lines: three 15 pixel lines in a height of 55 start at 5.
    auto y = (getHeight() - lines.size() * lineHeight) / 2;

    if (font == nullptr)
    {
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
    }

    for (auto& line : lines)
    {
        if (font != nullptr)
            font->drawText (g, line, (getWidth() - font->getStringWidth (line)) / 2,
                            lines.size() == 1 ? (getHeight() - font->getSize()) / 2 : y);
        else
            g.drawText (line, 0, y, getWidth(), lineHeight, juce::Justification::centred, false);

        y += lineHeight;
    }
}
