#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    Gathers the syncs of many checked writes into one.

    While a group is active on the thread that made it (groups nest), CheckedFile still writes,
    checks and renames each file, but leaves the file's and its folder's sync to the group.
    sync() then makes everything the group placed durable at once: a few files are synced one
    by one with their folders (a file-system sync would also write whatever else is waiting);
    more than that with one syncfs per file system, which for the thousands of small files of a
    sample library costs a fraction of a sync per file.

    Whatever must reach the disk before the group's files (a journal line naming them, a
    backup of what they replace) is synced before they are written, and nothing that relies on
    them (a history naming the new files) is written before sync() has succeeded. A group that
    ends without sync() syncs in its destructor and ignores the result.
*/
class SyncGroup
{
public:
    SyncGroup();
    ~SyncGroup();

    /** The group active on the calling thread, or nullptr. */
    static SyncGroup* current() noexcept;

    /** Notes a file that was placed (or removed) in a folder; its file system is synced later. */
    void add (const juce::File& file);

    /** Syncs every file system the group's files are on. Empty on success, otherwise the
        system's text (errno is left set to it). The group is empty afterwards either way. */
    juce::String sync();

    /** Number of files noted since the last sync. */
    int size() const noexcept       { return pendingFiles; }

    /** Up to this many files are synced one by one. */
    static constexpr int fewFiles = 16;

private:
    std::map<dev_t, int> folders;   // one open folder per file system
    juce::Array<juce::File> files;  // while there are few
    int pendingFiles = 0;
    SyncGroup* const previous;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncGroup)
};
