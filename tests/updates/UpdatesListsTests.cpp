// Sorting the installed products of an updates check into the lists of the updates view.

#include "platform/WinePaths.h"
#include "server/InstalledProduct.h"
#include "support/TestEnvironment.h"
#include "ui/UpdatesLists.h"

#include <gtest/gtest.h>

using juce::String;
using juce::StringArray;
using juce::Time;

namespace juce
{
    // readable failures
    inline void PrintTo (const StringArray& a, std::ostream* os)   { *os << "[" << a.joinIntoString (", ") << "]"; }
}

namespace
{
    /** Installed products in a folder of the prefix: descriptors, history files with a release id
        and the time the test gives them. */
    struct Installed
    {
        // This member is declared before the products because add() places every descriptor and
        // history file in it, and each Installed object asks for a folder of its own.
        juce::File folder = TestEnvironment::makeTempFolder ("installed");
        juce::OwnedArray<InstalledProduct> products;

        /** An entry for the master id offering the release; a history file when installed is set. */
        InstalledEntry& add (const String& masterId, const String& available,
                             const juce::var& installed = {}, Time written = {})
        {
            auto* product = new InstalledProduct();
            product->key = masterId;
            // The OwnedArray takes over the raw pointer here and deletes the product when the
            // Installed object goes out of scope, so no test frees anything.
            products.add (product);

            auto* entry = new InstalledEntry();
            entry->path = WinePaths::toWindows (folder.getChildFile (masterId + ".S2S"));
            entry->name = masterId;
            entry->releaseId = available;
            entry->releaseMasterId = masterId;
            product->insertSorted (entry);
            WinePaths::toHost (entry->path).replaceWithText ("<MASTER/>");

            // A void var and an empty string mean different things. NOHISTORY passes nothing and
            // gets no file, while EMPTYHISTORY passes "" and gets a history file holding just
            // "{}", which has no release id to read.
            if (! installed.isVoid())
            {
                auto history = WinePaths::toHost (entry->getHistoryPath());
                // The JSON is put together as plain text without escaping, so a release id given
                // to add() must not contain quotes or backslashes.
                history.replaceWithText (installed.toString().isEmpty() ? String ("{}")
                    : "{\"itemId\":\"X\",\"detail\":{\"items\":[{\"releaseId\":\"" + installed.toString() + "\"}]}}");

                // A default Time stands for "not given", and the file then keeps the real time of
                // writing instead of the fixed now(). The time has to be set after the text is
                // written, since writing would renew it.
                if (written != Time())
                    history.setLastModificationTime (written);
            }

            return *entry;
        }

        // The names come out in list order, so comparing them checks the sorting as well as the
        // membership.
        static StringArray names (const juce::Array<UpdatesLists::Entry>& list)
        {
            StringArray result;

            for (auto& e : list)
                result.add (e.entry->name);

            return result;
        }
    };

    /** 15 June 2026, 14:00 local time. */
    Time now()    { return Time (2026, 5, 15, 14, 0); }
}

TEST (UpdatesLists, EachEntryLandsInOneList)
{
    Installed installed;
    installed.add ("OLDER", "2.1", "2.0", now());
    installed.add ("NINE", "10", "9", now());               // text order would say "10" < "9"
    installed.add ("MINOR", "1.10", "1.9", now());
    installed.add ("CURRENT", "1.10", "1.10", now());
    installed.add ("DOWNGRADED", "1.9", "1.10", now());     // the offer is older than what is installed
    installed.add ("NOHISTORY", "1.0");
    installed.add ("EMPTYHISTORY", "1.0", "", now());        // a history without a release id
    installed.add ("UNOWNED", "3.0", "1.0", now());

    UpdatesLists lists;
    // "older" is in lower case on purpose: the product is OLDER, and it must still count as owned.
    // UNOWNED is the one product left out of this list.
    lists.classify (installed.products, { "older", "NINE", "MINOR", "CURRENT", "DOWNGRADED", "NOHISTORY", "EMPTYHISTORY" }, now());

    EXPECT_EQ (Installed::names (lists.availableUpdates), StringArray ({ "OLDER", "NINE", "MINOR" }));
    EXPECT_EQ (Installed::names (lists.reinstallList), StringArray ({ "NOHISTORY", "EMPTYHISTORY" }));
    EXPECT_EQ (Installed::names (lists.manualList), StringArray ({ "UNOWNED" }));
    // This check is fatal because the next lines index the first bucket.
    ASSERT_EQ (lists.buckets.size(), 1);
    EXPECT_EQ (lists.buckets[0]->getHeading(), "Updates Installed Today");
    EXPECT_EQ (Installed::names (lists.buckets[0]->entries), StringArray ({ "CURRENT", "DOWNGRADED" })) << "same time: result order";

    // a new classification starts from empty lists
    lists.classify (installed.products, {}, now());
    EXPECT_TRUE (lists.availableUpdates.isEmpty());
    EXPECT_TRUE (lists.buckets.isEmpty());
    // With nothing owned, all eight products become manual: the 3 updates, 2 re-installs, 1 manual
    // entry and 2 bucket entries from the first call.
    EXPECT_EQ (lists.manualList.size(), 8);
}

