/*
 * Drives a BMFTextEditor by calling its key, mouse and focus handlers directly, then compares
 * text, caret, selection and listener counts with expected values. A test builds its editor with
 * make, brings it to a known state with start, sends input, and calls pump before it expects any
 * count to rise, because the editor delivers its notifications through the message loop. Text,
 * caret and selection change at once and can be read without pumping. The font is shared between
 * tests, and its advances (8 for a letter such as 'x', 12 for 'm' and 'w', 4 for the space) give
 * the pixel positions in the mouse, caret and scroll checks.
 */
#include "FixtureFont.h"
#include "support/TestEnvironment.h"
#include "bmfont/BMFTextEditor.h"

#include <gtest/gtest.h>

using juce::BMFTextEditor;
using juce::KeyPress;
using juce::ModifierKeys;

namespace
{
    // Counts each kind of callback, so a test can tell one notification from several. Assigning {}
    // puts the four counters back to 0.
    struct Recorder  : public BMFTextEditor::BMFTextEditListener
    {
        int changed = 0, returns = 0, escapes = 0, focusLost = 0;

        void bmfTextEditorTextChanged (BMFTextEditor&) override        { ++changed; }
        void bmfTextEditorReturnKeyPressed (BMFTextEditor&) override   { ++returns; }
        void bmfTextEditorEscapeKeyPressed (BMFTextEditor&) override   { ++escapes; }
        void bmfTextEditorFocusLost (BMFTextEditor&) override          { ++focusLost; }
    };

    // Runs the message loop for 30 ms so that posted notifications reach the listeners. Until then
    // the counters stay at 0, which the tests use to show that delivery is asynchronous.
    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    struct BMFTextEditorTest  : public ::testing::Test
    {
        // The font is static because the editors are given a pointer to it, so it must outlive
        // them. A glyph count of 0 marks it as not yet loaded; later calls skip writing the files
        // again.
        static juce::BitmapFont& getFont()
        {
            static juce::BitmapFont font;

            if (font.getNumGlyphs() == 0)
                font.load (FixtureFont::writeAscii (TestEnvironment::makeTempFolder ("editor-font")));

            return font;
        }

        std::unique_ptr<BMFTextEditor> editor;
        Recorder recorder;

        // Replaces the previous editor, so a table test can call it for each case and begin
        // without leftover text or selection. The recorder is registered here and goes on counting
        // across editors until start clears it.
        void make (juce::juce_wchar passwordCharacter = 0, int width = 200)
        {
            editor = std::make_unique<BMFTextEditor> ("editor", &getFont(), passwordCharacter);
            editor->setSize (width, 20);
            editor->addListener (&recorder);
        }

        // Sets the text without notifying and puts the caret at an index with plain moves.
        void start (const juce::String& text, int caret)
        {
            editor->setText (text, false);
            // Home fixes the starting point, since setText can leave the caret elsewhere in the
            // text. An index of 3 is then three Right presses.
            editor->keyPressed (KeyPress (KeyPress::homeKey));

            for (int i = 0; i < caret; ++i)
                editor->keyPressed (KeyPress (KeyPress::rightKey));

            // Whatever is still queued is delivered before the counters are cleared; otherwise it
            // would be counted with the input that the test sends next.
            pump();
            recorder = {};
        }

        // The x is in the editor's own coordinates, so callers add the left indent of 4 in front
        // of the text: the boundary after one 8-wide character is at 4 + 8 = 12. The same event
        // serves for press, drag and release, because the test picks the handler it passes the
        // event to.
        juce::MouseEvent mouseAt (int x, ModifierKeys mods = {})
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            juce::Point<float> position ((float) x, 8.0f);

            return juce::MouseEvent (source, position, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(),
                                     juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false);
        }
    };

    // A key without a character keeps it at 0, while typed gives the letter as both key code and
    // character, as a key press that enters text does.
    KeyPress key (int code, int mods = 0, juce::juce_wchar character = 0)   { return KeyPress (code, ModifierKeys (mods), character); }
    KeyPress typed (char c)                                                  { return KeyPress (c, ModifierKeys(), c); }

    constexpr int shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier, alt = ModifierKeys::altModifier;
}

