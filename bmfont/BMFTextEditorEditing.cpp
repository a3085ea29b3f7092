/*
 * Turns key presses into caret moves, edits, clipboard actions and posted notifications.
 * keyPressed tries its tests in order and returns the action's answer, true meaning that the key
 * was consumed. Edits act on the selection when selectionStart isn't -1 and at the caret
 * otherwise; they change the text and caretIndex together, then call refreshCaret and textChanged.
 */
#include "BMFTextEditor.h"

// Keyboard handling and the edits of BMFTextEditor.

namespace juce
{

bool BMFTextEditor::keyPressed (const KeyPress& key)
{
    auto mods = key.getModifiers();
    auto shift = mods.isShiftDown();
    auto ctrl = mods.isCtrlDown();
    auto alt = mods.isAltDown();
    auto code = key.getKeyCode();
    // Lower-cased so that Shift and Caps Lock don't matter: code 65, 'A', becomes 'a'. Codes from
    // 256 up are no letters and give 0.
    auto letter = code < 256 ? CharacterFunctions::toLowerCase ((juce_wchar) code) : 0;

    auto exactly = [&] (bool s, bool c, bool a)  { return shift == s && ctrl == c && alt == a; };
    auto is = [code] (int a, int b = -1)          { return code == a || code == b; };
    auto notCtrlAndAlt = ! (ctrl && alt);
    auto neither = ! ctrl && ! alt;
    auto length = text.length();

    // Returning true without acting swallows a key that has no use here, so it doesn't travel on
    // to parent components.
    if (is (KeyPress::downKey, KeyPress::upKey) && exactly (false, true, false))
        return true;

    if (is (KeyPress::endKey, KeyPress::homeKey) && ctrl != alt)
        return true;

    if (is (KeyPress::endKey) && neither)
        return moveCaret (length, caretIndex < length, shift);

    if (is (KeyPress::homeKey) && neither)
        return moveCaret (0, caretIndex > 0, shift);

    // Ctrl or Alt alone still moves by one character, and Shift extends the selection.
    if (is (KeyPress::leftKey) && notCtrlAndAlt)
        return moveCaret (caretIndex - 1, length > 0 && caretIndex > 0, shift);

    if (is (KeyPress::rightKey) && notCtrlAndAlt)
        return moveCaret (caretIndex + 1, length > 0 && caretIndex < length, shift);

    if (is (KeyPress::pageUpKey, KeyPress::pageDownKey) || is (KeyPress::upKey, KeyPress::downKey))
        if (neither)
            return true;

    if ((letter == 'c' || is (KeyPress::insertKey)) && exactly (false, true, false))
        return copy();

    // Shift+Delete has to be tested before the plain Delete key below, whose test accepts Shift
    // too.
    if ((letter == 'x' && exactly (false, true, false)) || (is (KeyPress::deleteKey) && exactly (true, false, false)))
        return cut();

    if ((letter == 'v' && exactly (false, true, false)) || (is (KeyPress::insertKey) && exactly (true, false, false)))
        return paste();

    if (is (KeyPress::backspaceKey) && notCtrlAndAlt)
        return deleteBackwards();

    if (is (KeyPress::deleteKey) && notCtrlAndAlt)
        return deleteForwards();

    if (letter == 'a' && exactly (false, true, false))
        return selectAll();

    if (((letter == 'z' || letter == 'y') && exactly (false, true, false)) || (letter == 'z' && exactly (true, true, false)))
        return true;

    if (is (KeyPress::returnKey) && ! shift && ! ctrl && ! alt)
    {
        postCommandMessage (returnKeyId);
        return true;
    }

    if (is (KeyPress::escapeKey))
    {
        postCommandMessage (escapeKeyId);
        return true;
    }

    // Tested last, so shortcuts take precedence. Control characters such as Tab are not inserted
    // and leave the key unconsumed.
    if (key.getTextCharacter() >= ' ')
    {
        insertTextAtCaret (String::charToString (key.getTextCharacter()));
        return true;
    }

    return false;
}

//==============================================================================
bool BMFTextEditor::moveCaret (int newIndex, bool canMove, bool selecting)
{
    if (! selecting)
        clearSelection();

    // At the end of the text a plain move still drops the selection and consumes the key, while a
    // selecting one reports it as not consumed.
    if (! canMove)
    {
        if (selecting)
            return false;

        refreshCaret();
        return true;
    }

    if (selecting)
        extendSelectionTo (newIndex);

    caretIndex = newIndex;
    refreshCaret();
    return true;
}

// Needs a selection: with selectionStart at -1 the caret would land at -1.
void BMFTextEditor::removeSelectedText()
{
    text = text.replaceSection (selectionStart, selectionLength, {});
    caretIndex = selectionStart;
    clearSelection();
}

void BMFTextEditor::insertTextAtCaret (const String& textToInsert)
{
    if (selectionStart != -1)
    {
        text = text.replaceSection (selectionStart, selectionLength, textToInsert);
        // Computed before clearSelection resets the start. Typing "i" over "ell" in "hello" gives
        // "hio" with the caret at 1 + 1 = 2.
        caretIndex = selectionStart + textToInsert.length();
        clearSelection();
    }
    else
    {
        text = text.replaceSection (caretIndex, 0, textToInsert);
        caretIndex += textToInsert.length();
    }

    refreshCaret();
    textChanged();
}

bool BMFTextEditor::deleteBackwards()
{
    if (selectionStart != -1)
    {
        removeSelectedText();
    }
    else
    {
        // Nothing precedes the caret, so the key is consumed but listeners hear of no change.
        if (caretIndex <= 0)
            return true;

        text = text.replaceSection (caretIndex - 1, 1, {});
        --caretIndex;
    }

    refreshCaret();
    textChanged();
    return true;
}

bool BMFTextEditor::deleteForwards()
{
    if (selectionStart != -1)
    {
        removeSelectedText();
    }
    else
    {
        if (caretIndex >= text.length())
            return false;

        text = text.replaceSection (caretIndex, 1, {});
    }

    refreshCaret();
    textChanged();
    return true;
}

bool BMFTextEditor::copy()
{
    if (selectionStart == -1)
        return false;

    SystemClipboard::copyTextToClipboard (text.substring (selectionStart, selectionStart + selectionLength));
    return true;
}

bool BMFTextEditor::cut()
{
    if (selectionStart == -1)
        return false;

    copy();
    // With a selection present this removes exactly what was copied, refreshes the caret and
    // notifies.
    deleteForwards();
    return true;
}

bool BMFTextEditor::paste()
{
    auto clipboard = SystemClipboard::getTextFromClipboard();

    // The field has one line, so "a\r\nb" is inserted as "ab". An empty clipboard leaves the text
    // and the selection alone.
    if (clipboard.isNotEmpty())
        insertTextAtCaret (clipboard.removeCharacters ("\r\n"));

    return true;
}

} // namespace juce
