/*
 * Logs a click on the button and passes it to the controller, if there is one, and builds the
 * heading text, where only a count of 1 takes the singular.
 */
#include "UpdateAllStrip.h"
#include "app/Orvelant.h"

UpdateAllStrip::UpdateAllStrip (Orvelant* c, const juce::String& t)
    : AllStrip (c, t, "update_all.png")
{
}

UpdateAllStrip::~UpdateAllStrip() = default;

void UpdateAllStrip::buttonClicked (juce::Button*)
{
    if (controller != nullptr)
    {
        controller->log ("<Update All> button clicked");
        controller->sendActionMessage ("update_all");
    }
}

juce::String UpdateAllStrip::headingFor (int count)
{
    return juce::String (count) + (count == 1 ? " Update Available " : " Updates Available ");
}
