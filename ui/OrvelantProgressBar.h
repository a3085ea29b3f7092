#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BitmapFont.h"

/**
    A flat progress bar: a white rounded frame on the panel grey, a bar filled to the percentage
    (light blue while highlighted, grey otherwise) and an optional text centred over it.
    The main window's status bar and the strips' download bars paint this way.
*/
class OrvelantProgressBar  : public juce::Component
{
public:
    /** @param font  the "Verdana 13 T90.fnt" font, or nullptr for the framework's font */
    explicit OrvelantProgressBar (juce::BitmapFont* font = nullptr);
    ~OrvelantProgressBar() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept    { return text; }

    /** The width that shows the text on one line, with the frame around it. */
    int getWidthForText() const;

    /** The lines the text is drawn in at a width: one when it fits, otherwise wrapped at spaces
        (a word wider than the bar stays whole, clipped at the bar's ends). */
    juce::StringArray getTextLines (int width) const;

    /** The height that shows every line of the text at a width (26 for one line). */
    int getHeightForWidth (int width) const;

    /** Called after the text changed, so that the owner can make room for it. */
    std::function<void()> onTextChanged;

    /** The part shown filled, 0 to 100. */
    virtual double getPercent() const               { return 0.0; }

    /** True while the bar is drawn light blue. */
    virtual bool isHighlighted() const              { return false; }

    void paint (juce::Graphics&) override;

protected:
    juce::BitmapFont* font;
    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantProgressBar)
};
