/*
 * Resolves names in folders regardless of case, from listings held in memory. Each constructor
 * makes its index the thread's active one and remembers the one before it. find() takes a folder's
 * listing, tries the exact spelling, then the folded one, and records a name that isn't on disk
 * yet, so that Data.bin asked for first also answers data.BIN later.
 */
#include "FolderIndex.h"

#include <cstring>
#include <dirent.h>

namespace
{
    thread_local FolderIndex* activeIndex = nullptr;
}

FolderIndex::FolderIndex() : previous (activeIndex)
{
    activeIndex = this;
}

FolderIndex::~FolderIndex()
{
    // Indexes have to end in the reverse order of their making, on the same thread.
    jassert (activeIndex == this);
    activeIndex = previous;
}

FolderIndex* FolderIndex::current() noexcept
{
    return activeIndex;
}

std::string FolderIndex::folded (const juce::String& name)
{
    return name.toLowerCase().toStdString();
}

FolderIndex::Listing& FolderIndex::listingOf (const juce::File& folder)
{
    auto key = folder.getFullPathName().toStdString();

    if (auto found = folders.find (key); found != folders.end())
        return found->second;

    // Entered before the folder is opened: one that can't be opened keeps an empty listing and
    // isn't tried again.
    auto& listing = folders[key];

    if (auto* dir = ::opendir (key.c_str()))
    {
        while (auto* entry = ::readdir (dir))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            auto name = juce::String::fromUTF8 (entry->d_name);
            listing.exactNames.insert (entry->d_name);

            // Several spellings of one name: the first in name order, whatever the folder's order.
            auto& kept = listing.byFoldedName[folded (name)];

            // With Readme and README on disk, README is kept, as capitals sort first.
            if (kept.name.isEmpty() || name < kept.name)
                kept = { name, true };
        }

        ::closedir (dir);
    }

    return listing;
}

juce::File FolderIndex::find (const juce::File& folder, const juce::String& name, bool& exists)
{
    auto& listing = listingOf (folder);
    const auto base = folder.getFullPathName().trimCharactersAtEnd ("/") + "/";

    if (listing.exactNames.count (name.toStdString()) != 0)
    {
        exists = true;
        return juce::File (base + name);
    }

    auto& entry = listing.byFoldedName[folded (name)];

    if (entry.name.isEmpty())
        entry.name = name;

    juce::File file (base + entry.name);

    // Only this thread writes here: once on disk, an entry stays.
    if (! entry.onDisk && file.exists())
    {
        entry.onDisk = true;
        listing.exactNames.insert (entry.name.toStdString());
    }

    exists = entry.onDisk;
    return file;
}
