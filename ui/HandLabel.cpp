#include "HandLabel.h"

HandLabel::HandLabel (const juce::String& t, juce::BitmapFont* f, const juce::String& p)
    : text (t), payload (p), font (f)
{
    sizeToText();
}

HandLabel::~HandLabel() {}

void HandLabel::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

int HandLabel::getTextWidth() const
{
    return font != nullptr ? font->getStringWidth (text) : 0;
}

void HandLabel::sizeToText()
{
    setSize (getTextWidth(), font != nullptr ? font->getSize() : 0);
}

void HandLabel::paint (juce::Graphics& g)
{
    if (font == nullptr)
        return;

    g.setOpacity (opacity);
    font->drawText (g, text, 0, 0);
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
    sendActionMessage (messagePrefix + payload);
    opacity = 1.0f;
    repaint();
}
