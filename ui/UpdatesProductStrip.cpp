/*
 * Shows one installed entry with its name, folder and picture and, where hasActions() allows, a
 * version choice, a description and one action button. The choice in versionBox decides what that
 * button shows and does: showChoice() sets its image, tooltip and enabled state, and pressAction()
 * starts the matching job or stops the running one. Job events arrive in jobStateChanged() and
 * progressEventReceived(), which change statusText and the download bar. Height, layout and
 * painting all build on getShownLines() and the same line steps, so getPreferredHeight(),
 * resized() and paint() must be changed together.
 */
#include "UpdatesProductStrip.h"
#include "PictureDecoder.h"
#include "app/Orvelant.h"
#include "app/OrvelantMessageEx.h"
#include "install/HistoryFile.h"
#include "install/JobThread.h"
#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"

namespace
{
    const char* const updateTooltip    = "Product will be updated to selected version.";
    const char* const downgradeTooltip = "Product will be downgraded to selected version.";
    const char* const uninstallTooltip = "Product will be uninstalled.";

    constexpr int noThumbnailWidth = 216;
    constexpr int textGap = 30;
    constexpr int moreButtonWidth = 44, moreButtonHeight = 16;
    constexpr int minimumBoxWidth = 170;

    // The index made last and not yet destroyed, or null; findCategory() uses it in place of
    // walking the lists.
    UpdatesProductStrip::CategoryIndex* currentIndex = nullptr;

    /** The category of the purchased record that the installed product is. */
    juce::String findCategory (Session& session, const InstalledEntry& entry)
    {
        if (entry.owner == nullptr)
            return {};

        if (currentIndex != nullptr && currentIndex->indexes (session))
            return currentIndex->find (entry.owner->key);

        // The lists are walked in the same order as in CategoryIndex, so both ways find the same
        // record when an id is in both.
        for (auto* list : { &session.getAllItemsList(), &session.getPurchasedViewList() })
            for (auto* record : *list)
                if (record->itemId.equalsIgnoreCase (entry.owner->key))
                    return record->catShortDesc;

        return {};
    }
}

// emplace() keeps the first record of an id, so the all-items list wins over the purchased one.
// The new index takes over from the previous one and the destructor puts that back, so indexes
// must be destroyed in the reverse order of their making, as scoped locals are.
UpdatesProductStrip::CategoryIndex::CategoryIndex (Session& s) : session (s), previous (currentIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* list : { &session.getAllItemsList(), &session.getPurchasedViewList() })
        for (auto* record : *list)
            categories.emplace (record->itemId.toLowerCase().toStdString(), record->catShortDesc);

    currentIndex = this;
}

UpdatesProductStrip::CategoryIndex::~CategoryIndex()
{
    currentIndex = previous;
}

juce::String UpdatesProductStrip::CategoryIndex::find (const juce::String& itemId) const
{
    auto found = categories.find (itemId.toLowerCase().toStdString());
    return found != categories.end() ? found->second : juce::String();
}

// The text of nameLabel is built from category, so category must be declared before nameLabel in
// the class: members are initialised in the order of their declaration.
UpdatesProductStrip::UpdatesProductStrip (int k, Orvelant& c, InstalledEntry& e)
    : OrvelantStrip (&c),
      JobStarter (c, JobThread::updatesStrip),
      orvelant (c),
      kind (k),
      entry (e),
      category (findCategory (c.getSession(), e)),
      nameLabel (category.isNotEmpty() ? e.name + " (" + category + ")" : e.name, c.getLoadedFont (Orvelant::textFont)),
      downloadBar (c.getLoadedFont (Orvelant::textFont))
{
    stripKind = static_cast<StripKind> (kind);

    if (showPicture (thumbnail, entry.thumbId))
        addAndMakeVisible (thumbnail);

    nameLabel.sizeToText();
    nameLabel.setSize (nameLabel.getWidth(), getInkHeight (font (Orvelant::textFont)));   // descenders too
    addAndMakeVisible (nameLabel);

    if (hasActions())
    {
        versionBox.setReleases (entry.availableUpdates.releases, getHistoryPath());
        versionBox.addListener (this);
        addAndMakeVisible (versionBox);

        actionButton.addListener (this);
        addAndMakeVisible (actionButton);

        moreButton.addListener (this);
        // These two start hidden: updateDescription() shows the button and progressEventReceived()
        // the bar.
        addChildComponent (moreButton);
        addChildComponent (downloadBar);

        showChoice();
    }
}

UpdatesProductStrip::~UpdatesProductStrip()
{
    versionBox.removeListener (this);
    actionButton.removeListener (this);
    moreButton.removeListener (this);
}

juce::String UpdatesProductStrip::getHistoryPath() const
{
    return entry.getHistoryPath();
}

