/*
 * Shows and drives a single-line text field: painting, caret, selection, scrolling, mouse, focus
 * and messages to listeners. Caret and selection index the real text, while drawing and hit tests
 * use the displayed text, so toShownIndex and toTextIndex translate between the two. The mouse
 * handlers update the selection first, then caretIndex, then call refreshCaret, which resizes the
 * scrolled holder, places the caret and scrolls to it. Notifications are posted as command
 * messages and reach the listeners through handleCommandMessage. A selectionStart of -1 means that
 * there is no selection.
 */
#include "BMFTextEditor.h"

namespace juce
{

//==============================================================================
BMFTextEditor::TextHolderComponent::TextHolderComponent (BMFTextEditor& ed)  : owner (ed)
{
    setWantsKeyboardFocus (false);
    // Clicks pass through the holder itself, though its children could still take them.
    setInterceptsMouseClicks (false, true);
    setMouseCursor (MouseCursor::ParentCursor);
}

void BMFTextEditor::TextHolderComponent::paint (Graphics& g)
{
    // -1 tells drawText to highlight nothing. It must bypass toShownIndex, which with a fixed mask
    // would limit it to 0 and so make it a real index.
    if (owner.font != nullptr)
        owner.font->drawText (g, owner.getDisplayedText(), owner.leftIndent, owner.topIndent,
                              Colour (211, 211, 211),
                              owner.selectionStart == -1 ? -1 : owner.toShownIndex (owner.selectionStart),
                              owner.selectionStart == -1 ? -1 : owner.toShownIndex (owner.selectionStart + owner.selectionLength));

    // A changed mask length merely triggers a repaint, so this is where the holder gets its new
    // width. Setting an unchanged size does nothing, so painting doesn't cause endless repaints.
    owner.updateTextHolderSize();
}

void BMFTextEditor::TextHolderComponent::timerCallback()  { stopTimer(); }
void BMFTextEditor::TextHolderComponent::valueChanged (Value&) {}

//==============================================================================
BMFTextEditor::BMFTextEditor (const String& componentName, BitmapFont* f, juce_wchar passwordChar)
    : Component (componentName),
      passwordCharacter (passwordChar),
      font (f)
{
    // An opaque component must cover its whole area, so both branches of paint have to fill the
    // background.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (MouseCursor::IBeamCursor);

    addAndMakeVisible (viewport);
    // The viewport owns the holder and deletes it; textHolder is just a plain pointer to it.
    viewport.setViewedComponent (textHolder = new TextHolderComponent (*this), true);
    viewport.setWantsKeyboardFocus (false);
    viewport.setScrollBarsShown (false, false);

    caret.reset (getLookAndFeel().createCaretComponent (this));

    // Added hidden, because the caret component decides on its own visibility from the editor's
    // focus each time it is positioned.
    if (caret != nullptr)
        textHolder->addChildComponent (caret.get());

    updateTextHolderSize();
}

BMFTextEditor::~BMFTextEditor()
{
    // Losing the focus runs focusLost, which uses the holder and the caret, so it has to happen
    // while both exist.
    giveAwayKeyboardFocus();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();

    // The caret is a child of the holder, so it goes before the viewport deletes its parent.
    caret.reset();
}

//==============================================================================
void BMFTextEditor::setText (const String& newText, bool notify)
{
    text = newText;

    // Kept inside the new text so that later edits never reach past its end.
    caretIndex = jmin (caretIndex, text.length());

    // A selection that starts past the new end is dropped, and one that merely reaches past it is
    // shortened: with 6 characters left, start 4 and length 5 become start 4 and length 2.
    if (selectionStart > text.length())
        clearSelection();
    else if (selectionStart >= 0)
        selectionLength = jmin (selectionLength, text.length() - selectionStart);

    updateTextHolderSize();
    repaint();
    textHolder->repaint();

    if (notify)
        textChanged();
}

bool BMFTextEditor::selectAll()
{
    // An empty text still gets a selection here, with start 0 and length 0.
    selectionStart = 0;
    selectionLength = text.length();
    // With the caret at the start, the next extension keeps the far end: in ten characters,
    // extending to 3 leaves 3 to 10 selected.
    caretIndex = 0;
    refreshCaret();
    return true;
}

// The list holds plain pointers without owning them, so a listener must be removed before it is
// deleted. Adding one twice has no further effect.
void BMFTextEditor::addListener (BMFTextEditListener* l)       { listeners.addIfNotAlreadyThere (l); }
void BMFTextEditor::removeListener (BMFTextEditListener* l)    { listeners.removeFirstMatchingValue (l); }

String BMFTextEditor::getDisplayedText() const
{
    if (passwordCharacter == 0)
        return text;

    const auto shownLength = fixedMaskLength > 0 && text.isNotEmpty() ? fixedMaskLength : text.length();
    return String::repeatedString (String::charToString (passwordCharacter), shownLength);
}

int BMFTextEditor::toShownIndex (int index) const noexcept
{
    const auto length = text.length();

    // The display matches the text one to one here, or the text is empty, which would make the
    // division below divide by zero.
    if (passwordCharacter == 0 || fixedMaskLength == 0 || length == 0)
        return index;

    // Adding half the divisor rounds to the nearest position: for 5 characters shown as 8, index 2
    // gives (16 + 2) / 5 = 3, and index 5 gives 8, the end.
    return jlimit (0, fixedMaskLength, (index * fixedMaskLength + length / 2) / length);
}

int BMFTextEditor::toTextIndex (int shownIndex) const noexcept
{
    const auto length = text.length();

    if (passwordCharacter == 0 || fixedMaskLength == 0 || length == 0)
        return shownIndex;

    // The inverse proportion, also rounded: shown index 3 of 8 gives (15 + 4) / 8 = 2 of 5
    // characters. When the mask is shorter than the text, several text indices share one shown
    // index, so a round trip may not return the same one.
    return jlimit (0, length, (shownIndex * length + fixedMaskLength / 2) / fixedMaskLength);
}

int BMFTextEditor::getFontSize() const noexcept
{
    return font != nullptr ? font->getSize() : 0;
}

//==============================================================================
Rectangle<int> BMFTextEditor::getCaretRectangleForCharIndex (int index) const
{
    auto x = font != nullptr ? font->getPrefixWidth (getDisplayedText(), toShownIndex (index)) : 0;
    return { x, 0, 2, getFontSize() };
}

int BMFTextEditor::getCharIndexForPoint (Point<int> point) const
{
    if (font == nullptr)
        return 0;

    // Adds the scrolled distance and takes off the indent to get a position within the text: 50 in
    // a view scrolled by 30 with an indent of 4 is text pixel 76. The height of the point plays no
    // part.
    return toTextIndex (font->getIndexAtX (getDisplayedText(), point.x + viewport.getViewPositionX() - leftIndent));
}

RectangleList<int> BMFTextEditor::getTextBounds (Range<int> range) const
{
    if (font == nullptr)
        return {};

    auto shown = getDisplayedText();
    auto start = font->getPrefixWidth (shown, toShownIndex (range.getStart()));
    auto end = font->getPrefixWidth (shown, toShownIndex (range.getEnd()));

    return Rectangle<int> (start, 0, end - start, getFontSize())
              .translated (leftIndent - viewport.getViewPositionX() + border.getLeft(), topIndent + border.getTop());
}

//==============================================================================
void BMFTextEditor::clearSelection() noexcept
{
    // Most code tests the start, but mouseUp tests the length, so both are reset together.
    selectionStart = -1;
    selectionLength = 0;
}

// Callers must move caretIndex only after this call, as its old value tells which end of the
// selection stays fixed.
void BMFTextEditor::extendSelectionTo (int newCaretIndex)
{
    if (selectionStart == -1)
    {
        selectionStart = caretIndex;
        selectionLength = 0;
    }

    // The anchor is the end away from the caret. With 3 to 7 selected and the caret at 7, the
    // anchor is 3, so moving to 1 selects 1 to 3.
    auto anchor = caretIndex == selectionStart ? selectionStart + selectionLength : selectionStart;

    selectionStart = jmin (anchor, newCaretIndex);
    selectionLength = std::abs (anchor - newCaretIndex);
}

void BMFTextEditor::refreshCaret()
{
    // The scrolled area must already fit an edited text, or the view couldn't reach its end.
    updateTextHolderSize();

    if (caret != nullptr)
        caret->setCaretPosition (getCaretRectangleForCharIndex (caretIndex).translated (leftIndent, topIndent));

    scrollToKeepCaretVisible();
    repaint();
    textHolder->repaint();
}

void BMFTextEditor::scrollToKeepCaretVisible()
{
    auto viewX = viewport.getViewPositionX();
    auto caretX = getCaretRectangleForCharIndex (caretIndex).getX();
    auto relativeX = caretX - viewX;
    auto visibleWidth = viewport.getMaximumVisibleWidth();
    auto width = getWidth();

    int newX = viewX;

    // A caret near or beyond the left edge is brought to a fifth of the width, which shows some
    // text before it. In an editor 200 wide, a caret at 100 in a view starting at 95 moves the
    // view to 60. On the right it is kept 10 pixels inside the edge.
    if (relativeX < jmax (1, roundToInt (width * 0.05)))
        newX = caretX - roundToInt (width * 0.2);
    else if (relativeX > jmax (0, visibleWidth - 10))
        newX = caretX + 10 - visibleWidth;

    // Keeps the view from starting before the text or running more than 8 pixels past the holder;
    // a text that fits stays at 0.
    newX = jlimit (0, jmax (0, textHolder->getWidth() + 8 - visibleWidth), newX);
    viewport.setViewPosition (newX, viewport.getViewPositionY());
}

void BMFTextEditor::updateTextHolderSize()
{
    auto textWidth = font != nullptr ? font->getStringWidth (getDisplayedText()) : 0;
    // As high as a line of the font and a little more, and as the glyphs' ink reaches, so
    // descenders ("g", "p") are not cut.
    auto lineHeight = font != nullptr ? jmax (font->getLineHeight(), getFontSize()) : 0;
    auto inkHeight = getFontSize();

    if (font != nullptr)
        for (int i = 0; i < font->getNumGlyphs(); ++i)
            if (auto* glyph = font->getGlyph (i))
                inkHeight = jmax (inkHeight, glyph->yoffset + glyph->height);

    // The 12 extra pixels leave room for the 2-pixel caret behind the last character.
    textHolder->setSize (leftIndent + textWidth + 12, topIndent + jmax (lineHeight + 3, inkHeight + 1));
}

void BMFTextEditor::textChanged()
{
    updateTextHolderSize();

    // Listeners should read the text when called: after two quick edits, both messages may arrive
    // with the second edit already made.
    if (! listeners.isEmpty())
        postCommandMessage (textChangedId);
}

//==============================================================================
void BMFTextEditor::handleCommandMessage (int commandId)
{
    using Callback = void (BMFTextEditListener::*) (BMFTextEditor&);
    Callback callback = nullptr;

    switch (commandId)
    {
        case textChangedId:  callback = &BMFTextEditListener::bmfTextEditorTextChanged; break;
        case returnKeyId:    callback = &BMFTextEditListener::bmfTextEditorReturnKeyPressed; break;
        case escapeKeyId:    callback = &BMFTextEditListener::bmfTextEditorEscapeKeyPressed; break;
        case focusLostId:    callback = &BMFTextEditListener::bmfTextEditorFocusLost; break;
        default:             Component::handleCommandMessage (commandId); return;
    }

    // Becomes null when a listener deletes the editor, after which no member may be touched.
    Component::SafePointer<BMFTextEditor> self (this);

    // Running backwards lets a listener remove itself without the next one being skipped; the one
    // added last is called first.
    for (int i = listeners.size(); --i >= 0;)
    {
        // A listener may have removed others from the list.
        if (i >= listeners.size())
            continue;

        (listeners.getUnchecked (i)->*callback) (*this);

        if (self == nullptr)
            return;
    }
}

//==============================================================================
void BMFTextEditor::paint (Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        lf->fillBMFTextEditorBackground (g, getWidth(), getHeight(), *this);
    }
    else
    {
        g.setColour (findColour (TextEditor::backgroundColourId));
        g.fillRect (getLocalBounds());
    }
}

