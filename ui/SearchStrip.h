#pragma once

#include "OrvelantStrip.h"
#include "HandImageButton.h"
#include "HandLabel.h"
#include "server/CatalogueEntry.h"

/**
    A product row of the search view: the thumbnail, the name with its category, the developer,
    the release date and an action button ("install.png" for a product the user owns, else
    "more.png"). A click on the thumbnail, the name or the button opens the product's info view.
*/
class SearchStrip  : public OrvelantStrip,
                     public juce::Button::Listener,
                     public juce::ActionBroadcaster,
                     public juce::ActionListener
{
public:
    SearchStrip (Orvelant* controller, const CatalogueEntry& entry);
    ~SearchStrip() override;

    const CatalogueEntry& getEntry() const noexcept     { return entry; }
    PictureButton& getThumbnailButton() noexcept        { return thumbnailButton; }
    HandLabel& getNameLabel() noexcept                  { return nameLabel; }
    HandImageButton& getActionButton() noexcept         { return actionButton; }

    /** True when a whole picture is drawn at the left (not when its file is missing or cut short). */
    bool hasPicture() const noexcept                    { return thumbnailButton.hasPicture(); }

    /** The picture's size, or the size assumed for a missing one. */
    int getPictureWidth() const noexcept                { return pictureWidth; }
    int getPictureHeight() const noexcept               { return pictureHeight; }

    /** Where the text column starts: the picture width + 30. */
    int getTextX() const noexcept                       { return pictureWidth + 30; }

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    /** Opens the product's info view, unless the controller is busy. */
    void openProductInfo();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String& message) override;

protected:
    /** Replaces the picture (the big chart row shows its gallery picture instead). */
    /** Shows the picture of a thumbnail or gallery identifier (decoded when first drawn); the
        missing picture's room without one. */
    void setPicture (const juce::String& identifier);

    /** Draws the developer after the name and the release line below it. */
    void paintDetails (juce::Graphics& g, int x, int nameY, int releaseY, bool withDeveloper, bool withRelease);

    CatalogueEntry entry;
    int pictureWidth = missingPictureWidth, pictureHeight = missingPictureHeight;
    PictureButton thumbnailButton;
    HandImageButton actionButton;
    HandLabel nameLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchStrip)
};
