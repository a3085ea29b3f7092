#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BMFTextEditor.h"

class Orvelant;

/**
    A folder field: a caption, the folder text in a bitmap-font editor and a "..." button that
    opens the folder chooser. In multi-folder mode the text is a ";"-separated list and a chosen
    folder is appended to it.
*/
class PathChooser  : public juce::Component,
                     public juce::Button::Listener,
                     public juce::SettableTooltipClient
{
public:
    PathChooser (Orvelant& controller, const juce::String& caption, int captionWidth, bool multiFolder);
    ~PathChooser() override;

    juce::String getText() const                        { return editor.getText(); }
    void setText (const juce::String& text)             { editor.setText (text, false); }

    /** Applies a folder the chooser returned (Windows form, without a trailing separator). */
    void applyChosenFolder (const juce::String& folder);

    juce::BMFTextEditor& getEditor() noexcept           { return editor; }
    juce::TextButton& getBrowseButton() noexcept        { return browseButton; }
    const juce::String& getCaption() const noexcept     { return caption; }

    /** The width of a caption in the choosers' font. */
    static int getCaptionTextWidth (Orvelant& controller, const juce::String& caption);

    /** The explanation set for the field, then each folder in host form ("On this computer:
        /home/me/.wine/drive_c/..."), as the field holds Windows paths. */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int buttonWidth = 24, gap = 4;

private:
    Orvelant& controller;
    juce::String caption;
    int captionWidth;
    bool multiFolder;
    juce::BMFTextEditor editor;
    juce::TextButton browseButton { "..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathChooser)
};
