/*
 * Keeps the bar's value between 0 and 100: a value set directly is clamped, while each timer tick
 * adds 1 and wraps to 0.
 */
#include "OrvelantMainProgressBar.h"

OrvelantMainProgressBar::OrvelantMainProgressBar (juce::BitmapFont* f)  : OrvelantProgressBar (f) {}

OrvelantMainProgressBar::~OrvelantMainProgressBar()
{
    stopTimer();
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