TEST_F (BMFTextEditorTest, KeyTable)
{
    // A row holds the starting text and caret, the keys in order, and the state after the last of
    // them. A selectionStart of -1 with length 0 means no selection. lastConsumed is the return
    // value of the final key alone.
    struct Case
    {
        const char* name;
        const char* text;
        int caret;
        std::vector<KeyPress> keys;
        const char* expectedText;
        int expectedCaret, selectionStart, selectionLength;
        bool lastConsumed;
        int changes;
    };

    // Shifted moves keep the end where the selection began: from 3, Shift+Home selects 0 to 3, and
    // Shift+End then selects 3 to 5. A plain Left drops the selection and steps from the caret, so
    // with 1 to 3 selected and the caret at 3 it ends at 2, not at 1. Replacing a selection is one
    // change, not a removal plus an insertion. Consumed does not mean changed: Backspace at 0
    // returns true and changes nothing, while Delete at the end returns false.
    const Case cases[] =
    {
        { "typing a and b", "", 0, { typed ('a'), typed ('b') }, "ab", 2, -1, 0, true, 2 },
        { "Backspace at 0", "hello", 0, { key (KeyPress::backspaceKey) }, "hello", 0, -1, 0, true, 0 },
        { "Delete at the end", "hello", 5, { key (KeyPress::deleteKey) }, "hello", 5, -1, 0, false, 0 },
        { "Backspace with Ctrl deletes one character", "hello", 5, { key (KeyPress::backspaceKey, ctrl) }, "hell", 4, -1, 0, true, 1 },
        { "Backspace with Ctrl and Alt is not handled", "hello", 5, { key (KeyPress::backspaceKey, ctrl | alt) }, "hello", 5, -1, 0, false, 0 },
        { "Delete in the middle", "hello", 1, { key (KeyPress::deleteKey) }, "hllo", 1, -1, 0, true, 1 },
        { "Shift+Right twice from 1", "hello", 1, { key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift) }, "hello", 3, 1, 2, true, 0 },
        { "then Shift+Left", "hello", 1, { key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift), key (KeyPress::leftKey, shift) }, "hello", 2, 1, 1, true, 0 },
        { "Shift+Home from 3", "hello", 3, { key (KeyPress::homeKey, shift) }, "hello", 0, 0, 3, true, 0 },
        { "Shift+Home then Shift+End", "hello", 3, { key (KeyPress::homeKey, shift), key (KeyPress::endKey, shift) }, "hello", 5, 3, 2, true, 0 },
        { "Left with a selection", "hello", 1, { key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift), key (KeyPress::leftKey) }, "hello", 2, -1, 0, true, 0 },
        { "Shift+Left at 0 is not consumed", "hello", 0, { key (KeyPress::leftKey, shift) }, "hello", 0, -1, 0, false, 0 },
        { "Home at 0 is consumed", "hello", 0, { key (KeyPress::homeKey) }, "hello", 0, -1, 0, true, 0 },
        { "Ctrl+Left moves one character", "hello", 3, { key (KeyPress::leftKey, ctrl) }, "hello", 2, -1, 0, true, 0 },
        { "Ctrl+Home does nothing", "hello", 3, { key (KeyPress::homeKey, ctrl) }, "hello", 3, -1, 0, true, 0 },
        { "Shift+Delete without a selection", "hello", 2, { key (KeyPress::deleteKey, shift) }, "hello", 2, -1, 0, false, 0 },
        { "Ctrl+C without a selection", "hello", 2, { key ('c', ctrl) }, "hello", 2, -1, 0, false, 0 },
        { "typing over a selection", "hello", 1, { key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift), typed ('X') }, "hXlo", 2, -1, 0, true, 1 },
        { "Backspace over a selection", "hello", 4, { key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift), key (KeyPress::backspaceKey) }, "heo", 2, -1, 0, true, 1 },
        { "Ctrl+A then typing", "hello", 2, { key ('a', ctrl), typed ('z') }, "z", 1, -1, 0, true, 1 },
        { "Ctrl+Z is swallowed", "hello", 2, { key ('z', ctrl) }, "hello", 2, -1, 0, true, 0 },
        { "Up and Page Down are swallowed", "hello", 2, { key (KeyPress::upKey), key (KeyPress::pageDownKey) }, "hello", 2, -1, 0, true, 0 },
        { "Tab goes on", "hello", 2, { key (KeyPress::tabKey, 0, '\t') }, "hello", 2, -1, 0, false, 0 },
    };

    for (auto& c : cases)
    {
        make();
        start (c.text, c.caret);

        bool consumed = false;

        for (auto& k : c.keys)
            consumed = editor->keyPressed (k);

        EXPECT_EQ (0, recorder.changed) << c.name << ": notifications must wait for the message loop";
        pump();

        EXPECT_EQ (juce::String (c.expectedText), editor->getText()) << c.name;
        EXPECT_EQ (c.expectedCaret, editor->getCaretIndex()) << c.name;
        EXPECT_EQ (c.selectionStart, editor->getSelectionStart()) << c.name;
        EXPECT_EQ (c.selectionLength, editor->getSelectionLength()) << c.name;
        EXPECT_EQ (c.lastConsumed, consumed) << c.name;
        // Notifications are not merged: the row that types a and b expects 2.
        EXPECT_EQ (c.changes, recorder.changed) << c.name;
    }
}

