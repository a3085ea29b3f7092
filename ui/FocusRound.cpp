/*
 * Forwards it steps on from the last control, backwards from the first, so that JUCE's wrap-round
 * lands on the opposite end.
 */
#include "FocusRound.h"

bool FocusRound::start (juce::Component& container, bool backwards)
{
    auto all = juce::KeyboardFocusTraverser().getAllComponents (&container);

    if (all.empty())
        return false;

    if (backwards)
        all.front()->moveKeyboardFocusToSibling (false);
    else
        all.back()->moveKeyboardFocusToSibling (true);

    return true;
}
