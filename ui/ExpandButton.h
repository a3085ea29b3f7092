#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A text button that shows the pointing-hand cursor while the mouse is over it, putting the
    cursor it had before back when the mouse leaves.
*/
class ExpandButton  : public juce::TextButton
{
public:
    explicit ExpandButton (const juce::String& buttonText = {});
    ~ExpandButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::MouseCursor savedCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpandButton)
};
