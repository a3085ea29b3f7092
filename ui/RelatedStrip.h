#pragma once

#include "SearchStrip.h"

/**
    A related product in the product info view's sidebar: the thumbnail, the name below it and
    the release date one line further down. The sidebar is narrow, so the name is cut with "..."
    to the row's width and the row has no action button: the picture and the name open the
    product's info view.
*/
class RelatedStrip  : public SearchStrip
{
public:
    RelatedStrip (Orvelant* controller, const CatalogueEntry& entry, int width);
    ~RelatedStrip() override;

    int getPreferredWidth() const override              { return rowWidth; }
    int getPreferredHeight() const override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int rowWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RelatedStrip)
};
