#pragma once

#include "AllStrip.h"

/**
    The heading of the products with a newer release: their count followed by
    " Updates Available ", and the update-all button at the right end of the view's common width.
    A click sends "update_all" to the controller.
*/
class UpdateAllStrip  : public AllStrip
{
public:
    UpdateAllStrip (Orvelant* controller, const juce::String& text);
    ~UpdateAllStrip() override;

    void buttonClicked (juce::Button*) override;

    /** The heading for a number of available updates: "3 Updates Available ", "1 Update Available ". */
    static juce::String headingFor (int count);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateAllStrip)
};
