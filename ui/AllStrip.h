#pragma once

#include "LabelStrip.h"
#include "HandImageButton.h"

/**
    The heading of a group that can be acted on as a whole: a LabelStrip with one image button at
    the right end of the view's common width, top edge 0. Subclasses say what a click does.
*/
class AllStrip  : public LabelStrip,
                  public juce::Button::Listener
{
public:
    AllStrip (Orvelant* controller, const juce::String& text, const juce::String& imageName);
    ~AllStrip() override;

    HandImageButton& getButton() noexcept       { return button; }

    void resized() override;

protected:
    HandImageButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllStrip)
};
