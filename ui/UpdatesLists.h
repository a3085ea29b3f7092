#pragma once

#include <juce_core/juce_core.h>

struct InstalledEntry;
struct InstalledProduct;
struct CatalogueEntry;

/**
    The installed products of the last updates check, sorted for the updates view: entries with a
    newer release, entries that are up to date grouped by the day, month or year their history
    file was last written, entries to install again, and entries that can only be updated by hand.

    The lists point into the Session's installed products; they are valid until the next
    user-state exchange, and are emptied and filled again by every classify().
*/
class UpdatesLists
{
public:
    UpdatesLists() = default;

    /** One classified entry; installTime is set for the entries of the date buckets. */
    struct Entry
    {
        InstalledEntry* entry = nullptr;
        juce::Time installTime;
    };

    /** The up-to-date entries whose history files were written on one day, in one month or in
        one year. The key is eight characters: "YYYYMMDD", "YYYYMM  " or "YYYY    ". */
    struct Bucket
    {
        int days = 0;
        juce::String key;
        juce::Time installTime;         /**< the install time of the entry that made the bucket */
        juce::Array<Entry> entries;     /**< newest first */

        /** "Updates Installed Today", "... 3 Days Ago", "... on 12 March 2026", "... in March 2026",
            "... in 2025". */
        juce::String getHeading() const;
    };

    /** Empties the lists and sorts every entry of the products into them, in order.
        @param purchasedMasterIds  the releaseMasterId of every purchased item
        @param now                 the local time the date buckets are measured from
    */
    void classify (const juce::OwnedArray<InstalledProduct>& products,
                   const juce::StringArray& purchasedMasterIds,
                   juce::Time now = juce::Time::getCurrentTime());

    /** The releaseMasterId of every record of a purchased list. */
    static juce::StringArray getMasterIds (const juce::OwnedArray<CatalogueEntry>& purchased);

    void clear();

    juce::Array<Entry> availableUpdates, reinstallList, manualList;
    juce::OwnedArray<Bucket> buckets;     /**< descending key order */

    //==============================================================================
    /** The bucket heading for a key and the days value. */
    static juce::String makeHeading (const juce::String& key, int days);

    /** The full English month name of 1 to 12, "Unknown" otherwise. */
    static juce::String monthName (int month);

    /** The time a history file was last written (its creation time when the modification time
        is unknown); the path is in Windows form. */
    static juce::Time getHistoryFileTime (const juce::String& historyPath);

private:
    void addToBucket (InstalledEntry* entry, juce::Time installTime, juce::Time now);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesLists)
};
