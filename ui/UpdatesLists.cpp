/*
 * Sorts each installed entry into exactly one list by a chain of tests: not owned goes to
 * manualList, no history file or no release id in it to reinstallList, a newer release to
 * availableUpdates, and the rest to a date bucket. classify() drives this and calls addToBucket()
 * with the history file's time for the last group. A bucket's key holds its period as text and
 * serves both to sort the buckets and, with days, to make the heading. The entries are plain
 * pointers into the products passed in, so those must outlive the lists.
 */
#include "UpdatesLists.h"
#include "install/HistoryFile.h"
#include "platform/FolderIndex.h"
#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "server/InstalledProduct.h"
#include "server/ReleaseVersion.h"

#include <string>
#include <unordered_set>

void UpdatesLists::clear()
{
    availableUpdates.clear();
    reinstallList.clear();
    manualList.clear();
    buckets.clear();
}

juce::StringArray UpdatesLists::getMasterIds (const juce::OwnedArray<CatalogueEntry>& purchased)
{
    juce::StringArray ids;

    for (auto* record : purchased)
        ids.add (record->releaseMasterId);

    return ids;
}

void UpdatesLists::classify (const juce::OwnedArray<InstalledProduct>& products,
                             const juce::StringArray& purchasedMasterIds, juce::Time now)
{
    clear();
    HistoryFile::ReadSnapshot histories;

    // Every product without a history looks for it in the same few folders: each is listed once.
    FolderIndex folders;

    // The owned master ids, looked up once per entry: a set rather than a walk of the list.
    std::unordered_set<std::string> owned;
    owned.reserve ((size_t) purchasedMasterIds.size());

    for (auto& id : purchasedMasterIds)
        owned.insert (id.toLowerCase().toStdString());

    for (auto* product : products)
    {
        for (auto* entry : product->entries)
        {
            // The descriptor is named after the release master id of the product it belongs to.
            auto masterId = juce::File::createFileWithoutCheckingPath (entry->path.replaceCharacter ('\\', '/'))
                                .getFileNameWithoutExtension();

            // Ownership is tested first, so an entry that was not purchased never has its history
            // read. For "C:\a\Piano.xml" the id looked up is "piano", as both sides are in lower
            // case.
            if (owned.count (masterId.toLowerCase().toStdString()) == 0)
            {
                manualList.add ({ entry, {} });
                continue;
            }

            auto historyPath = entry->getHistoryPath();

            if (! WinePaths::toHost (historyPath).existsAsFile())
            {
                reinstallList.add ({ entry, {} });
                continue;
            }

            auto installed = HistoryFile::readReleaseId (historyPath);

            if (installed.isEmpty())
            {
                reinstallList.add ({ entry, {} });
                continue;
            }

            if (ReleaseVersion::isNewer (entry->releaseId, installed))
            {
                availableUpdates.add ({ entry, {} });
                continue;
            }

            addToBucket (entry, getHistoryFileTime (historyPath), now);
        }
    }
}

// The key gets coarser with age. With now at 12 March 2026, 10 March gives days 2 and "20260310",
// 20 January gives "202601  " and 5 November 2025 gives "2025    ". The year test comes last
// because it must win over the month test: a date in January 2025 passes both.
void UpdatesLists::addToBucket (InstalledEntry* entry, juce::Time t, juce::Time now)
{
    const auto days = now.getMonth() == t.getMonth() ? now.getDayOfMonth() - t.getDayOfMonth() : -1;

    juce::String format ("%Y%m%d");

    if (now.getMonth() > t.getMonth())
        format = "%Y%m  ";

    if (now.getYear() > t.getYear())
        format = "%Y    ";

    const auto key = t.formatted (format);

    Bucket* bucket = nullptr;
    int insertAt = buckets.size();

    // The keys are kept in descending order, and a blank sorts below a digit. With "20260310" and
    // "2025    " present, the new key "202601  " passes the first, is greater than the second and
    // goes in at index 1. A key smaller than all others keeps the initial insertAt and goes to the
    // end.
    for (int i = 0; i < buckets.size(); ++i)
    {
        auto order = buckets[i]->key.compare (key);

        if (order == 0)
        {
            bucket = buckets[i];
            break;
        }

        if (order < 0)
        {
            insertAt = i;
            break;
        }
    }

    if (bucket == nullptr)
    {
        bucket = buckets.insert (insertAt, new Bucket());
        // Entries that share a day key have the same days; for month and year keys makeHeading()
        // ignores the value.
        bucket->days = days;
        bucket->key = key;
        bucket->installTime = t;
    }

    // newest first; an entry written at the same moment goes after the ones already there
    int position = 0;

    while (position < bucket->entries.size() && bucket->entries.getReference (position).installTime >= t)
        ++position;

    bucket->entries.insert (position, { entry, t });
}

juce::Time UpdatesLists::getHistoryFileTime (const juce::String& historyPath)
{
    auto file = WinePaths::toHost (historyPath);
    auto modified = file.getLastModificationTime();

    return modified.toMilliseconds() != 0 ? modified : file.getCreationTime();
}

//==============================================================================
juce::String UpdatesLists::monthName (int month)
{
    static const char* const names[] = { "January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December" };

    // isPositiveAndNotGreaterThan() accepts 0, so the second test is what prevents an index of -1.
    return juce::isPositiveAndNotGreaterThan (month, 12) && month > 0 ? juce::String (names[month - 1])
                                                                       : juce::String ("Unknown");
}

juce::String UpdatesLists::makeHeading (const juce::String& key, int days)
{
    auto year = key.substring (0, 4);
    auto monthText = key.substring (4, 6);
    auto dayText = key.substring (6, 8);

    // a month "07" and a day "05" are numbers; anything else names no month
    auto month = monthText.containsOnly ("0123456789") && monthText.isNotEmpty() ? monthText.getIntValue() : 0;

    // A year key has both parts blank, so it must be caught before the test for a blank day alone.
    if (dayText.trim().isEmpty() && monthText.trim().isEmpty())
        return "Updates Installed in " + year;

    if (dayText.trim().isEmpty())
        return "Updates Installed in " + monthName (month) + " " + year;

    // getIntValue() drops a leading zero: "20260305" with days 9 reads "on 5 March 2026".
    if (days > 7)
        return "Updates Installed on " + juce::String (dayText.getIntValue()) + " " + monthName (month) + " " + year;

    switch (days)
    {
        case 0:  return "Updates Installed Today";
        case 1:  return "Updates Installed Yesterday";
        case 7:  return "Updates Installed One Week Ago";
        default: return "Updates Installed " + juce::String (days) + " Days Ago";
    }
}

juce::String UpdatesLists::Bucket::getHeading() const
{
    return makeHeading (key, days);
}
