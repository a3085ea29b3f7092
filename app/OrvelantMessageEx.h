#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BitmapFont.h"

class Orvelant;

/**
    The content of the program's message box: lines of text in the bitmap font, an optional link
    below them and a row of buttons. The dialog ends with the flag of the pressed button.

    Button flags, in the order the buttons appear: ok (Return; also Escape when it is the only
    button), yes (Return when there is no ok), no (Escape when there is no cancel), retry,
    timedRetry (a Retry that counts down from 5 and presses itself), cancel (Escape). A button pressed while Shift and Ctrl are held gives shiftCtrl instead of its flag;
    the timed Retry gives retry when a user pressed it and timedRetry only when it pressed itself.
*/
class OrvelantMessageEx  : public juce::Component,
                           public juce::Button::Listener,
                           public juce::Timer,
                           private juce::KeyListener,
                           private juce::ActionListener
{
public:
    enum Flags
    {
        ok          = 0x01,
        cancel      = 0x02,
        yes         = 0x04,
        no          = 0x08,
        retry       = 0x10,
        ignore      = 0x20,
        shiftCtrl   = 0x40,
        timedRetry  = 0x80
    };

    /** The lines are drawn in the controller's "Verdana 13 T90.fnt" font (the framework's font when
        it didn't load); the link opens through the controller. */
    OrvelantMessageEx (Orvelant& controller, const juce::StringArray& lines, int flags);
    ~OrvelantMessageEx() override;

    /** The lines as drawn: a line that held a link keeps only what precedes it. */
    const juce::StringArray& getLines() const noexcept      { return lines; }

    /** The lines as they were given. */
    const juce::StringArray& getGivenLines() const noexcept { return givenLines; }

    /** The address taken from the first line that contains "http"; empty when there is none. */
    const juce::String& getLink() const noexcept            { return link; }

    /** The buttons in their order on screen. */
    juce::Array<juce::TextButton*> getButtons() const;

    /** The button of a flag, or nullptr. */
    juce::TextButton* getButton (int flag) const;

    /** The count the timed Retry shows next, and whether it pressed itself. */
    int getCountdown() const noexcept                       { return countdown; }
    bool hasExpired() const noexcept                        { return expired; }

    /** The line step: the font's line height + 5. */
    int getLineStep() const;

    /** The content size for these lines and flags. */
    static juce::Point<int> computeSize (const juce::StringArray& lines, int flags, juce::BitmapFont* font);

    /** Opens the link's address when it is a web address; the box stays open. */
    void openLink();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

private:
    class MessageButton;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void actionListenerCallback (const juce::String&) override;
    void finish (int result);
    static int lineWidth (const juce::String& text, juce::BitmapFont* font);
    static juce::String timedCaption (int count);

    Orvelant& controller;
    juce::StringArray lines, givenLines;
    int flags;
    juce::BitmapFont* font;
    juce::String link;
    juce::OwnedArray<MessageButton> buttons;
    std::unique_ptr<juce::Component> linkComponent;
    int widestLine = 0;
    int countdown = 5;
    bool expired = false;
    juce::Component::SafePointer<juce::Component> keyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantMessageEx)
};
