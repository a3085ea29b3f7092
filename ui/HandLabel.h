#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BitmapFont.h"

/**
    A clickable line of bitmap-font text. It shows the pointing-hand cursor while the mouse is
    over it, dims to 0.7 while pressed, and on release broadcasts "#HL" followed by its payload.
    Tab reaches it like a button: it is underlined while Tab has given it the focus, and Return
    or the space bar activates it as a click does.
*/
class HandLabel  : public juce::Component,
                   public juce::ActionBroadcaster
{
public:
    /** @param font          not owned; it must outlive the label. Without one (a skin whose
                             font is missing) the text is drawn in the system font of
                             fallbackSize, so the label is still seen where it can be clicked. */
    HandLabel (const juce::String& text, juce::BitmapFont* font, const juce::String& payload = {},
               int fallbackSize = 13);
    ~HandLabel() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept            { return text; }

    void setPayload (const juce::String& p)                 { payload = p; }
    const juce::String& getPayload() const noexcept         { return payload; }

    float getOpacity() const noexcept                       { return opacity; }

    /** The width of the text in the label's font (or the system font without one). */
    int getTextWidth() const;

    /** Sizes the label to its text: the text width by the font size. */
    void sizeToText();

    bool hasBitmapFont() const noexcept                     { return font != nullptr; }

    static constexpr const char* messagePrefix = "#HL";

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType cause) override   { tabbedTo = cause == focusChangedByTabKey; repaint(); }
    void focusLost (FocusChangeType) override           { tabbedTo = false; repaint(); }

private:
    juce::String text, payload;
    juce::BitmapFont* font;
    juce::Font fallbackFont;
    float opacity = 1.0f;
    bool tabbedTo = false;
    juce::MouseCursor savedCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HandLabel)
};
