#pragma once

#include "OrvelantStrip.h"
#include "HandImageButton.h"
#include "HandLabel.h"
#include "OrvelantDownloadProgressBar.h"
#include "install/JobStarter.h"
#include "server/CatalogueEntry.h"

class InstalledReleases;

/**
    A product the user owns, in the purchased view: thumbnail, name, maker, release date, the
    format box, the Install button (a stop button while its install runs, a waiting sign while it
    is queued), a help button, and the download bar and status line of its install.

    It is the starter of its install job: the Install button starts the job when nothing runs,
    queues the strip while another job runs (a second click takes it out again) and stops the
    strip's own job. The job's progress events move the download bar; its questions are shown in
    the program's message box.

    The variants differ only in the formats they offer: PurchasedProductStripVelta,
    PurchasedProductStripVeltaLib and PurchasedProductStripSorvex; the plain class (Sorvex
    libraries) shows no format box.
*/
class PurchasedProductStrip  : public OrvelantStrip,
                               public JobStarter,
                               public juce::Button::Listener,
                               public juce::ActionBroadcaster
{
public:
    PurchasedProductStrip (Orvelant& controller, const CatalogueEntry& item);
    ~PurchasedProductStrip() override;

    const CatalogueEntry& getItem() const noexcept          { return item; }

    /** The Install button's action, as if it had been clicked. */
    void pressInstall();

    /** The format the install gets: the selected format choice, 2 when the box offers none. */
    int getFormatChoice() const;

    /** What the help button shows (its tooltip). */
    juce::String getHelpText() const;

    /** The last progress line ("5 of 10 MB"); empty before the first. */
    const juce::String& getStatusText() const noexcept      { return statusText; }

    /** Takes what is installed of the product from the refresh's reading of the history files. */
    void showInstalledState (const InstalledReleases& installed);

    /** "Installed 1.10 - VST3 x64"; empty when nothing of the product is installed. */
    const juce::String& getInstalledText() const noexcept   { return installedText; }

    /** "Up to date" or "Update available" for an installed product; empty otherwise. */
    const juce::String& getUpdateMark() const noexcept      { return updateMark; }

    HandImageButton& getInstallButton() noexcept            { return installButton; }
    HandImageButton& getHelpButton() noexcept               { return helpButton; }
    PictureButton& getThumbnailButton() noexcept            { return thumbnailButton; }
    juce::ComboBox& getComboBox() noexcept                  { return comboBox; }
    HandLabel& getNameLabel() noexcept                      { return nameLabel; }
    OrvelantDownloadProgressBar& getDownloadBar() noexcept  { return downloadBar; }

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    /** The width of the text column's left edge: the thumbnail's width (216 without one) + 30. */
    int getTextColumnX() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

protected:
    /** Shows or hides the format box (the variants decide). */
    void showFormatBox (bool shouldShow);

    void jobStateChanged (JobState) override;
    void progressEventReceived (const ProgressEvent&) override;
    void jobFinished (JobType) override;

    CatalogueEntry item;
    juce::ComboBox comboBox;    /**< the formats (the variants fill it) */

private:
    /** Hears the name label's "#HL" click. */
    struct NameListener  : public juce::ActionListener
    {
        explicit NameListener (PurchasedProductStrip& s)  : strip (s) {}
        void actionListenerCallback (const juce::String& message) override;
        PurchasedProductStrip& strip;
    };

    void openProductInfo();
    int lineHeight() const;

    PictureButton thumbnailButton;
    HandImageButton installButton, helpButton;
    HandLabel nameLabel;
    OrvelantDownloadProgressBar downloadBar;
    juce::String statusText, installedText, updateMark;
    NameListener nameListener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PurchasedProductStrip)
};

/** A Velta plug-in: the formats its target mask allows; no format box for an external installer. */
class PurchasedProductStripVelta  : public PurchasedProductStrip
{
public:
    PurchasedProductStripVelta (Orvelant& controller, const CatalogueEntry& item);
};

/** An S4 library of the Velta line: the S4 formats, shown only when library setups can be made. */
class PurchasedProductStripVeltaLib  : public PurchasedProductStrip
{
public:
    PurchasedProductStripVeltaLib (Orvelant& controller, const CatalogueEntry& item);
};

/** A Sorvex plug-in: always the three S4 plug-in formats. */
class PurchasedProductStripSorvex  : public PurchasedProductStrip
{
public:
    PurchasedProductStripSorvex (Orvelant& controller, const CatalogueEntry& item);
};
