/*
 * Stores the progress and the highlight, repainting only when either really changes; the drawing
 * is inherited from the base class.
 */
#include "OrvelantDownloadProgressBar.h"

OrvelantDownloadProgressBar::OrvelantDownloadProgressBar (juce::BitmapFont* f)
    : OrvelantProgressBar (f)
{
    setSize (barWidth, barHeight);
}

OrvelantDownloadProgressBar::~OrvelantDownloadProgressBar() {}

void OrvelantDownloadProgressBar::setPercent (double newPercent)
{
    // Limiting comes before comparing, so 120 after 100 causes no repaint.
    newPercent = juce::jlimit (0.0, 100.0, newPercent);

    if (newPercent != percent)
    {
        percent = newPercent;
        repaint();
    }
}

void OrvelantDownloadProgressBar::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted != shouldBeHighlighted)
    {
        highlighted = shouldBeHighlighted;
        repaint();
    }
}
