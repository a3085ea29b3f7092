/*
 * Builds a fixed-width column from top to bottom with a running y, so a block that is left out
 * takes no room. Links, separators and related strips become child components, while the
 * information rows and headings are only given space in the constructor and drawn by paint from
 * the stored positions. Clicks on the links come back as action messages, which are matched to one
 * of the product's two addresses.
 */
#include "ProductInfoSidebar.h"
#include "app/Orvelant.h"

juce::String ProductInfoSidebar::categoryName (const juce::String& flag)
{
    if (flag == "A") return "Velta";
    if (flag == "4") return "Velta Library";
    if (flag == "3") return "Sorvex Library";
    if (flag == "N") return "Sorvex";
    return {};
}

ProductInfoSidebar::ProductInfoSidebar (Orvelant& c, const CatalogueEntry& p, const juce::OwnedArray<CatalogueEntry>& related)
    : controller (c), product (p)
{
    auto* link = c.getLoadedFont (Orvelant::linkFont);
    auto* text = c.getLoadedFont (Orvelant::textFont);
    auto* light = c.getLoadedFont (Orvelant::lightFont);
    auto* heading = c.getLoadedFont (Orvelant::largeLightFont);
    int y = 0;

    // Sizes the link to its caption and moves y 16 pixels below it. A link that isn't made leaves
    // its pointer null. The payload comes back, behind HandLabel's prefix, in
    // actionListenerCallback.
    auto addLink = [&] (std::unique_ptr<HandLabel>& label, const juce::String& caption, const char* payload)
    {
        label = std::make_unique<HandLabel> (caption, link, payload);

        label->setSize (OrvelantStrip::getTextWidth (link, caption), OrvelantStrip::getInkHeight (link));

        label->setTopLeftPosition (0, y);
        label->addActionListener (this);
        addAndMakeVisible (*label);
        y = label->getBottom() + 16;
    };

    if (product.detailAddress.isNotEmpty())
        addLink (websiteLink, product.developer + " Website", "WS");

    if (product.detailManual.isNotEmpty())
        addLink (manualLink, "User's Manual", "UM");

    topSeparator = std::make_unique<LineSeparator> (&c);
    topSeparator->setBounds (0, y, sidebarWidth, topSeparator->getHeight());
    addAndMakeVisible (*topSeparator);
    y = topSeparator->getBottom() + 12;

    labels = { "Category: ", "Release date: ", "Release: ", "Size: ", "Developer: " };
    // Paired with labels by index, so both lists must keep the same order and length. A size of
    // 12.0 reads "12 MB", while 12.34 gets one decimal and reads "12.3 MB".
    values = { categoryName (product.itemTypeFlag),
               OrvelantStrip::formatReleaseDate (product.releaseDate),
               product.releaseId,
               juce::String (product.releaseSize, product.releaseSize == std::floor (product.releaseSize) ? 0 : 1) + " MB",
               product.developer };

    informationY = y;
    // Must match the sums in paint, or the rows run into the related products. With a heading of
    // 20 and fonts of 14 and 16, the five rows need 20 + 10 + 5 * (16 + 4) = 130 pixels.
    y += OrvelantStrip::getFontSize (heading, 20) + 10
         + labels.size() * (juce::jmax (OrvelantStrip::getFontSize (light), OrvelantStrip::getFontSize (text)) + 4);

    if (related.size() > 0)
    {
        relatedSeparator = std::make_unique<LineSeparator> (&c);
        relatedSeparator->setBounds (0, y + 8, sidebarWidth, relatedSeparator->getHeight());
        addAndMakeVisible (*relatedSeparator);
        relatedHeadingY = relatedSeparator->getBottom() + 12;
        y = relatedHeadingY + OrvelantStrip::getFontSize (heading, 20) + 12;

        for (auto* entry : related)
        {
            auto* strip = relatedStrips.add (new RelatedStrip (&c, *entry, sidebarWidth));
            strip->setBounds (0, y, sidebarWidth, strip->getPreferredHeight());
            addAndMakeVisible (strip);
            y = strip->getBottom();
        }
    }

    setSize (sidebarWidth, y);
}

ProductInfoSidebar::~ProductInfoSidebar()
{
    // Either link is null when the product lacks that address.
    for (auto* label : { websiteLink.get(), manualLink.get() })
        if (label != nullptr)
            label->removeActionListener (this);
}

// Setting a key that is already there replaces its value, so two rows with the same label would
// end up as one entry. The keys keep their colon and trailing space.
juce::StringPairArray ProductInfoSidebar::getInformation() const
{
    juce::StringPairArray rows;

    for (int i = 0; i < labels.size(); ++i)
        rows.set (labels[i], values[i]);

    return rows;
}

void ProductInfoSidebar::paint (juce::Graphics& g)
{
    auto* text = controller.getLoadedFont (Orvelant::textFont);
    auto* light = controller.getLoadedFont (Orvelant::lightFont);
    auto* heading = controller.getLoadedFont (Orvelant::largeLightFont);

    OrvelantStrip::drawText (g, heading, "Information", 0, informationY, 20);

    auto pitch = juce::jmax (OrvelantStrip::getFontSize (light), OrvelantStrip::getFontSize (text)) + 4;
    auto y = informationY + OrvelantStrip::getFontSize (heading, 20) + 10;

    for (int i = 0; i < labels.size(); ++i, y += pitch)
    {
        // The value starts where its own label ends, so values don't line up in a column.
        OrvelantStrip::drawText (g, light, labels[i], 0, y);
        OrvelantStrip::drawText (g, text, values[i], OrvelantStrip::getTextWidth (light, labels[i]), y);
    }

    if (relatedStrips.size() > 0)
        OrvelantStrip::drawText (g, heading, "Related products", 0, relatedHeadingY, 20);
}

void ProductInfoSidebar::actionListenerCallback (const juce::String& message)
{
    if (message == juce::String (HandLabel::messagePrefix) + "WS")
        controller.openWebAddress (product.detailAddress);
    else if (message == juce::String (HandLabel::messagePrefix) + "UM")
        controller.openWebAddress (product.detailManual);
}
