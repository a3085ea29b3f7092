/*
 * Lays out a product row with a large picture, the name and a description rebuilt for the width
 * the view gives. The constructor chooses the picture before setting the size, since both
 * preferred dimensions read the picture's. Later resizes replace the description only when the
 * available width has changed.
 */
#include "ChartBigStrip.h"
#include "app/Orvelant.h"

ChartBigStrip::ChartBigStrip (Orvelant* c, const CatalogueEntry& e)
    : ChartStrip (c, e)
{
    stripKind = StripKind::ChartBig;

    auto gallery = getPictureFile (entry.galleryId);

    if (gallery != juce::File() && ! controller->getPictureCache().getShape (gallery).isEmpty())
        setPicture (entry.galleryId);

    setSize (getPreferredWidth(), getPreferredHeight());
}

ChartBigStrip::~ChartBigStrip()
{
    if (description != nullptr)
        description->removeActionListener (this);
}

int ChartBigStrip::getNameAreaWidth() const
{
    // Stops at zero while the row is still too narrow for picture and button.
    return juce::jmax (0, getWidth() - getTextX() - actionButton.getWidth() - 20);
}

int ChartBigStrip::getPreferredWidth() const
{
    // The row is no wider than any other product row, so a window of the minimum width shows it whole.
    return juce::jmin (maxPreferredWidth,
                       nameLabel.getWidth() + getSkinImage ("header.png").getWidth() + pictureWidth + 60);
}

int ChartBigStrip::getPreferredHeight() const
{
    // At least three text lines plus 37 pixels: a font size of 13 gives 76, even beside a lower
    // picture.
    return juce::jmax (pictureHeight, 3 * getFontSize (getFont (Orvelant::textFont)) + 37);
}

void ChartBigStrip::resized()
{
    SearchStrip::resized();

    auto top = nameLabel.getHeight() + 10;
    auto width = getNameAreaWidth();

    // A change of height alone keeps the existing description.
    if (description != nullptr && description->getWidth() == width)
        return;

    if (description != nullptr)
        description->removeActionListener (this);

    // The description is broken into lines for the width the view gives the row.
    description = std::make_unique<LongDescription> (getFont (Orvelant::textFont), entry.detailLongDesc,
                                                     width, getPreferredHeight() - top);
    description->addActionListener (this);
    description->setTopLeftPosition (getTextX(), top);
    addAndMakeVisible (*description);
}

void ChartBigStrip::actionListenerCallback (const juce::String&)
{
    openProductInfo();
}

void ChartBigStrip::paint (juce::Graphics& g)
{
    paintDetails (g, getTextX(), 0, 0, true, false);
}
