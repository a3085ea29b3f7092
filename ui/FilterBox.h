#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BMFTextEditor.h"

class Orvelant;

/**
    The purchased view's filter field in the window header: the skin's search box picture with a
    bitmap-font editor over it. Every change of the text (unless the controller is busy) becomes
    the purchased filter, escaped as a JSON string value, and the purchased view is built again;
    the editor keeps the focus with the caret at the end, and an emptied filter scrolls the view
    to the top. A click on the clear zone empties the field.
*/
class FilterBox  : public juce::Component,
                   public juce::ActionBroadcaster,
                   public juce::BMFTextEditor::BMFTextEditListener
{
public:
    explicit FilterBox (Orvelant& controller);
    ~FilterBox() override;

    juce::BMFTextEditor& getEditor() noexcept       { return editor; }

    /** Shows a text without treating it as a change. */
    void setFilterText (const juce::String& text);

    /** Makes the editor's text the filter and rebuilds the purchased view (as a change does). */
    void applyFilter();

    /** Gives the editor the keyboard focus with the caret at the end of the text. */
    void focusEditor();

    juce::Range<int> getClearZone() const           { return { getWidth() - 27, getWidth() - 5 }; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void bmfTextEditorTextChanged (juce::BMFTextEditor&) override;

private:
    Orvelant& controller;
    juce::Image boxImage;
    juce::BMFTextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBox)
};
