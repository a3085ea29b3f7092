#pragma once

#include "AllStrip.h"

/** The heading of the purchased view: its button ("install_all.png") asks the controller to
    install every product of the view, unless the controller is busy. */
class InstallAllStrip  : public AllStrip
{
public:
    explicit InstallAllStrip (Orvelant* controller);
    ~InstallAllStrip() override;

    void buttonClicked (juce::Button*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallAllStrip)
};
