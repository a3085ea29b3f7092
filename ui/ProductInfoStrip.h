#pragma once

#include "HandLabel.h"
#include "LongDescription.h"
#include "ProductInfoActionBox.h"
#include "ProductInfoSidebar.h"

/**
    The product info view: the thumbnail with the action box under it, the name and long
    description, the information sidebar with "Go Back" above it, the gallery picture and the
    current release with its description.
*/
class ProductInfoStrip  : public OrvelantStrip,
                          public juce::ActionBroadcaster,
                          public juce::ActionListener
{
public:
    ProductInfoStrip (Orvelant& controller, const CatalogueEntry& product,
                      const juce::OwnedArray<CatalogueEntry>& related);
    ~ProductInfoStrip() override;

    const CatalogueEntry& getProduct() const noexcept       { return product; }
    HandLabel& getGoBackLabel() noexcept                    { return goBack; }
    ProductInfoSidebar& getSidebar() noexcept               { return sidebar; }
    ProductInfoActionBox& getActionBox() noexcept           { return actionBox; }
    LongDescription& getDescription() noexcept              { return description; }
    LongDescription& getReleaseDescription() noexcept       { return releaseDescription; }

    static constexpr int descriptionWidth = 500;

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    void paint (juce::Graphics&) override;
    void actionListenerCallback (const juce::String& message) override;

private:
    CatalogueEntry product;
    juce::Image thumbnail, gallery;
    int T, H;
    LongDescription description, releaseDescription;
    ProductInfoSidebar sidebar;
    ProductInfoActionBox actionBox;
    HandLabel goBack;
    int galleryX = 0, galleryY = 0, releaseY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInfoStrip)
};
