#pragma once

#include "OrvelantStrip.h"
#include "HandImageButton.h"
#include "OrvelantDownloadProgressBar.h"
#include "install/JobStarter.h"
#include "server/CatalogueEntry.h"

/**
    The action of the product info view, under the thumbnail. For a product the user owns: the
    Install button with the format choice its kind offers, a status line and a download bar; the
    button starts, queues or stops an install job as a purchased strip's does. For a product the
    user doesn't own: a button that opens the product's web page, or nothing when it has none.
*/
class ProductInfoActionBox  : public OrvelantStrip,
                              public JobStarter,
                              public juce::Button::Listener,
                              public juce::ActionBroadcaster
{
public:
    ProductInfoActionBox (Orvelant& controller, const CatalogueEntry& product);
    ~ProductInfoActionBox() override;

    static constexpr int boxWidth = 150;

    HandImageButton& getButton() noexcept                           { return button; }
    juce::ComboBox& getComboBox() noexcept                          { return comboBox; }
    OrvelantDownloadProgressBar& getProgressBar() noexcept          { return progressBar; }
    const juce::String& getStatusText() const noexcept              { return statusText; }

    /** The format choice an install starts with: the selected one, or the single hidden one. */
    int getSelectedFormat() const;

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

private:
    void jobStateChanged (JobState) override;
    void progressEventReceived (const ProgressEvent&) override;
    void layOut();

    CatalogueEntry product;
    HandImageButton button;
    juce::ComboBox comboBox;
    OrvelantDownloadProgressBar progressBar;
    juce::String statusText;
    int statusY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInfoActionBox)
};
