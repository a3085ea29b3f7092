#pragma once

#include <string>
#include <unordered_set>

#include <juce_core/juce_core.h>

#include <vector>

struct zip;
class ZipEntryWriter;

/**
    Extracts entries of one downloaded zip archive (zip64 included: entries above 4 GiB, more
    than 65,535 entries) into a work folder, overwriting what is there. The archive is read
    with libzip.

    Before anything is written, every chosen entry is checked: entries that would leave the work
    folder, absolute entry names and link entries are refused, as are encrypted entries and
    compression methods that can't be unpacked; the sum of their sizes must fit in the free
    space of the work folder and of the folders they are later copied to. An archive that names
    one file twice (also in another letter case: one file on Windows) is damaged.

    Every file is checked as it is written (CRC-32, size, a clean end of its compressed data,
    every write), and nothing is written through a link. When an extraction fails, the files it
    wrote are removed again. The owner's execute permission that the archive recorded for an
    entry is kept, so unpacked programs can run.

    Paths are in Windows form or host form.
*/
class ArchiveUnpacker
{
public:
    explicit ArchiveUnpacker (const juce::String& archivePath);
    ~ArchiveUnpacker();

    /** What made the last extraction fail. */
    enum class Failure
    {
        none,
        damaged,        ///< the archive is damaged: downloading it again may help
        unsupported,    ///< an encrypted entry or an unknown method: a new download would be the same
        writeFailed,    ///< the work folder refused the files (no permission, a full disk)
        noSpace         ///< the files would not fit, found before anything was written
    };

    /** True when the archive could be opened, holds at least one entry and no name twice. */
    bool isValid() const noexcept           { return archive != nullptr && ! entries.empty() && openError.isEmpty(); }

    /** Why the archive can't be used, or empty. */
    juce::String getOpenError() const;

    /** Folders (Windows form) the unpacked files are copied to afterwards: their free space is
        checked with the work folder's before the first write. */
    void setDestinationFolders (const juce::StringArray& folders)   { destinations = folders; }

    /** Extracts the entry whose name equals the text exactly; an error text, or empty. */
    juce::String extractEntry (const juce::String& entryName, const juce::String& workFolder);

    /** Extracts, in archive order, every entry whose name starts with the prefix ignoring case;
        on the first error returns its text and names the entry in failedEntry. */
    juce::String extractPrefix (const juce::String& prefix, const juce::String& workFolder,
                                juce::String& failedEntry);

    /** Extracts every entry. */
    juce::String extractAll (const juce::String& workFolder);

    /** What made the last extraction fail (none after a success). */
    Failure getLastFailure() const noexcept  { return lastFailure; }

    /** The number of entries in the archive's central directory. */
    int getNumEntries() const noexcept       { return (int) entries.size(); }

    /** A byte count for messages: "5.2 GB", "830.0 MB", "12.0 KB". */
    static juce::String describeSize (juce::uint64 bytes);

private:
    struct Entry
    {
        juce::String name;
        juce::uint64 size = 0;
        juce::uint32 mode = 0;
        juce::Time time;
        bool link = false, folder = false;
        int method = 0;
        bool encrypted = false;
    };

    void readDirectory();
    juce::String extractChosen (const std::vector<int>& chosen, const juce::File& target, juce::String& failedEntry);

    /** Why the entry may not be unpacked into the target folder, or empty; sets the failure. */
    juce::String checkEntry (int index, const juce::File& target);
    juce::String checkSpace (const std::vector<int>& chosen, const juce::File& target) const;
    juce::String prepareFolder (const juce::File& target, const juce::File& folder, juce::Array<juce::File>& made);
    juce::String writeEntry (int index, const juce::File& target, juce::Array<juce::File>& made);

    juce::String fail (Failure kind, const juce::String& error);

    juce::File archiveFile;
    zip* archive = nullptr;
    std::vector<Entry> entries;
    juce::String openError;
    juce::StringArray destinations;
    Failure lastFailure = Failure::none;
    std::unique_ptr<ZipEntryWriter> writer;

    // The folders this extraction has made or found to be real folders (no links) below its
    // target: the files of one folder check their way there once, not once each.
    std::unordered_set<std::string> checkedFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveUnpacker)
};
