#pragma once

#include "HandLabel.h"
#include "LineSeparator.h"
#include "RelatedStrip.h"

/**
    The right-hand column of the product info view, 216 pixels wide: the links to the maker's
    web page and the user's manual (each only when the product has the address), the product's
    information rows and the related products.
*/
class ProductInfoSidebar  : public juce::Component,
                            public juce::ActionListener
{
public:
    ProductInfoSidebar (Orvelant& controller, const CatalogueEntry& product,
                        const juce::OwnedArray<CatalogueEntry>& related);
    ~ProductInfoSidebar() override;

    static constexpr int sidebarWidth = 216;

    /** The category shown for an item type flag ("A" Velta, "4" Velta Library, "3" Sorvex
        Library, "N" Sorvex; empty for any other). */
    static juce::String categoryName (const juce::String& itemTypeFlag);

    /** The information rows: label and value. */
    juce::StringPairArray getInformation() const;

    HandLabel* getWebsiteLink() const noexcept              { return websiteLink.get(); }
    HandLabel* getManualLink() const noexcept               { return manualLink.get(); }
    const juce::OwnedArray<RelatedStrip>& getRelatedStrips() const noexcept  { return relatedStrips; }

    void paint (juce::Graphics&) override;
    void actionListenerCallback (const juce::String& message) override;

private:
    Orvelant& controller;
    CatalogueEntry product;
    std::unique_ptr<HandLabel> websiteLink, manualLink;
    std::unique_ptr<LineSeparator> topSeparator, relatedSeparator;
    juce::OwnedArray<RelatedStrip> relatedStrips;
    juce::StringArray labels, values;
    int informationY = 0, relatedHeadingY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInfoSidebar)
};
