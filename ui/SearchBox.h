#pragma once

#include "OrvelantStrip.h"
#include "bmfont/BMFTextEditor.h"

/**
    The search field at the top of the search view: the label "Search ", the skin's search box
    picture and a bitmap-font editor over it. Return, or a click on the magnifier zone, stores the
    text as the setting SEARCHTERM and sends "SEARCH:" + text; a click on the clear zone empties
    the field first. Both are ignored while the controller is busy.
*/
class SearchBox  : public OrvelantStrip,
                   public juce::ActionBroadcaster,
                   public juce::BMFTextEditor::BMFTextEditListener
{
public:
    explicit SearchBox (Orvelant* controller);
    ~SearchBox() override;

    juce::BMFTextEditor& getEditor() noexcept       { return editor; }

    static constexpr const char* label = "Search ";

    int getLabelWidth() const;

    /** The hot zones, measured from the box's left edge. */
    juce::Range<int> getSearchZone() const;
    juce::Range<int> getClearZone() const;

    /** Stores the editor's text as SEARCHTERM and sends "SEARCH:" + text, unless busy. */
    void search();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void bmfTextEditorReturnKeyPressed (juce::BMFTextEditor&) override;

private:
    juce::Image boxImage;
    juce::BMFTextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
