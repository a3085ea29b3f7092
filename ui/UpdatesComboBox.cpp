/*
 * Fills the box from copies of the release ids and entry texts, which setReleases() keeps so that
 * rebuild() can add the entries again without the releases. showPopup() rebuilds before it opens.
 * The fills send no notification, so listeners don't take them for a choice.
 */
#include "UpdatesComboBox.h"
#include "install/HistoryFile.h"
#include "server/AvailableUpdates.h"

UpdatesComboBox::UpdatesComboBox()
{
}

void UpdatesComboBox::setReleases (const juce::OwnedArray<UpdateRelease>& releases, const juce::String& history)
{
    releaseIds.clear();
    entryTexts.clear();
    historyPath = history;

    for (auto* release : releases)
    {
        releaseIds.add (release->releaseId);
        entryTexts.add (makeEntryText (release->releaseId, release->releaseDate));
    }

    clear (juce::dontSendNotification);
    rebuild();
    // The first release is selected even when it is the installed one and thus disabled.
    setSelectedId (1, juce::dontSendNotification);
}

void UpdatesComboBox::rebuild()
{
    auto selected = getSelectedId();
    clear (juce::dontSendNotification);

    if (releaseIds.isEmpty())
    {
        addItem ("ERROR - no data", 1);
    }
    else
    {
        // The installed release is compared whole: two releases may share their first characters
        // ("4.0.2" and "4.0.3"), and only the installed one is no choice.
        auto installed = HistoryFile::readReleaseId (historyPath);

        addItem ("Uninstall", uninstallId);
        addSeparator();

        for (int i = 0; i < releaseIds.size(); ++i)
            addItem (entryTexts[i], i + 1);

        for (int i = 0; i < releaseIds.size(); ++i)
            if (installed.isNotEmpty() && releaseIds[i].equalsIgnoreCase (installed))
                setItemEnabled (i + 1, false);
    }

    // After setReleases() has cleared the box the id is 0 and there is nothing to restore.
    if (selected != 0)
        setSelectedId (selected, juce::dontSendNotification);
}

void UpdatesComboBox::showPopup()
{
    rebuild();
    juce::ComboBox::showPopup();
}

// Id 3 gives index 2. The error entry has id 1, but with no releases the size is 0, so it fails
// the range test and gives -1.
int UpdatesComboBox::getSelectedReleaseIndex() const
{
    auto id = getSelectedId();
    return id >= 1 && id <= releaseIds.size() ? id - 1 : -1;
}

juce::String UpdatesComboBox::getSelectedReleaseId() const
{
    auto index = getSelectedReleaseIndex();
    return index >= 0 ? releaseIds[index] : juce::String();
}

juce::String UpdatesComboBox::makeEntryText (const juce::String& releaseId, const juce::String& releaseDate)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    auto month = releaseDate.substring (4, 6).getIntValue();

    // "20190305" gives month 3 and "05 Mar 2019"; "20191305" has month 13, so the date is appended
    // unchanged. The range test also keeps the index into months within 0 to 11.
    if (releaseDate.length() != 8 || ! releaseDate.containsOnly ("0123456789") || month < 1 || month > 12)
        return releaseDate.isEmpty() ? releaseId : releaseId + " - " + releaseDate;

    return releaseId + " - " + releaseDate.substring (6, 8) + " " + months[month - 1] + " " + releaseDate.substring (0, 4);
}
