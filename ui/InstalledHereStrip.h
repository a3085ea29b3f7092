#pragma once

#include "OrvelantStrip.h"

/**
    A product the scanner found on this computer, shown while the server can't say more about
    it: its name (the product id its history file records, else the descriptor's name), the
    installed release when the history file tells it, and the folder it is in.
*/
class InstalledHereStrip  : public OrvelantStrip
{
public:
    /** @param descriptorPath  the full Windows path of the product's descriptor file */
    InstalledHereStrip (Orvelant* controller, const juce::String& descriptorPath);
    ~InstalledHereStrip() override;

    const juce::String& getName() const noexcept        { return name; }
    const juce::String& getRelease() const noexcept     { return release; }
    const juce::String& getFolder() const noexcept      { return folder; }

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    void paint (juce::Graphics&) override;

private:
    juce::String name, release, folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstalledHereStrip)
};
