#include "OrvelantMainProgressBar.h"

OrvelantMainProgressBar::OrvelantMainProgressBar (juce::BitmapFont* f)  : font (f) {}

OrvelantMainProgressBar::~OrvelantMainProgressBar()
{
    stopTimer();
}

void OrvelantMainProgressBar::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void OrvelantMainProgressBar::setValue (int newValue)
{
    value = juce::jlimit (0, 100, newValue);
    repaint();
}

void OrvelantMainProgressBar::timerCallback()
{
    if (++value > 100)
        value = 0;

    repaint();
}

void OrvelantMainProgressBar::paint (juce::Graphics& g)
{
    auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colour (232, 230, 230));

    juce::Rectangle<float> frame (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colour (128, 128, 128));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    g.setColour (juce::Colour (206, 206, 206));
    g.fillRoundedRectangle (4.0f, 4.0f, (w - 8.0f) / 100.0f * (float) value, h - 8.0f, 2.0f);

    if (font != nullptr)
    {
        font->drawText (g, text, (getWidth() - font->getStringWidth (text)) / 2, (getHeight() - font->getSize()) / 2);
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }
}
