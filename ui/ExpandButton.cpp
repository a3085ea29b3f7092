/*
 * Swaps the cursor on enter and puts it back on exit; the exit relies on the enter before it
 * having filled savedCursor.
 */
#include "ExpandButton.h"

ExpandButton::ExpandButton (const juce::String& buttonText)  : juce::TextButton (buttonText) {}
ExpandButton::~ExpandButton() {}

void ExpandButton::mouseEnter (const juce::MouseEvent& e)
{
    savedCursor = getMouseCursor();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    juce::TextButton::mouseEnter (e);
}

void ExpandButton::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (savedCursor);
    juce::TextButton::mouseExit (e);
}
