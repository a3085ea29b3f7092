#pragma once

#include "OrvelantStrip.h"

/** A heading with a subtitle: the title in "Verdana 20 T70.fnt" and, 8 pixels below its line,
    the subtitle in "Verdana 13 T50.fnt" (with room for its descenders). */
class DoubleLabelStrip  : public OrvelantStrip
{
public:
    DoubleLabelStrip (Orvelant* controller, const juce::String& title, const juce::String& subtitle);
    ~DoubleLabelStrip() override;

    const juce::String& getTitle() const noexcept       { return title; }
    const juce::String& getSubtitle() const noexcept    { return subtitle; }

    /** Where the subtitle's line starts. */
    int getSubtitleY() const;

    void paint (juce::Graphics&) override;

private:
    juce::String title, subtitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleLabelStrip)
};
