#pragma once

#include <juce_core/juce_core.h>

/**
    The one way a file the user would miss is put in place.

    The bytes go to a temporary sibling of the target; every write is checked, the file is
    flushed and synced, its size and CRC-32 are compared with what was meant to be written, and
    only then is it renamed over the target and the folder synced. On any failure the target is
    left as it was, the temporary file is removed and the system's text for the failure is
    returned (errno is left set to it). An empty result means success.

    The paths are host paths. A link at the target is replaced, never followed; a link as the
    source of a copy is refused.

    Inside a SyncGroup the file and folder syncs are left to the group, which does them for
    all its files at once.

    The temporary sibling has a fixed name (see temporaryFor), so the next write of the same
    target removes what a killed process left behind.
*/
class CheckedFile
{
public:
    /** Copies a file over the target, with the source's permission bits. A temporary file
        other than temporaryFor (target) may be named; it must be the target's sibling. */
    static juce::String copy (const juce::File& source, const juce::File& target,
                              const juce::File& temporary = {});

    /** Writes a block of bytes as the whole new content of the target. */
    static juce::String write (const juce::File& target, const void* data, size_t numBytes,
                               const juce::File& temporary = {});

    /** Writes a text as UTF-8, without a byte-order mark. */
    static juce::String writeText (const juce::File& target, const juce::String& text,
                                   const juce::File& temporary = {});

    /** Puts a file that is already complete (a finished download) in place of the target: sync,
        rename in one step, sync the folder. The file must be the target's sibling. */
    static juce::String commit (const juce::File& complete, const juce::File& target);

    /** The temporary sibling a write of this target uses: the name + ".orv.temp" (a history
        file's name + ".temp"). */
    static juce::File temporaryFor (const juce::File& target);

    /** true for a name that temporaryFor gives. */
    static bool isTemporaryName (const juce::String& fileName);

    /** Syncs a folder's entries to disk; false when it can't be opened or synced. */
    static bool syncFolder (const juce::File& folder);

    /** Switches the syncs off or on again. For benchmarks, which compare the cost of the syncs;
        nothing in the program switches them off. */
    static void setSyncing (bool on);

    /** false while the syncs are switched off. */
    static bool isSyncing() noexcept;

private:
    CheckedFile() = delete;
};
