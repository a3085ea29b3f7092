#pragma once

#include "ChartStrip.h"
#include "LongDescription.h"

/**
    A home-view row for a product with a gallery picture: the picture in place of the thumbnail,
    the name beside it and the product's long description below the name, cut with "More" when
    it needs more lines than the picture is high. "More" opens the product's info view.
*/
class ChartBigStrip  : public ChartStrip
{
public:
    ChartBigStrip (Orvelant* controller, const CatalogueEntry& entry);
    ~ChartBigStrip() override;

    /** The description, once the strip has been given its width. */
    LongDescription* getDescription() const noexcept    { return description.get(); }

    /** The width left for the name and the description between the picture and the button. */
    int getNameAreaWidth() const;

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Any message of the description (its "More" button) opens the product, as the name does. */
    void actionListenerCallback (const juce::String& message) override;

private:
    std::unique_ptr<LongDescription> description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartBigStrip)
};