juce::BitmapFont* UpdatesProductStrip::font (int index) const
{
    return orvelant.getLoadedFont (index);
}

//==============================================================================
void UpdatesProductStrip::setActionImage (const juce::String& imageName, const juce::String& tooltip)
{
    actionImageName = imageName;
    actionButton.setImage (orvelant.getSkinImage (imageName), Orvelant::normalOpacity,
                           Orvelant::overOpacity, Orvelant::downOpacity);
    actionButton.setTooltip (tooltip);
}

void UpdatesProductStrip::showChoice()
{
    // During a job the button means Stop and must stay so; jobStateChanged() calls this again once
    // the job has ended.
    if (! hasActions() || getJobState() == running)
        return;

    if (versionBox.isUninstallSelected())
    {
        setActionImage ("uninstall.png", uninstallTooltip);
        actionButton.setEnabled (true);
        return;
    }

    if (kind == upgradeKind)
        setActionImage ("update.png", updateTooltip);
    else
        setActionImage ("downgrade.png", downgradeTooltip);

    // The release already installed is no choice: nothing to do until another one is chosen.
    auto release = versionBox.getSelectedReleaseId();
    auto installed = HistoryFile::readReleaseId (getHistoryPath());
    actionButton.setEnabled (release.isNotEmpty() && ! release.equalsIgnoreCase (installed));

    updateDescription();
}

void UpdatesProductStrip::updateDescription()
{
    auto index = versionBox.getSelectedReleaseIndex();
    auto* release = index >= 0 ? entry.availableUpdates.releases[index] : nullptr;

    if (release == nullptr)
    {
        descriptionLines.clear();
        sizeText.clear();
    }
    else
    {
        // Folded, two lines show and a third tells that there is more: the rest is wrapped
        // when "More" opens it.
        descriptionLines = wrapLines (release->releaseLongDesc, font (Orvelant::lightFont), descriptionWidth,
                                      expanded ? 0 : 3);
        sizeText = juce::String::formatted ("%.0f MB", (double) release->releaseSize);
    }

    moreButton.setVisible (! expanded && descriptionLines.size() > 2);
}

