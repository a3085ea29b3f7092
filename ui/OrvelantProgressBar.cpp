#include "OrvelantProgressBar.h"

OrvelantProgressBar::OrvelantProgressBar (juce::BitmapFont* f)  : font (f) {}
OrvelantProgressBar::~OrvelantProgressBar() {}

void OrvelantProgressBar::setText (const juce::String& newText)
{
    text = newText;
    repaint();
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
    auto barWidth = (w - 8.0f) / 100.0f * (float) percent;

    if (barWidth > 0.0f)
    {
        g.setColour (isHighlighted() ? juce::Colour (173, 216, 230) : juce::Colour (206, 206, 206));
        g.fillRoundedRectangle (4.0f, 4.0f, barWidth, h - 8.0f, 2.0f);
    }

    if (text.isEmpty())
        return;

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
