// The version choice of an updates strip.

#include "platform/WinePaths.h"
#include "server/AvailableUpdates.h"
#include "support/TestEnvironment.h"
#include "ui/UpdatesComboBox.h"

#include <gtest/gtest.h>

using juce::String;

namespace
{
    // A plain copy of what a test needs from a menu item, so the result stays usable after the box
    // rebuilds its menu.
    struct Entry { String text; int id; bool enabled; };

    /** What the popup offers, separators left out. */
    std::vector<Entry> offered (UpdatesComboBox& box)
    {
        std::vector<Entry> items;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            if (! it.getItem().isSeparator)
                items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled });

        return items;
    }

    // The array owns the release and deletes it. Releases are appended in the order of the calls,
    // not sorted, so the tests add them newest first.
    void addRelease (juce::OwnedArray<UpdateRelease>& releases, const String& id, const String& date)
    {
        auto* r = new UpdateRelease();
        r->releaseId = id;
        r->releaseDate = date;
        releases.add (r);
    }

    // Writes the smallest history that names an installed release and returns its path in Windows
    // form, as setReleases() takes it. Each call uses a new temp folder request.
    String writeHistory (const String& releaseId)
    {
        auto file = TestEnvironment::makeTempFolder ("combo").getChildFile ("PRODUCT.orv");
        file.replaceWithText ("{\"detail\":{\"items\":[{\"releaseId\":\"" + releaseId + "\"}]}}");
        return WinePaths::toWindows (file);
    }
}

TEST (UpdatesComboBox, EntryTexts)
{
    struct Case { const char* id; const char* date; const char* text; };

    // The month is checked before reformatting, and text that isn't a date is shown as it came.
    // The day keeps its leading zero here, and an empty date also drops the " - ".
    const Case cases[] =
    {
        { "1.4.2", "20190305", "1.4.2 - 05 Mar 2019" },
        { "1.10",  "20261231", "1.10 - 31 Dec 2026" },
        { "2.0",   "20191305", "2.0 - 20191305" },      // no month 13: shown as it came
        { "2.0",   "2019-3-5", "2.0 - 2019-3-5" },
        { "2.0",   "",         "2.0" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdatesComboBox::makeEntryText (c.id, c.date), c.text) << c.date;
}

TEST (UpdatesComboBox, TheInstalledReleaseIsDisabledWhenThePopupOpens)
{
    juce::OwnedArray<UpdateRelease> releases;
    addRelease (releases, "4.0.3", "20260102");
    addRelease (releases, "4.0.2", "20251120");
    addRelease (releases, "3.9", "20250101");

    auto history = writeHistory ("4.0.2");
    UpdatesComboBox box;
    box.setReleases (releases, history);
    // Id 1 belongs to the first release, although "Uninstall" stands above it in the popup with an
    // id of its own.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getSelectedReleaseId(), "4.0.3");

    auto items = offered (box);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Uninstall");
    EXPECT_EQ (items[0].id, UpdatesComboBox::uninstallId);
    EXPECT_EQ (items[1].text, "4.0.3 - 02 Jan 2026");
    // "4.0.3" and "4.0.2" both begin with "4.0.", so only a comparison of the whole id disables
    // the right one.
    EXPECT_TRUE (items[1].enabled) << "shares its first four characters with the installed release";
    EXPECT_FALSE (items[2].enabled);
    EXPECT_TRUE (items[3].enabled);

    // after a job the history names another release: the next opening shows that one disabled,
    // and the choice the user made stays
    box.setSelectedId (UpdatesComboBox::uninstallId, juce::dontSendNotification);
    WinePaths::toHost (history).replaceWithText ("{\"detail\":{\"items\":[{\"releaseId\":\"3.9\"}]}}");
    // The box was given the path only once, in setReleases(). rebuild() has to read the file
    // again, so 4.0.2 becomes available and 3.9 is disabled.
    box.rebuild();
    items = offered (box);
    EXPECT_TRUE (items[2].enabled);
    EXPECT_FALSE (items[3].enabled);
    EXPECT_TRUE (box.isUninstallSelected());
    // "Uninstall" is no release, so the id is empty; callers tell the two apart with
    // isUninstallSelected().
    EXPECT_EQ (box.getSelectedReleaseId(), "");
}

TEST (UpdatesComboBox, NoReleasesOffersOnlyTheErrorEntry)
{
    juce::OwnedArray<UpdateRelease> none;
    UpdatesComboBox box;
    // The history names an installed release, yet "Uninstall" isn't offered when the list is
    // empty.
    box.setReleases (none, writeHistory ("1.0"));

    auto items = offered (box);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "ERROR - no data");
    // The error entry has the same id as a first release would, so the selected id alone doesn't
    // prove that there is something to install; the empty release id does.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getSelectedReleaseId(), "") << "nothing to update to";
    EXPECT_FALSE (box.isUninstallSelected());
}
