#pragma once

#include "OrvelantLookAndFeel.h"

/**
    The look of the search box and the filter box editors: the panel grey background and no
    outline.
*/
class OrvelantLookAndFeelSearch  : public OrvelantLookAndFeel
{
public:
    using OrvelantLookAndFeel::OrvelantLookAndFeel;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void fillBMFTextEditorBackground (juce::Graphics&, int width, int height, juce::BMFTextEditor&) override;
    void drawBMFTextEditorOutline (juce::Graphics&, int width, int height, juce::BMFTextEditor&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantLookAndFeelSearch)
};
