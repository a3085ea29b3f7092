#pragma once

#include "OrvelantStrip.h"
#include "OrvelantDownloadProgressBar.h"
#include "ExpandButton.h"
#include "HandImageButton.h"
#include "HandLabel.h"
#include "UpdatesComboBox.h"
#include "install/JobStarter.h"

#include <unordered_map>

struct InstalledEntry;
class Session;

/**
    One installed product of the updates view: its thumbnail and name, the folder it is installed
    in, a version choice with the action button that updates, downgrades or uninstalls it, the
    description of the chosen release (two lines until "More" is pressed) and the progress of its
    job.

    The kind says which list it comes from: 3 a newer release is available, 2 up to date, 1 to be
    installed again, 0 updated by hand only. Strips of kinds 1 and 0 (UpdatesProductStripLegacy)
    show the product only: no version choice, no action, no progress.

    The entry belongs to the Session's installed products; the strip lives until the next build of
    the view, which happens only after the entries' exchange.
*/
class UpdatesProductStrip  : public OrvelantStrip,
                             public JobStarter,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener
{
public:
    /** While one exists, strips made for the session find their product's category in an index
        of its lists made once, instead of searching the lists once per strip. Made on the
        message thread around a build of the view, while the lists don't change. */
    class CategoryIndex
    {
    public:
        explicit CategoryIndex (Session& session);
        ~CategoryIndex();

        /** The category of the first record of the item id (any case); empty without one. */
        juce::String find (const juce::String& itemId) const;

        /** True when the index was made of this session's lists. */
        bool indexes (const Session& s) const noexcept      { return &session == &s; }

    private:
        Session& session;
        CategoryIndex* previous;
        std::unordered_map<std::string, juce::String> categories;

        JUCE_DECLARE_NON_COPYABLE (CategoryIndex)
    };

    enum Kind
    {
        manualKind    = 0,
        reinstallKind = 1,
        installedKind = 2,
        upgradeKind   = 3
    };

    UpdatesProductStrip (int kind, Orvelant& controller, InstalledEntry& entry);
    ~UpdatesProductStrip() override;

    int getKind() const noexcept                        { return kind; }
    InstalledEntry& getEntry() const noexcept           { return entry; }
    juce::String getHistoryPath() const;

    /** Whether the strip offers a version choice and an action (kinds 3 and 2). */
    bool hasActions() const noexcept                    { return kind >= installedKind; }

    //==============================================================================
    UpdatesComboBox& getVersionBox() noexcept           { return versionBox; }
    HandImageButton& getActionButton() noexcept         { return actionButton; }
    ExpandButton& getMoreButton() noexcept              { return moreButton; }
    HandLabel& getNameLabel() noexcept                  { return nameLabel; }
    OrvelantDownloadProgressBar& getDownloadBar() noexcept { return downloadBar; }

    /** The skin image the action button shows now ("update.png", "downgrade.png",
        "uninstall.png" or "stop.png"). */
    const juce::String& getActionImageName() const noexcept     { return actionImageName; }

    /** Every line of the selected release's description, wrapped at 500 pixels. */
    const juce::StringArray& getDescriptionLines() const noexcept { return descriptionLines; }

    /** The lines drawn: all when expanded, else at most two, the second shortened and followed
        by " ... " when more lines follow. */
    juce::StringArray getShownLines() const;

    /** The font a description line is drawn in: the secondary text, or the main text for a
        line that marks an experimental release, which stands out without looking like a link
        (blue is kept for what can be clicked). */
    static int getLineFont (const juce::String& line);

    bool isExpanded() const noexcept                    { return expanded; }
    const juce::String& getStatusText() const noexcept  { return statusText; }

    /** The folder line: the product file's folder, cut to 530 pixels with "..." appended. */
    juce::String getFolderText() const;

    /** How many jobs of this strip have ended. */
    int getJobsFinished() const noexcept                { return jobsFinished; }

    /** The action button's click: the update, downgrade or uninstall of the chosen version. */
    void pressAction();

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    /** Wraps text at its spaces into lines no wider than maxWidth in the font (a word wider than
        that stays whole on a line of its own); the first maxLines lines only, when it is above 0. */
    static juce::StringArray wrapLines (const juce::String& text, const juce::BitmapFont* font, int maxWidth,
                                        int maxLines = 0);

    static constexpr int maxWidth = 1016;
    static constexpr int descriptionWidth = 500;
    static constexpr int folderWidth = 530;
    static constexpr int moreButtonY = 64;
    static constexpr int downloadBarY = 61;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

protected:
    void jobStateChanged (JobState) override;
    void progressEventReceived (const ProgressEvent&) override;
    void jobFinished (JobType) override;

private:
    /** Asks before an uninstall; true when the user confirmed it. */
    bool confirmUninstall();

    void showChoice();
    void setActionImage (const juce::String& imageName, const juce::String& tooltip);
    void updateDescription();
    void relayoutView();
    int getTextX() const;
    int getVersionBoxHeight() const;
    int getDescriptionTop() const;
    int getLineStep() const;
    juce::BitmapFont* font (int index) const;

    Orvelant& orvelant;
    const int kind;
    InstalledEntry& entry;
    juce::String category;

    PictureButton thumbnail;
    HandImageButton actionButton;
    HandLabel nameLabel;
    UpdatesComboBox versionBox;
    OrvelantDownloadProgressBar downloadBar;
    ExpandButton moreButton { "More" };

    juce::String actionImageName, statusText;
    juce::StringArray descriptionLines;
    juce::String sizeText;
    bool expanded = false;
    int jobsFinished = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesProductStrip)
};

/** A product with a newer release: the action starts as "update.png". */
class UpdatesProductStripUpgrade  : public UpdatesProductStrip
{
public:
    UpdatesProductStripUpgrade (Orvelant& controller, InstalledEntry& entry)
        : UpdatesProductStrip (upgradeKind, controller, entry) {}
};

/** A product at its newest release: any other release is a downgrade. */
class UpdatesProductStripInstalled  : public UpdatesProductStrip
{
public:
    UpdatesProductStripInstalled (Orvelant& controller, InstalledEntry& entry)
        : UpdatesProductStrip (installedKind, controller, entry) {}
};

/** A product that can only be installed again from the purchased view (kind 1) or updated by hand
    (kind 0): its name and folder, nothing to click. */
class UpdatesProductStripLegacy  : public UpdatesProductStrip
{
public:
    UpdatesProductStripLegacy (int legacyKind, Orvelant& controller, InstalledEntry& entry)
        : UpdatesProductStrip (legacyKind == reinstallKind ? reinstallKind : manualKind, controller, entry) {}
};
