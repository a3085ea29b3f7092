/*
 * Looks up and inserts installed products and their entries in lists kept sorted without regard to
 * case. Both insertSorted() versions find the place with the same binary search, while the lookups
 * walk the list.
 */
#include "InstalledProduct.h"

namespace
{
    /** The index after the last element that doesn't sort after text (ascending, ignoring case). */
    template <typename ElementType, typename KeyFunction>
    int upperBound (const juce::OwnedArray<ElementType>& list, const juce::String& text, KeyFunction keyOf)
    {
        // The list must already be sorted. For "b" in A, B, c the search compares B (equal, low
        // becomes 2), then c (high becomes 2) and returns 2.
        int low = 0, high = list.size();

        while (low < high)
        {
            auto middle = (low + high) / 2;

            if (text.compareIgnoreCase (keyOf (*list.getUnchecked (middle))) < 0)
                high = middle;
            else
                low = middle + 1;
        }

        return low;
    }
}

juce::String InstalledEntry::getHistoryPath() const
{
    auto lastSeparator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    // A dot in a folder name doesn't count: dir.x/file becomes dir.x/file.orv, while dir/file.txt
    // becomes dir/file.orv.
    auto dot = path.lastIndexOfChar ('.');

    if (dot > lastSeparator)
        return path.substring (0, dot) + ".orv";

    return path + ".orv";
}

//==============================================================================
InstalledEntry* InstalledProduct::findEntry (const juce::String& entryPath, const juce::String& masterId) const
{
    // A linear walk, since the order follows the name and not the path.
    for (auto* entry : entries)
        if (entry->path.equalsIgnoreCase (entryPath) && entry->releaseMasterId.equalsIgnoreCase (masterId))
            return entry;

    return nullptr;
}

int InstalledProduct::insertSorted (InstalledEntry* entry)
{
    auto index = upperBound (entries, entry->name, [] (const InstalledEntry& e) { return e.name; });
    // From here the array owns the entry; changing its name later would break the order that the
    // search needs.
    entries.insert (index, entry);
    entry->owner = this;
    return index;
}

InstalledProduct* InstalledProduct::find (const juce::OwnedArray<InstalledProduct>& products, const juce::String& key)
{
    for (auto* product : products)
        if (product->key.equalsIgnoreCase (key))
            return product;

    return nullptr;
}

int InstalledProduct::insertSorted (juce::OwnedArray<InstalledProduct>& products, InstalledProduct* product)
{
    auto index = upperBound (products, product->key, [] (const InstalledProduct& p) { return p.key; });
    products.insert (index, product);
    return index;
}
