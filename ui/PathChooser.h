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

    /** The folder text in the Windows form the settings keep; the field shows it in host form
        ("/home/me/.wine/drive_c/Program Files/Common Files/VST3"), and a folder typed in either
        form comes back in Windows form. */
    juce::String getText() const;
    void setText (const juce::String& windowsText);

    /** A folder text (";"-separated in multi-folder mode) as the field shows it, and back. */
    static juce::String toShownText (const juce::String& windowsText, bool multiFolder);
    static juce::String toKeptText (const juce::String& shownText, bool multiFolder);

    /** Applies a folder the chooser returned (Windows form, without a trailing separator). */
    void applyChosenFolder (const juce::String& folder);

    juce::BMFTextEditor& getEditor() noexcept           { return editor; }
    juce::TextButton& getBrowseButton() noexcept        { return browseButton; }
    const juce::String& getCaption() const noexcept     { return caption; }

    /** The width of a caption in the choosers' font. */
    static int getCaptionTextWidth (Orvelant& controller, const juce::String& caption);

    /** The explanation set for the field, then each folder in the Windows form the program
        keeps ("Windows path: c:\\Program Files\\..."), as the field shows host paths. */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int buttonWidth = 30, gap = 6;

private:
    Orvelant& controller;
    juce::String caption;
    int captionWidth;
    bool multiFolder;
    juce::BMFTextEditor editor;
    juce::TextButton browseButton { "..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathChooser)
};