// A word joins the line as long as the sum fits. With a width of 100, a space of 4, no kerning and
// words of 40, 50 and 30, the first two make 94 and share a line; the third would make 128 and
// starts the next. A word wider than width is not split and gets a line of its own. A maxLines of
// 0 means no limit.
juce::StringArray UpdatesProductStrip::wrapLines (const juce::String& text, const juce::BitmapFont* f, int width, int maxLines)
{
    juce::StringArray lines;
    juce::String line;
    int lineWidth = 0;
    auto words = juce::StringArray::fromTokens (text, " ", {});

    auto widthOf = [f] (const juce::String& s) { return getTextWidth (f, s); };

    // A bitmap font's widths add up: the line with " word" appended is as wide as the line, the
    // space and the word, with the kerning at both joins. The line is not measured again for
    // every word (the framework's fallback font is: its widths are rounded).
    const auto spaceWidth = f != nullptr ? widthOf (" ") : 0;
    juce::juce_wchar lastCharacter = 0;

    auto joinedWidth = [&] (const juce::String& word, int wordWidth)
    {
        if (f == nullptr)
            return widthOf (line + " " + word);

        return lineWidth + f->getKerning (lastCharacter, ' ') + spaceWidth + f->getKerning (' ', word[0]) + wordWidth;
    };

    for (auto& word : words)
    {
        if (word.isEmpty())
            continue;

        const auto wordWidth = widthOf (word);

        if (line.isEmpty())
        {
            line = word;
            lineWidth = wordWidth;
            lastCharacter = word.getLastCharacter();
            continue;
        }

        auto candidateWidth = joinedWidth (word, wordWidth);
        // Only now may this move on: joinedWidth() needs the last character of the line as it was,
        // for the kerning before the space.
        lastCharacter = word.getLastCharacter();

        if (candidateWidth > width)
        {
            lines.add (line);
            line = word;
            lineWidth = wordWidth;

            // At the limit the word just moved to the new line is dropped with the rest of the
            // text, so the result holds exactly maxLines lines.
            if (maxLines > 0 && lines.size() >= maxLines)
                return lines;
        }
        else
        {
            line << " " << word;
            lineWidth = candidateWidth;
        }
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

// A line that mentions "experimental", in upper or lower case, is drawn in textFont. paint() and
// resized() both ask here, so that the More button follows the text as drawn.
int UpdatesProductStrip::getLineFont (const juce::String& line)
{
    return line.containsIgnoreCase ("experimental") ? Orvelant::textFont : Orvelant::lightFont;
}

// Folded, the second line is cut to leave room for the dots and the More button on the same row.
// With a descriptionWidth of 400 and dots 16 wide, 400 - 44 - 16 leaves 340 for the text. The
// third line is not returned while folded: it only proves that there is more.
juce::StringArray UpdatesProductStrip::getShownLines() const
{
    if (expanded || descriptionLines.size() <= 2)
        return descriptionLines;

    auto* f = font (Orvelant::lightFont);
    auto ellipsis = juce::String (" ... ");
    auto room = descriptionWidth - moreButtonWidth - getTextWidth (f, ellipsis);
    auto second = f != nullptr ? f->fitPrefix (descriptionLines[1], room) : descriptionLines[1];

    return { descriptionLines[0], second + ellipsis };
}

juce::String UpdatesProductStrip::getFolderText() const
{
    auto folder = HistoryFile::folderOf (entry.path);
    auto* f = font (Orvelant::textFont);

    if (f == nullptr || getTextWidth (f, folder) <= folderWidth)
        return folder;

    return f->fitPrefix (folder, folderWidth) + "...";
}

//==============================================================================
int UpdatesProductStrip::getTextX() const
{
    return (thumbnail.getWidth() > 0 ? thumbnail.getWidth() : noThumbnailWidth) + textGap;
}

int UpdatesProductStrip::getLineStep() const
{
    return getFontSize (font (Orvelant::lightFont)) + 9;
}

int UpdatesProductStrip::getDescriptionTop() const
{
    // the second description line sits level with the "More" button
    return moreButtonY - getLineStep();
}

int UpdatesProductStrip::getPreferredWidth() const
{
    auto* f = font (Orvelant::textFont);
    auto folderText = getFolderText();
    auto textWidth = juce::jmax (nameLabel.getWidth(), getTextWidth (f, folderText));

    if (! hasActions())
        return juce::jmin (maxWidth, getTextX() + textWidth + textGap);

    // resized() uses the same formula. A button 160 wide gives 185; one of 140 gives 165, which is
    // raised to 170.
    auto boxWidth = juce::jmax (actionButton.getWidth() + 25, minimumBoxWidth);
    return juce::jmin (maxWidth, getTextX() + juce::jmax (textWidth, descriptionWidth) + textGap + boxWidth);
}

int UpdatesProductStrip::getPreferredHeight() const
{
    auto step = getLineStep();
    auto bottom = getDescriptionTop();

    if (hasActions())
    {
        // An empty description still counts as one line, as paint() also skips one. With a step of
        // 20, two lines of an upgrade add 40 + 20 + 20 = 80 to the top; the two jmax() calls below
        // then make room for the download bar and for the version box under the button.
        bottom += juce::jmax (1, getShownLines().size()) * step;   // the description
        bottom += kind == upgradeKind ? step : 0;                   // the size line
        bottom += step;                                             // the status line
        bottom = juce::jmax (bottom, downloadBarY + 15 + 4);
        bottom = juce::jmax (bottom, actionButton.getHeight() + 5 + getVersionBoxHeight() + 4);
    }

    return juce::jmax (bottom, thumbnail.getHeight());
}

int UpdatesProductStrip::getVersionBoxHeight() const
{
    return juce::jmax (actionButton.getHeight(), 20);
}

void UpdatesProductStrip::resized()
{
    thumbnail.setTopLeftPosition (0, 0);
    auto x = getTextX();
    nameLabel.setTopLeftPosition (x, 0);

    if (! hasActions())
        return;

    actionButton.setTopRightPosition (getWidth(), 0);
    auto boxWidth = juce::jmax (actionButton.getWidth() + 25, minimumBoxWidth);
    versionBox.setBounds (getWidth() - boxWidth, actionButton.getBottom() + 5, boxWidth, getVersionBoxHeight());

    downloadBar.setTopLeftPosition (x, downloadBarY);

    auto shown = getShownLines();

    // Only a cut second line ends in the dots that the button follows. In other cases the button
    // keeps its old bounds, hidden by updateDescription().
    if (shown.size() == 2 && descriptionLines.size() > 2 && ! expanded)
        moreButton.setBounds (x + getTextWidth (font (getLineFont (shown[1])), shown[1]), moreButtonY,
                              moreButtonWidth, moreButtonHeight);
}

void UpdatesProductStrip::paint (juce::Graphics& g)
{
    auto x = getTextX();

    auto draw = [this, &g] (int fontIndex, const juce::String& text, int tx, int ty)
    {
        drawText (g, font (fontIndex), text, tx, ty);
    };

    draw (Orvelant::textFont, getFolderText(), x, getFontSize (font (Orvelant::textFont)) + 8);

    if (! hasActions())
        return;

    auto step = getLineStep();
    auto y = getDescriptionTop();
    const bool jobRunning = getJobState() == running;

    // While a job runs its progress takes the place of the description's second line.
    auto shown = getShownLines();

    for (int i = 0; i < shown.size() && ! (jobRunning && i > 0); ++i)
    {
        draw (getLineFont (shown[i]), shown[i], x, y);
        y += step;
    }

    // The status text stands 10 to the right of the bar, and the return leaves out the size and
    // the lower status line.
    if (jobRunning)
    {
        draw (Orvelant::lightFont, statusText, x + downloadBar.getWidth() + 10, downloadBarY + 1);
        return;
    }

    if (shown.isEmpty())
        y += step;

    if (kind == upgradeKind && sizeText.isNotEmpty())
    {
        draw (Orvelant::lightFont, sizeText, x, y);
        y += step;
    }

    if (statusText.isNotEmpty())
        draw (Orvelant::lightFont, statusText, x, y);
}

//==============================================================================
void UpdatesProductStrip::relayoutView()
{
    repaint();

    // The strip's preferred size may have changed, so the view is laid out again, but only while
    // the updates view is the current one.
    if (orvelant.getCurrentView() == Orvelant::updatesView)
        orvelant.layOutView();
}

void UpdatesProductStrip::buttonClicked (juce::Button* button)
{
    if (button == &actionButton)
    {
        pressAction();
    }
    else if (button == &moreButton)
    {
        moreButton.setVisible (false);
        // Set before updateDescription(), which then wraps without a limit. Nothing here sets it
        // back, so releases chosen later are shown in full too.
        expanded = true;
        updateDescription();
        relayoutView();
    }
}

void UpdatesProductStrip::comboBoxChanged (juce::ComboBox*)
{
    showChoice();
    // Called directly because new text can move the More button while the strip keeps its size,
    // and setBounds() with an unchanged size does not call resized().
    resized();
    relayoutView();
}

void UpdatesProductStrip::pressAction()
{
    if (! hasActions())
        return;

    // Tested before the choice in the box: while a job runs a press can only stop it, whatever is
    // selected.
    if (getJobState() == running)
    {
        stop();
        return;
    }

    if (versionBox.isUninstallSelected())
    {
        orvelant.log ("<Uninstall> button clicked");

        if (! confirmUninstall())
        {
            orvelant.log ("Uninstall cancelled");
            return;
        }

        uninstallClicked (getHistoryPath());
        return;
    }

    auto release = versionBox.getSelectedReleaseId();

    if (release.isNotEmpty())
    {
        orvelant.log ("<Update> button clicked");
        updateClicked (release, getHistoryPath());
    }
}

bool UpdatesProductStrip::confirmUninstall()
{
    // Nothing of an uninstall can be undone: the user names the product once more (Return
    // confirms, Escape keeps it).
    const auto folder = WinePaths::toHost (HistoryFile::folderOf (getHistoryPath()));
    juce::StringArray lines { "Uninstall " + entry.name + "?", "",
                              "Its files are removed from " + folder.getFullPathName() };

    // Only an explicit OK passes; any other result keeps the product.
    return orvelant.showMessageBox (lines, OrvelantMessageEx::ok | OrvelantMessageEx::cancel) == OrvelantMessageEx::ok;
}

//==============================================================================
void UpdatesProductStrip::jobStateChanged (JobState newState)
{
    if (newState == running)
    {
        // With updateAllItem at 3 the text is "Update all - item 3"; at 0 it is emptied, which
        // clears what the job before left.
        statusText = orvelant.updateAllItem > 0 ? "Update all - item " + juce::String (orvelant.updateAllItem) : juce::String();
        versionBox.setEnabled (false);
        setActionImage ("stop.png", "Stop");
        actionButton.setEnabled (true);
    }
    else
    {
        versionBox.setEnabled (true);
        downloadBar.setVisible (false);
        // showChoice() does nothing while getJobState() still gives running, so the state must
        // have changed before this call. statusText is kept, so the last text stays readable below
        // the description.
        showChoice();
    }

    repaint();
}

void UpdatesProductStrip::jobFinished (JobType)
{
    ++jobsFinished;
}

void UpdatesProductStrip::progressEventReceived (const ProgressEvent& event)
{
    // Phases 1 and 2 show the bar with its percentage and text; 3 and 4 hide it but leave the last
    // text in place. Any other phase only repaints.
    if (event.phase == 1 || event.phase == 2)
    {
        downloadBar.setVisible (true);
        downloadBar.setPercent (event.getPercent());
        statusText = event.getProgressText() + " ";
    }
    else if (event.phase == 3 || event.phase == 4)
    {
        downloadBar.setVisible (false);
    }

    repaint();
}
