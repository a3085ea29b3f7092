#pragma once

#include "LabelStrip.h"
#include "HandImageButton.h"

/**
    The heading of the products with a newer release: their count followed by
    " Updates Available ", and the update-all button at the right end of the view's common width.
    A click sends "update_all" to the controller.
*/
class UpdateAllStrip  : public LabelStrip,
                        public juce::Button::Listener
{
public:
    UpdateAllStrip (Orvelant* controller, const juce::String& text);
    ~UpdateAllStrip() override;

    HandImageButton& getButton() noexcept           { return button; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    HandImageButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateAllStrip)
};
