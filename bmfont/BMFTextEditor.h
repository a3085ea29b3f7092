#pragma once

#include "BitmapFont.h"

namespace juce
{

/**
    A single-line text entry field that draws its text with a BitmapFont.

    It offers character-wise caret moves, a selection, clipboard copy, cut and paste and an
    optional password character. Changes, the Return and Escape keys and the loss of the focus
    are reported to listeners asynchronously, after the handler that caused them has returned;
    a listener may delete the editor.
*/
class BMFTextEditor  : public Component,
                       public TextInputTarget,
                       public SettableTooltipClient
{
public:
    /** @param componentName      the component's name
        @param font               the font to draw with; not owned, it must outlive the editor
        @param passwordCharacter  0, or the character shown in place of every character
    */
    BMFTextEditor (const String& componentName, BitmapFont* font, juce_wchar passwordCharacter = 0);
    ~BMFTextEditor() override;

    //==============================================================================
    /** Receives the editor's notifications, always asynchronously. */
    class BMFTextEditListener
    {
    public:
        virtual ~BMFTextEditListener() = default;

        virtual void bmfTextEditorTextChanged (BMFTextEditor&)          {}
        virtual void bmfTextEditorReturnKeyPressed (BMFTextEditor&)     {}
        virtual void bmfTextEditorEscapeKeyPressed (BMFTextEditor&)     {}
        virtual void bmfTextEditorFocusLost (BMFTextEditor&)            {}
    };

    /** What a look-and-feel implements to draw the editor's background and outline. A
        look-and-feel without it draws them in the text-editor colours. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void fillBMFTextEditorBackground (Graphics&, int width, int height, BMFTextEditor&) = 0;
        virtual void drawBMFTextEditorOutline (Graphics&, int width, int height, BMFTextEditor&) = 0;
    };

    /** The component that the viewport scrolls; it paints the text. */
    class TextHolderComponent  : public Component,
                                 public Timer,
                                 public Value::Listener
    {
    public:
        explicit TextHolderComponent (BMFTextEditor&);

        void paint (Graphics&) override;
        void timerCallback() override;
        void valueChanged (Value&) override;

    private:
        BMFTextEditor& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextHolderComponent)
    };

    //==============================================================================
    /** Replaces the text and repaints; with notify, listeners hear of the change.
        The caret and the selection are kept, limited to the new text's length. */
    void setText (const String& newText, bool notify);

    /** The real text, never the password display. */
    const String& getText() const noexcept              { return text; }

    /** Selects the whole text and puts the caret at 0. Always returns true. */
    bool selectAll();

    void addListener (BMFTextEditListener*);
    void removeListener (BMFTextEditListener*);

    /** Where the text starts inside the scrolled area; set before the editor is shown. */
    int leftIndent = 4, topIndent = 3;

    int getCaretIndex() const noexcept                  { return caretIndex; }
    int getSelectionStart() const noexcept              { return selectionStart; }
    int getSelectionLength() const noexcept             { return selectionLength; }
    juce_wchar getPasswordCharacter() const noexcept    { return passwordCharacter; }

    /** In password mode, shows this many password characters whatever the text's length (while
        there is any text), so the display doesn't tell how long the password is; 0 (the default)
        shows one per character. The caret and selections are placed in proportion. */
    void setFixedMaskLength (int length)                { fixedMaskLength = jmax (0, length); repaint(); }
    BitmapFont* getFont() const noexcept                { return font; }

    /** The text as shown: the password character once per character in password mode. */
    String getDisplayedText() const;

    Viewport& getViewport() noexcept                    { return viewport; }
    TextHolderComponent& getTextHolder() noexcept       { return *textHolder; }

    //==============================================================================
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void paint (Graphics&) override;
    void paintOverChildren (Graphics&) override;
    bool keyPressed (const KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;

    bool isTextInputActive() const override                             { return true; }
    Range<int> getHighlightedRegion() const override                    { return {}; }
    void setHighlightedRegion (const Range<int>&) override              {}
    void setTemporaryUnderlining (const Array<Range<int>>&) override    {}
    String getTextInRange (const Range<int>&) const override            { return {}; }
    void insertTextAtCaret (const String& textToInsert) override;
    int getCaretPosition() const override                               { return caretIndex; }
    int getTotalNumChars() const override                               { return text.length(); }

    /** In the text holder's coordinates without the indents: x is the width of the displayed
        text up to the index, y 0, width 2 and height the font size. */
    Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getCharIndexForPoint (Point<int>) const override;
    RectangleList<int> getTextBounds (Range<int>) const override;

    /** The command messages the editor posts to itself. */
    enum NotificationId
    {
        textChangedId = 0x4b3f0001,
        returnKeyId,
        escapeKeyId,
        focusLostId
    };

private:
    //==============================================================================
    // Keyboard actions; each returns whether the key was consumed.
    bool moveCaret (int newIndex, bool canMove, bool selecting);
    bool deleteBackwards();
    bool deleteForwards();
    bool copy();
    bool cut();
    bool paste();

    void extendSelectionTo (int newCaretIndex);
    void clearSelection() noexcept;
    void refreshCaret();
    void scrollToKeepCaretVisible();
    void textChanged();
    void updateTextHolderSize();
    int getHitIndex (const MouseEvent&) const;
    void removeSelectedText();
    int getFontSize() const noexcept;

    String text;
    int caretIndex = 0;
    juce_wchar passwordCharacter;
    int fixedMaskLength = 0;

    /** A character index of the text as an index of the displayed text, and back. */
    int toShownIndex (int index) const noexcept;
    int toTextIndex (int shownIndex) const noexcept;
    BitmapFont* font;
    int selectionStart = -1, selectionLength = 0;
    BorderSize<int> border { 1, 1, 1, 3 };

    Viewport viewport { "BMFTextEditorViewport" };
    TextHolderComponent* textHolder = nullptr;
    std::unique_ptr<CaretComponent> caret;
    Array<BMFTextEditListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BMFTextEditor)
};

} // namespace juce