TEST_F (BMFTextEditorTest, ReturnAndEscape)
{
    struct Case { KeyPress k; bool consumed; int returns, escapes; };
    // Return is accepted without modifiers; with Shift, Ctrl or Alt it returns false and no
    // listener hears of it. Escape is accepted even with all three held.
    const Case cases[] =
    {
        { key (KeyPress::returnKey, 0, '\r'), true, 1, 0 },
        { key (KeyPress::returnKey, shift, '\r'), false, 0, 0 },
        { key (KeyPress::returnKey, ctrl, '\r'), false, 0, 0 },
        { key (KeyPress::returnKey, alt, '\r'), false, 0, 0 },
        { key (KeyPress::escapeKey), true, 0, 1 },
        { key (KeyPress::escapeKey, shift | ctrl | alt), true, 0, 1 },
    };

    for (auto& c : cases)
    {
        make();
        start ("abc", 1);

        EXPECT_EQ (c.consumed, editor->keyPressed (c.k)) << c.k.getTextDescription();
        // These callbacks are posted like the text ones, so neither may have arrived yet.
        EXPECT_EQ (0, recorder.returns + recorder.escapes);
        pump();
        EXPECT_EQ (c.returns, recorder.returns) << c.k.getTextDescription();
        EXPECT_EQ (c.escapes, recorder.escapes) << c.k.getTextDescription();
        EXPECT_EQ (juce::String ("abc"), editor->getText());
    }
}

TEST_F (BMFTextEditorTest, PasswordDisplayAndClipboard)
{
    make ('*');
    start ("wmwmwm", 0);

    EXPECT_EQ (juce::String ("******"), editor->getDisplayedText());
    EXPECT_EQ (juce::String ("wmwmwm"), editor->getText());

    // Stars are 8 wide, the hidden letters 12: the caret and the clicks follow the stars.
    editor->keyPressed (key (KeyPress::endKey));
    // Six stars of 8 give 48, where the hidden letters would give 6 * 12 = 72. The rectangle is
    // measured from the start of the text, so the left indent of 4 is not part of it.
    EXPECT_EQ (48, editor->getCaretRectangleForCharIndex (editor->getCaretIndex()).getX());

    // The position 22 less the indent of 4 is 18, which lies in the left half of the third star
    // (16 to 24), so the caret goes in front of that star, to index 2.
    editor->mouseDown (mouseAt (4 + 8 * 2 + 2));
    editor->mouseUp (mouseAt (4 + 8 * 2 + 2));
    EXPECT_EQ (2, editor->getCaretIndex());

    // A known text goes onto the clipboard first, so the check below cannot pass on something left
    // there earlier. Copying yields the text itself, not the stars.
    juce::SystemClipboard::copyTextToClipboard ("unchanged");
    EXPECT_TRUE (editor->keyPressed (key ('a', ctrl)));
    EXPECT_TRUE (editor->keyPressed (key ('c', ctrl)));
    EXPECT_EQ (juce::String ("wmwmwm"), juce::SystemClipboard::getTextFromClipboard());
}

