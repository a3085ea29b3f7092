/*
 * Lays out the product page once, in the constructor, around the thumbnail's size: picture and
 * action box on the left, description beside them, release text below and the sidebar at T + 560.
 * The child components draw themselves, while paint adds the pictures, title and release lines at
 * positions the constructor stored or that repeat its sums, so the two must change together.
 */
#include "ProductInfoStrip.h"
#include "app/Orvelant.h"

// Members are initialised in the order they are declared, whatever this list says, so thumbnail
// must be declared before T and H, which read it. An invalid thumbnail still gets room of the
// fallback size, which paint leaves blank.
ProductInfoStrip::ProductInfoStrip (Orvelant& c, const CatalogueEntry& p, const juce::OwnedArray<CatalogueEntry>& related)
    : OrvelantStrip (&c),
      product (p),
      thumbnail (loadPicture (p.thumbId)),
      gallery (loadPicture (p.galleryId)),
      T (thumbnail.isValid() ? thumbnail.getWidth() : missingPictureWidth),
      H (thumbnail.isValid() ? thumbnail.getHeight() : missingPictureHeight),
      description (c.getLoadedFont (Orvelant::textFont), p.detailLongDesc, descriptionWidth),
      releaseDescription (c.getLoadedFont (Orvelant::textFont), p.releaseLongDesc, descriptionWidth),
      sidebar (c, p, related),
      actionBox (c, p),
      goBack ("Go Back", c.getLoadedFont (Orvelant::linkFont), "BC")
{
    auto S = getFontSize (getFont (Orvelant::largeFont), 20);
    auto s = getFontSize (getFont (Orvelant::textFont));

    auto* link = getFont (Orvelant::linkFont);
    goBack.setSize (getTextWidth (link, "Go Back"), getInkHeight (link));

    description.setTopLeftPosition (T + 30, S + 16);
    sidebar.setTopLeftPosition (T + 560, S + 16);
    goBack.setTopLeftPosition (T + 560, 0);
    actionBox.setTopLeftPosition ((T - actionBox.getWidth()) / 2, H + 32);

    // The gallery goes below whichever ends lower, action box or description. With H 200, an
    // action box 100 high and a description ending at 300, B is 332 and Y 396; a gallery picture
    // 150 high sits at 356 and pushes Y to 546.
    auto B = juce::jmax (H + 32 + actionBox.getHeight(), description.getBottom());
    auto Y = B + 64;

    if (gallery.isValid())
    {
        galleryX = (T + 560 - gallery.getWidth() - 30) / 2;
        galleryY = B + 24;
        Y += gallery.getHeight();
    }

    releaseY = Y;
    // Leaves the line at Y + S + 16 free for the release id and date that paint draws there.
    releaseDescription.setTopLeftPosition (0, Y + S + 16 + s + 2);

    for (auto* child : std::initializer_list<juce::Component*> { &description, &releaseDescription, &sidebar, &actionBox, &goBack })
        addAndMakeVisible (child);

    // Tab: back, the product's own action, then the side column (its links and related rows).
    int order = 1;

    for (auto* child : std::initializer_list<juce::Component*> { &goBack, &actionBox, &description, &releaseDescription, &sidebar })
        child->setExplicitFocusOrder (order++);

    goBack.addActionListener (this);
    stripKind = StripKind::Header;
    setSize (getPreferredWidth(), getPreferredHeight());
}

ProductInfoStrip::~ProductInfoStrip()
{
    goBack.removeActionListener (this);
}

int ProductInfoStrip::getPreferredWidth() const
{
    return T + 560 + ProductInfoSidebar::sidebarWidth;
}

// The action box needs no term of its own, since the release text was placed below it. With S 24
// and a sidebar 700 high, the second term is 756.
int ProductInfoStrip::getPreferredHeight() const
{
    auto S = getFontSize (getFont (Orvelant::largeFont), 20);
    return juce::jmax (releaseDescription.getBottom() + 16, S + 16 + sidebar.getHeight() + 16);
}

void ProductInfoStrip::paint (juce::Graphics& g)
{
    auto* large = getFont (Orvelant::largeFont);
    auto* heading = getFont (Orvelant::largeLightFont);
    auto S = getFontSize (large, 20);

    if (thumbnail.isValid())
        g.drawImageAt (thumbnail, 0, 0);

    drawText (g, large, product.itemShortDesc, T + 30, 0, 20);

    if (gallery.isValid())
        g.drawImageAt (gallery, galleryX, galleryY);

    drawText (g, heading, "Current release", 0, releaseY, 20);

    auto release = product.releaseId;
    auto date = formatReleaseDate (product.releaseDate);

    if (date.isNotEmpty())
        release += " - " + date;

    drawText (g, getFont (Orvelant::textFont), release, 0, releaseY + S + 16);
}

void ProductInfoStrip::actionListenerCallback (const juce::String& message)
{
    // A click on the link is dropped while the controller is busy.
    if (message == juce::String (HandLabel::messagePrefix) + "BC" && ! isControllerBusy())
        controller->goBack();
}
