/*
 * Makes both kinds of text editor fill their whole area with panelGrey; the empty outline
 * overrides are needed, since without them the base class's outlines would be drawn.
 */
#include "OrvelantLookAndFeelSearch.h"

void OrvelantLookAndFeelSearch::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (panelGrey);
    g.fillRect (0, 0, width, height);
}

void OrvelantLookAndFeelSearch::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void OrvelantLookAndFeelSearch::fillBMFTextEditorBackground (juce::Graphics& g, int width, int height, juce::BMFTextEditor&)
{
    g.setColour (panelGrey);
    g.fillRect (0, 0, width, height);
}

void OrvelantLookAndFeelSearch::drawBMFTextEditorOutline (juce::Graphics&, int, int, juce::BMFTextEditor&) {}
