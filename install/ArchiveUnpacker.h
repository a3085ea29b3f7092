#pragma once

#include <juce_core/juce_core.h>

class ZipEntryWriter;

/**
    Extracts entries of one downloaded zip archive into a work folder, overwriting what is
    there. Entries that would leave the work folder, absolute entry names and link entries are
    refused before anything is written, and nothing is written through a link. Every file is
    checked as it is written (CRC-32, size, a clean end of its compressed data, every write): a
    damaged entry is an error, and its half-written file is removed. The owner's execute permission
    that the archive recorded for an entry is kept, so unpacked programs can run.

    Paths are in Windows form or host form.
*/
class ArchiveUnpacker
{
public:
    explicit ArchiveUnpacker (const juce::String& archivePath);
    ~ArchiveUnpacker();

    /** True when the archive could be opened and holds at least one entry. */
    bool isValid() const noexcept           { return zip != nullptr && zip->getNumEntries() > 0; }

    /** Extracts the entry whose name equals the text exactly; an error text, or empty. */
    juce::String extractEntry (const juce::String& entryName, const juce::String& workFolder);

    /** Extracts, in archive order, every entry whose name starts with the prefix ignoring case;
        on the first error returns its text and names the entry in failedEntry. */
    juce::String extractPrefix (const juce::String& prefix, const juce::String& workFolder,
                                juce::String& failedEntry);

    /** True when the error text says that the work folder refused the files (a full disk, no
        write permission) rather than that the archive is damaged: downloading it again would
        not help. */
    static bool isWriteFailure (const juce::String& error);

    /** Extracts every entry (benchmarks). */
    juce::String extractAll (const juce::String& workFolder);

private:
    juce::String extract (int index, const juce::File& target);
    juce::String writeEntry (int index, const juce::File& target);

    /** Why the entry may not be unpacked into the target folder, or empty. */
    juce::String checkEntry (int index, const juce::File& target) const;

    juce::File archiveFile;
    std::unique_ptr<juce::ZipFile> zip;
    std::unique_ptr<ZipEntryWriter> checked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveUnpacker)
};
