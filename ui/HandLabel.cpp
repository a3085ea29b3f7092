/*
 * A line of text that acts as a link: a mouse release, Return or the space bar broadcasts
 * messagePrefix and the payload to the action listeners. Measuring and drawing take one of two
 * paths, the bitmap font or, when that pointer is null, the system font.
 */
#include "HandLabel.h"
#include "OrvelantStrip.h"

HandLabel::HandLabel (const juce::String& t, juce::BitmapFont* f, const juce::String& p, int fallbackSize)
    : text (t), payload (p), font (f), fallbackFont ((float) fallbackSize)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    sizeToText();
}

HandLabel::~HandLabel() {}

// Keeps the present size; call sizeToText() as well when the new text may be wider, or its end is
// clipped.
void HandLabel::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

int HandLabel::getTextWidth() const
{
    if (font != nullptr)
        return font->getStringWidth (text);

    // Rounded up so that a fraction doesn't cut the last character: 40.2 becomes 41.
    return (int) std::ceil (fallbackFont.getStringWidthFloat (text));
}

void HandLabel::sizeToText()
{
    // The font's line height, descenders included: a "g" or "y" of a link is never cut.
    setSize (getTextWidth(), font != nullptr ? OrvelantStrip::getLineHeight (font) : (int) std::ceil (fallbackFont.getHeight()));
}

void HandLabel::paint (juce::Graphics& g)
{
    if (font == nullptr)
    {
        g.setColour (juce::Colours::black.withAlpha (opacity));
        g.setFont (fallbackFont);
        // The y given here is the baseline, so the ascent puts the top of the text at 0.
        g.drawSingleLineText (text, 0, juce::roundToInt (fallbackFont.getAscent()));

        if (tabbedTo && hasKeyboardFocus (false))
            g.fillRect (0, getHeight() - 1, getWidth(), 1);

        return;
    }

    g.setOpacity (opacity);
    font->drawText (g, text, 0, 0);

    if (tabbedTo && hasKeyboardFocus (false))
    {
        g.setOpacity (1.0f);
        // The underline keeps its full strength even while a press dims the text.
        g.setColour (juce::Colour (70, 130, 180));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

bool HandLabel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::returnKey) || key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        sendActionMessage (messagePrefix + payload);
        return true;
    }

    return false;
}

void HandLabel::mouseEnter (const juce::MouseEvent&)
{
    savedCursor = getMouseCursor();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HandLabel::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (savedCursor);
}

void HandLabel::mouseDown (const juce::MouseEvent&)
{
    opacity = 0.7f;
    repaint();
}

void HandLabel::mouseUp (const juce::MouseEvent&)
{
    // JUCE posts action messages instead of calling the listeners here, so the opacity is restored
    // before they react.
    sendActionMessage (messagePrefix + payload);
    opacity = 1.0f;
    repaint();
}
