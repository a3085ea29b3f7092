/*
 * Builds a clickable product row and sends its clicks to the product's page. The picture comes
 * first, since its width sets both the text column and the preferred width. Buttons and name label
 * arrive by different listener calls but meet in openProductInfo, which holds the busy check.
 * Derived rows can reuse setPicture and paintDetails with their own layout.
 */
#include "SearchStrip.h"
#include "app/Orvelant.h"

SearchStrip::SearchStrip (Orvelant* c, const CatalogueEntry& e)
    : OrvelantStrip (c),
      entry (e),
      nameLabel (e.itemShortDesc + " (" + e.catShortDesc + ")", getFont (Orvelant::textFont), e.itemId)
{
    stripKind = StripKind::Search;

    setPicture (entry.thumbId);

    // The row only opens the product's page, owned or not: it says so ("Details"), not "Install".
    actionButton.setImage (getSkinImage ("more.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    actionButton.setTooltip (entry.purchased ? "Show the product and install it" : "Show the product");

    // Tall enough for the descenders (and sized at all without a bitmap font).
    auto* nameFont = getFont (Orvelant::textFont);
    nameLabel.setSize (getTextWidth (nameFont, nameLabel.getText()), getInkHeight (nameFont));

    addAndMakeVisible (thumbnailButton);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (actionButton);

    thumbnailButton.addListener (this);
    actionButton.addListener (this);
    nameLabel.addActionListener (this);

    // In this constructor the virtual calls reach this class's versions; a derived row with
    // another layout has to size itself again.
    setSize (getPreferredWidth(), getPreferredHeight());
}

SearchStrip::~SearchStrip()
{
    nameLabel.removeActionListener (this);
}

void SearchStrip::setPicture (const juce::String& identifier)
{
    // The stored sizes change here but the row is not laid out again, so a caller must size or lay
    // it out afterwards. An absent picture is hidden while its assumed size still reserves the
    // text column.
    const bool shown = showPicture (thumbnailButton, identifier);
    pictureWidth = shown ? thumbnailButton.getWidth() : missingPictureWidth;
    pictureHeight = shown ? thumbnailButton.getHeight() : missingPictureHeight;
    thumbnailButton.setVisible (shown);
}

int SearchStrip::getPreferredWidth() const
{
    return juce::jmin (maxPreferredWidth, getSkinImage ("header.png").getWidth() + pictureWidth + 603);
}

int SearchStrip::getPreferredHeight() const
{
    return juce::jmax (thumbnailButton.getHeight(),
                       3 * getFontSize (getFont (Orvelant::textFont)) + 37);
}

void SearchStrip::resized()
{
    thumbnailButton.setTopLeftPosition (0, 0);
    nameLabel.setTopLeftPosition (getTextX(), 0);
    actionButton.setTopLeftPosition (getWidth() - actionButton.getWidth(), 0);
}

void SearchStrip::paint (juce::Graphics& g)
{
    auto* light = getFont (Orvelant::lightFont);
    paintDetails (g, getTextX(), 0, getFontSize (light) + 8, true, true);
}

void SearchStrip::paintDetails (juce::Graphics& g, int x, int nameY, int releaseY, bool withDeveloper, bool withRelease)
{
    auto* light = getFont (Orvelant::lightFont);

    // The developer follows the name label's actual right edge, so the label must be sized and
    // placed before painting; an empty developer leaves no gap.
    if (withDeveloper && entry.developer.isNotEmpty())
        drawText (g, light, entry.developer, nameLabel.getX() + nameLabel.getWidth() + getTextWidth (light, "     "), nameY);

    if (withRelease)
        drawText (g, light, "Release: " + formatReleaseDate (entry.releaseDate), x, releaseY);
}

void SearchStrip::openProductInfo()
{
    // The controller may be null, so it is tested before it is used.
    if (controller == nullptr || isControllerBusy())
        return;

    controller->openProductInfo (entry.itemId);
}

void SearchStrip::buttonClicked (juce::Button*)
{
    openProductInfo();
}

void SearchStrip::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith (HandLabel::messagePrefix))
        openProductInfo();
}
