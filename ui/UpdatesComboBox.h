#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct UpdateRelease;

/**
    The version choice of an updates strip: "Uninstall" (id 1001), a separator, then the releases
    of the product, newest first, the release at index i having id i + 1. Its popup is rebuilt
    each time it opens, keeping the selected id, so that the release recorded in the product's
    history file at that moment is the one shown disabled.

    A product without releases offers the single entry "ERROR - no data" (id 1).
*/
class UpdatesComboBox  : public juce::ComboBox
{
public:
    UpdatesComboBox();

    /** Fills the box and selects id 1 without notification.
        @param historyPath  the product's history file (Windows form), read at every opening
    */
    void setReleases (const juce::OwnedArray<UpdateRelease>& releases, const juce::String& historyPath);

    /** Adds the entries again, with the installed release disabled, keeping the selected id. */
    void rebuild();

    /** The release id of the selected entry; empty for "Uninstall" and "ERROR - no data". */
    juce::String getSelectedReleaseId() const;

    /** The index in the releases of the selected entry, -1 when it is not a release. */
    int getSelectedReleaseIndex() const;

    bool isUninstallSelected() const        { return getSelectedId() == uninstallId; }

    /** "1.4.2 - 05 Mar 2019": the release id, " - ", the release date's two-digit day, the English
        month abbreviation and the year; a date that is not YYYYMMDD is shown as it is. */
    static juce::String makeEntryText (const juce::String& releaseId, const juce::String& releaseDate);

    static constexpr int uninstallId = 1001;

    void showPopup() override;

private:
    juce::StringArray releaseIds, entryTexts;
    juce::String historyPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesComboBox)
};
