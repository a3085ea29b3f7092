#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BitmapFont.h"
#include "ExpandButton.h"

/**
    A block of text broken at spaces into lines of a given width, drawn in a bitmap font with a
    line pitch of the font size + 2. With a height limit it shows as many lines as fit; when the
    text needs more, the last shown line is cut so that it, " ... " and a "More" button fit the
    width, and a click on "More" is broadcast as "More".
*/
class LongDescription  : public juce::Component,
                         public juce::Button::Listener,
                         public juce::ActionBroadcaster
{
public:
    /** @param font       not owned (nullptr: the framework's font of size 13)
        @param maxHeight  0 for no limit: the whole text is shown and there is never a "More" */
    LongDescription (juce::BitmapFont* font, const juce::String& text, int width, int maxHeight = 0);
    ~LongDescription() override;

    /** The lines shown, the last one ending in " ... " when the text was cut. */
    const juce::StringArray& getLines() const noexcept  { return lines; }

    bool isCut() const noexcept                         { return cut; }
    int getLinePitch() const noexcept                   { return pitch; }
    ExpandButton& getMoreButton() noexcept              { return moreButton; }

    /** Breaks a text into lines no wider than the width (a word wider than the whole line is
        broken inside); line breaks of the text are kept. */
    static juce::StringArray wrap (const juce::BitmapFont* font, const juce::String& text, int width);

    static constexpr const char* ellipsis = " ... ";
    static constexpr const char* moreMessage = "More";

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

private:
    juce::BitmapFont* font;
    juce::StringArray lines;
    int pitch;
    bool cut = false;
    ExpandButton moreButton { "More" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LongDescription)
};