TEST_F (BMFTextEditorTest, AFixedMaskDoesNotTellThePasswordsLength)
{
    make ('*');
    editor->setFixedMaskLength (8);

    // The passwords have 2, 6 and 24 characters, so the mask of 8 is tried both longer and shorter
    // than the text.
    for (auto* password : { "ab", "wmwmwm", "a-much-longer-passphrase" })
    {
        start (password, 0);
        EXPECT_EQ (juce::String ("********"), editor->getDisplayedText()) << password;
        EXPECT_EQ (juce::String (password), editor->getText());

        // the caret at the end sits after the last star, at the start before the first
        editor->keyPressed (key (KeyPress::endKey));
        // Eight stars of 8 give 64, whether the last index is 2 or 24.
        EXPECT_EQ (64, editor->getCaretRectangleForCharIndex (editor->getCaretIndex()).getX()) << password;
        editor->keyPressed (key (KeyPress::homeKey));
        EXPECT_EQ (0, editor->getCaretRectangleForCharIndex (editor->getCaretIndex()).getX()) << password;
    }

    start ({}, 0);
    EXPECT_EQ (juce::String(), editor->getDisplayedText()) << "an empty field shows nothing";
}

TEST_F (BMFTextEditorTest, CutAndPaste)
{
    make();
    start ("one two", 3);

    // The paste drops the line break, so 8 characters become the 6 of bigred and the caret moves
    // from 3 to 9. It counts as one change.
    juce::SystemClipboard::copyTextToClipboard ("big\r\nred");
    EXPECT_TRUE (editor->keyPressed (key ('v', ctrl)));
    pump();
    EXPECT_EQ (juce::String ("onebigred two"), editor->getText());
    EXPECT_EQ (9, editor->getCaretIndex());
    EXPECT_EQ (1, recorder.changed);

    // Shift+Delete cuts the selection onto the clipboard; Shift+Insert puts it back.
    editor->keyPressed (key (KeyPress::homeKey));
    editor->keyPressed (key (KeyPress::rightKey, shift));
    editor->keyPressed (key (KeyPress::rightKey, shift));
    // Characters 0 to 2 are selected here. The key needs that selection: without one it returns
    // false, as a row of KeyTable shows.
    EXPECT_TRUE (editor->keyPressed (key (KeyPress::deleteKey, shift)));
    EXPECT_EQ (juce::String ("ebigred two"), editor->getText());
    EXPECT_EQ (juce::String ("on"), juce::SystemClipboard::getTextFromClipboard());

    editor->keyPressed (key (KeyPress::endKey));
    EXPECT_TRUE (editor->keyPressed (key (KeyPress::insertKey, shift)));
    EXPECT_EQ (juce::String ("ebigred twoon"), editor->getText());

    // A clipboard holding only line breaks still replaces the selection.
    juce::SystemClipboard::copyTextToClipboard ("\r\n");
    editor->selectAll();
    EXPECT_TRUE (editor->keyPressed (key ('v', ctrl)));
    EXPECT_EQ (juce::String(), editor->getText());
}

