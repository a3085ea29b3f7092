#pragma once

#include "OrvelantStrip.h"

/** A heading: one text in the large font "Verdana 20 T70.fnt", as high as that font's line
    height (descenders included).
    With an empty text (and the kind Spacer) it is the vertical space between two groups. */
class LabelStrip  : public OrvelantStrip
{
public:
    LabelStrip (Orvelant* controller, const juce::String& text);
    ~LabelStrip() override;

    const juce::String& getText() const noexcept    { return text; }

    void paint (juce::Graphics&) override;

protected:
    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelStrip)
};
