#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

/**
    Case-folded listings of host folders, kept while a piece of work looks up many paths in the
    same folders: placing the thousands of files of a sample library resolves every one of them
    case-insensitively, and listing the folder again for each would cost the square of its size.

    An index is active on the thread that made it, for as long as it exists (they nest), and
    WinePaths uses it for every component that does not exist with the exact case asked for.
    Each folder is listed once, on its first look-up. A name that is looked up and not found is
    remembered with the spelling it was asked for, since that is the spelling the caller creates:
    a later look-up in another case then finds the same entry, as it would on Windows.

    An index sees only what its own thread creates through the paths it resolved; keep it to a
    stretch of work in which nothing else writes to the folders (not across an external
    installer).
*/
class FolderIndex
{
public:
    FolderIndex();
    ~FolderIndex();

    /** The index active on the calling thread, or nullptr. */
    static FolderIndex* current() noexcept;

    /** The entry of a folder that a name stands for, ignoring case: the name itself when an
        entry is spelt so, otherwise the first entry in name order that equals it but for case,
        otherwise the name as first asked for, which is then remembered. exists tells whether
        that entry is on disk; only a name not yet seen on disk costs a look at the disk. */
    juce::File find (const juce::File& folder, const juce::String& name, bool& exists);

private:
    struct Entry
    {
        juce::String name;
        bool onDisk = false;
    };

    struct Listing
    {
        std::unordered_map<std::string, Entry> byFoldedName;
        std::unordered_set<std::string> exactNames;
    };

    Listing& listingOf (const juce::File& folder);
    static std::string folded (const juce::String& name);

    std::unordered_map<std::string, Listing> folders;
    FolderIndex* const previous;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderIndex)
};
