/*
 * Marks its base strip as a header and turns a button click into the "install_all" action message,
 * sent through the controller.
 */
#include "InstallAllStrip.h"
#include "app/Orvelant.h"

InstallAllStrip::InstallAllStrip (Orvelant* c)
    : AllStrip (c, {}, "install_all.png")
{
    stripKind = StripKind::Header;
}

InstallAllStrip::~InstallAllStrip() = default;

void InstallAllStrip::buttonClicked (juce::Button*)
{
    if (controller != nullptr && ! controller->busyFlag)
        controller->sendActionMessage ("install_all");
}