TEST_F (BMFTextEditorTest, FocusSelectsAllAndAClickPlacesTheCaret)
{
    make();
    start ("hello", 3);

    // Calling the handler directly spares the test a window with real keyboard focus. The whole
    // text is selected, yet the caret sits at its start and not at its end.
    editor->focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (0, editor->getSelectionStart());
    EXPECT_EQ (5, editor->getSelectionLength());
    EXPECT_EQ (0, editor->getCaretIndex());

    // Left indent 4: x 4 + 8 + 5 lies in the right half of the second character.
    editor->mouseDown (mouseAt (17));
    editor->mouseUp (mouseAt (17));
    EXPECT_EQ (2, editor->getCaretIndex());
    EXPECT_EQ (-1, editor->getSelectionStart());

    // A drag selects from the press to the release; Shift+click extends from the caret.
    editor->mouseDown (mouseAt (4 + 8));
    // Less the indent, the drag runs from 8 to 24, the boundaries at index 1 and index 3, hence a
    // selection from 1 with length 2.
    editor->mouseDrag (mouseAt (4 + 24));
    editor->mouseUp (mouseAt (4 + 24));
    EXPECT_EQ (1, editor->getSelectionStart());
    EXPECT_EQ (2, editor->getSelectionLength());

    // Less the indent this is 40, the end of the fifth character. The selection becomes 1 to 5,
    // because its start stays where the drag began.
    editor->mouseDown (mouseAt (4 + 40, ModifierKeys (shift)));
    editor->mouseUp (mouseAt (4 + 40, ModifierKeys (shift)));
    EXPECT_EQ (1, editor->getSelectionStart());
    EXPECT_EQ (4, editor->getSelectionLength());

    // The selection goes at once while the listener call is posted, so the two are checked on
    // different sides of the pump.
    editor->focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (-1, editor->getSelectionStart());
    EXPECT_EQ (0, recorder.focusLost);
    pump();
    EXPECT_EQ (1, recorder.focusLost);
}

TEST_F (BMFTextEditorTest, SetTextNotifiesOnlyWhenAskedAndListened)
{
    make();
    start ("", 0);

    editor->setText ("quiet", false);
    pump();
    EXPECT_EQ (0, recorder.changed);

    editor->setText ("loud", true);
    pump();
    EXPECT_EQ (1, recorder.changed);

    // Without listeners nothing is posted, so a listener added before delivery hears nothing.
    editor->removeListener (&recorder);
    editor->setText ("unheard", true);
    editor->addListener (&recorder);
    pump();
    EXPECT_EQ (1, recorder.changed);

    // A shorter text keeps the caret inside it.
    editor->keyPressed (key (KeyPress::endKey));
    // The caret stood at 7, the end of the old text, and is pulled back to 2. The letter typed
    // next must land there.
    editor->setText ("ab", false);
    EXPECT_EQ (2, editor->getCaretIndex());
    EXPECT_TRUE (editor->keyPressed (typed ('c')));
    EXPECT_EQ (juce::String ("abc"), editor->getText());
}

TEST_F (BMFTextEditorTest, AListenerMayDeleteTheEditor)
{
    // Destroys the editor from inside its own callback. After the reset the reference passed in is
    // dangling, so neither this method nor the code that called it may touch the editor again.
    struct Deleter  : public BMFTextEditor::BMFTextEditListener
    {
        std::unique_ptr<BMFTextEditor>* owner = nullptr;
        int calls = 0;

        void bmfTextEditorTextChanged (BMFTextEditor&) override   { ++calls; owner->reset(); }
    };

    make();
    start ("", 0);

    Deleter deleter;
    deleter.owner = &editor;
    editor->addListener (&deleter);    // registered last, so called first

    editor->keyPressed (typed ('a'));
    // Two notifications are now waiting. The first reaches the deleter and destroys the editor, so
    // the recorder is not called for it, and the second is never delivered.
    editor->keyPressed (typed ('b'));
    pump();

    EXPECT_EQ (nullptr, editor);
    EXPECT_EQ (1, deleter.calls);
    EXPECT_EQ (0, recorder.changed);
}

TEST_F (BMFTextEditorTest, ScrollsToKeepTheCaretInView)
{
    // Twenty characters need 20 * 8 = 160 pixels, far more than the width of 60, so typing has to
    // scroll.
    make (0, 60);
    start ("", 0);

    for (int i = 0; i < 20; ++i)
        editor->keyPressed (typed ('x'));

    auto& viewport = editor->getViewport();
    auto caretX = editor->getCaretRectangleForCharIndex (20).getX();

    EXPECT_EQ (160, caretX);
    // The view ends 10 pixels beyond the caret, which puts the scroll position at 170 less the
    // visible width.
    EXPECT_EQ (caretX + 10 - viewport.getMaximumVisibleWidth(), viewport.getViewPositionX());

    editor->keyPressed (key (KeyPress::homeKey));
    EXPECT_EQ (0, viewport.getViewPositionX());
}