TEST (UpdatesLists, HistoryFileTimesGiveTheBucketsAndTheirOrder)
{
    struct Case { const char* name; Time written; const char* key; const char* heading; };

    // Months count from 0 in juce::Time, so 5 is June, 1 is February and 11 is December. Days are
    // calendar days: FUTURE lies 43 hours after now(), which truncation would make 1 day, but the
    // heading says -2. Keys are eight characters long, padded with spaces where only a month or a
    // year counts.
    const Case cases[] =
    {
        { "TODAY",      Time (2026, 5, 15,  9, 0), "20260615", "Updates Installed Today" },
        { "YESTERDAY",  Time (2026, 5, 14,  9, 0), "20260614", "Updates Installed Yesterday" },
        { "THREE",      Time (2026, 5, 12,  9, 0), "20260612", "Updates Installed 3 Days Ago" },
        { "WEEK",       Time (2026, 5,  8,  9, 0), "20260608", "Updates Installed One Week Ago" },
        { "TWELVE",     Time (2026, 5,  3,  9, 0), "20260603", "Updates Installed on 3 June 2026" },
        { "FUTURE",     Time (2026, 5, 17,  9, 0), "20260617", "Updates Installed -2 Days Ago" },
        { "FEBRUARY",   Time (2026, 1, 20,  9, 0), "202602  ", "Updates Installed in February 2026" },
        { "LASTYEAR",   Time (2025, 11, 31, 9, 0), "2025    ", "Updates Installed in 2025" },
    };

    Installed installed;
    StringArray owned;

    for (auto& c : cases)
    {
        // The offer equals the installed release, so none of these products is an update and every
        // one must end up in a bucket.
        installed.add (c.name, "1.0", "1.0", c.written);
        owned.add (c.name);
    }

    UpdatesLists lists;
    lists.classify (installed.products, owned, now());
    ASSERT_EQ (lists.buckets.size(), (int) std::size (cases));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UpdatesLists::Bucket* found = nullptr;

        // Each case has a key of its own, so a bucket holds one entry and the first entry's name
        // identifies it.
        for (auto* b : lists.buckets)
            if (b->entries.getFirst().entry->name == c.name)
                found = b;

        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->key, c.key);
        EXPECT_EQ (found->getHeading(), c.heading);
    }

    // descending text order of the keys: the future day first, the year last
    StringArray keys;

    for (auto* b : lists.buckets)
        keys.add (b->key);

    EXPECT_EQ (keys, StringArray ({ "20260617", "20260615", "20260614", "20260612", "20260608", "20260603",
                                     "202602  ", "2025    " }));
}

// The times are added as 8:00, 12:00 and 6:00, so neither the order of adding nor its reverse
// gives the expected result. 2 and 28 March lie outside the current month and share one month
// bucket despite being different days.
TEST (UpdatesLists, OneDayIsOneBucketNewestFirst)
{
    Installed installed;
    installed.add ("MORNING", "1.0", "1.0", Time (2026, 5, 15, 8, 0));
    installed.add ("NOON", "1.0", "1.0", Time (2026, 5, 15, 12, 0));
    installed.add ("EARLY", "1.0", "1.0", Time (2026, 5, 15, 6, 0));
    installed.add ("MARCH", "1.0", "1.0", Time (2026, 2, 2, 6, 0));
    installed.add ("MARCHLATER", "1.0", "1.0", Time (2026, 2, 28, 6, 0));

    UpdatesLists lists;
    lists.classify (installed.products, { "MORNING", "NOON", "EARLY", "MARCH", "MARCHLATER" }, now());

    ASSERT_EQ (lists.buckets.size(), 2);
    EXPECT_EQ (Installed::names (lists.buckets[0]->entries), StringArray ({ "NOON", "MORNING", "EARLY" }));
    EXPECT_EQ (Installed::names (lists.buckets[1]->entries), StringArray ({ "MARCHLATER", "MARCH" }));
    EXPECT_EQ (lists.buckets[1]->getHeading(), "Updates Installed in March 2026");
    // The entry carries the modification time of its history file, which is the value the sorting
    // goes by.
    EXPECT_EQ (lists.buckets[1]->entries[0].installTime, Time (2026, 2, 28, 6, 0));
}

TEST (UpdatesLists, HeadingsOfUnusualKeys)
{
    struct Case { const char* key; int days; const char* heading; };

    // The form of the key is looked at before the day count: "1999" with 0 days gives the year,
    // not "Today". For a full date the count decides, so 20261109 reads as a date at 30 days, as a
    // week at 7 and as a negative count at -1. A month of 13 or "xx" becomes "Unknown".
    const Case cases[] =
    {
        { "202613  ", -1, "Updates Installed in Unknown 2026" },
        { "2026xx  ", -1, "Updates Installed in Unknown 2026" },
        { "20261109", 30, "Updates Installed on 9 November 2026" },
        { "20261109",  7, "Updates Installed One Week Ago" },
        { "20261109", -1, "Updates Installed -1 Days Ago" },
        { "1999    ",  0, "Updates Installed in 1999" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdatesLists::makeHeading (c.key, c.days), c.heading) << c.key << " " << c.days;
}
