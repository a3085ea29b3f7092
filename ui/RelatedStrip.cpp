/*
 * Turns a search row into a narrow stacked one: it hides the inherited button, shortens the name
 * to the row's width and replaces the layout and painting.
 */
#include "RelatedStrip.h"
#include "app/Orvelant.h"

RelatedStrip::RelatedStrip (Orvelant* c, const CatalogueEntry& e, int width)
    : SearchStrip (c, e), rowWidth (width)
{
    actionButton.setVisible (false);

    auto* font = getFont (Orvelant::textFont);
    auto name = nameLabel.getText();

    if (getTextWidth (font, name) > rowWidth)
    {
        // The dots are measured with the name, so the result fits; if even one character is too
        // wide, only "..." remains.
        while (name.isNotEmpty() && getTextWidth (font, name + "...") > rowWidth)
            name = name.dropLastCharacters (1);

        nameLabel.setText (name.trimEnd() + "...");
        nameLabel.setSize (getTextWidth (font, nameLabel.getText()), getInkHeight (font));
    }

    // The base constructor sized the row with its own preferred size, since overrides are not yet
    // active there.
    setSize (getPreferredWidth(), getPreferredHeight());
}

RelatedStrip::~RelatedStrip() {}

int RelatedStrip::getPreferredHeight() const
{
    return pictureHeight + 8 + getFontSize (getFont (Orvelant::textFont)) + getFontSize (getFont (Orvelant::lightFont)) + 20;
}

void RelatedStrip::resized()
{
    thumbnailButton.setTopLeftPosition (0, 0);
    nameLabel.setTopLeftPosition (0, pictureHeight + 8);
}

void RelatedStrip::paint (juce::Graphics& g)
{
    paintDetails (g, 0, 0, nameLabel.getBottom() + 2, false, true);
}
