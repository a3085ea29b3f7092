#include "UpdateAllStrip.h"
#include "app/Orvelant.h"

UpdateAllStrip::UpdateAllStrip (Orvelant* c, const juce::String& t)
    : LabelStrip (c, t)
{
    button.setImage (getSkinImage ("update_all.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    button.addListener (this);
    addAndMakeVisible (button);

    // the button may be taller than the heading's text
    setSize (getWidth(), juce::jmax (getHeight(), button.getHeight()));
}

UpdateAllStrip::~UpdateAllStrip()
{
    button.removeListener (this);
}

void UpdateAllStrip::resized()
{
    button.setTopRightPosition (getWidth(), 0);
}

void UpdateAllStrip::buttonClicked (juce::Button*)
{
    if (controller != nullptr)
    {
        controller->log ("<Update All> button clicked");
        controller->sendActionMessage ("update_all");
    }
}
