#pragma once

#include "ScanMask.h"

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

/**
    Walks one host folder (and, when asked, its subfolders) and reports the files whose names
    match a ScanMask, one folder at a time.

    Each folder is read once with readdir; the listing of a folder that holds matches is handed
    to the visitor, so that it can look for sibling files without touching the disk again.
    Hidden entries are included, like JUCE's directory iterator does; a symbolic link to a folder
    is followed once (a link that leads back into the walk is not followed again).
*/
class FolderWalker
{
public:
    /** The entries of one folder, with the matching files among them. */
    class Listing
    {
    public:
        /** The folder relative to the walk's root: "" for the root, else "a/b" (host separators). */
        const std::string& getRelativePath() const noexcept     { return relativePath; }

        /** The names of the matching files (not folders), in directory order. */
        const std::vector<std::string>& getMatches() const noexcept   { return matches; }

        /** True when the folder holds an entry (file or folder) of this name, ignoring case. */
        bool contains (const juce::String& name) const;

    private:
        friend class FolderWalker;

        std::string relativePath;
        std::vector<std::string> names, matches;
        mutable std::unordered_set<std::string> lowerNames;
        mutable bool lowerNamesBuilt = false;
    };

    using Visitor = std::function<void (const Listing&)>;

    /** @param abortFlag  when not null and set, the walk stops before the next folder */
    FolderWalker (const ScanMask& mask, bool recursive, const std::atomic<bool>* abortFlag = nullptr);

    /** Walks the folder; returns the number of matching files found. A folder that does not
        exist or cannot be read gives nothing. */
    int walk (const juce::File& hostFolder, const Visitor& visitor);

private:
    void walkFolder (const std::string& hostPath, const std::string& relativePath, const Visitor& visitor);

    const ScanMask& mask;
    const bool recursive;
    const std::atomic<bool>* abortFlag;
    int found = 0;
    std::set<std::pair<unsigned long, unsigned long>> linkedFolders;   // device and inode of followed links
    Listing listing;

    JUCE_DECLARE_NON_COPYABLE (FolderWalker)
};