// Drawn after the children, so scrolled text can't cover the outline.
void BMFTextEditor::paintOverChildren (Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        lf->drawBMFTextEditorOutline (g, getWidth(), getHeight(), *this);
    }
    else
    {
        g.setColour (findColour (TextEditor::outlineColourId));
        g.drawRect (getLocalBounds());
    }
}

void BMFTextEditor::resized()
{
    viewport.setBounds (border.subtractedFrom (getLocalBounds()));
    // Without a font the size is 0, so the vertical step is kept at 1 or more.
    viewport.setSingleStepSizes (16, jmax (1, getFontSize()));
    updateTextHolderSize();
}

//==============================================================================
int BMFTextEditor::getHitIndex (const MouseEvent& e) const
{
    return getCharIndexForPoint (e.getEventRelativeTo (const_cast<BMFTextEditor*> (this)).getPosition());
}

void BMFTextEditor::mouseDown (const MouseEvent& e)
{
    // Repeats the drag event every 100 ms while the button is held, so selecting and scrolling go
    // on when the mouse rests beyond an edge.
    beginDragAutoRepeat (100);

    auto index = getHitIndex (e);

    if (e.mods.isShiftDown())
        extendSelectionTo (index);
    else
        clearSelection();

    caretIndex = index;
    refreshCaret();
}

void BMFTextEditor::mouseDrag (const MouseEvent& e)
{
    auto index = getHitIndex (e);
    // The first drag after a plain press starts the selection at the pressed index, which stays
    // fixed when the mouse crosses it: press at 3, drag to 1 and then to 5, and 3 to 5 is
    // selected.
    extendSelectionTo (index);
    caretIndex = index;
    refreshCaret();
}

void BMFTextEditor::mouseUp (const MouseEvent& e)
{
    auto index = getHitIndex (e);

    // A plain click, or a drag that ended where it began, leaves no selection rather than an empty
    // one.
    if (e.mods.isShiftDown() || selectionLength != 0)
        extendSelectionTo (index);
    else
        clearSelection();

    caretIndex = index;
    refreshCaret();
}

//==============================================================================
void BMFTextEditor::focusGained (FocusChangeType)
{
    // With everything selected, the first typed character replaces the old text.
    selectAll();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();
}

void BMFTextEditor::focusLost (FocusChangeType)
{
    textHolder->stopTimer();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();

    // The selection is already gone when listeners hear of the lost focus; the caret keeps its
    // index.
    clearSelection();
    refreshCaret();
    postCommandMessage (focusLostId);
    repaint();
}

} // namespace juce
