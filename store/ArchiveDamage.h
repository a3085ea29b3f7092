#pragma once

#include <juce_core/juce_core.h>

/**
    Damages one entry of a zip archive the way a faulty disk or line would, keeping the
    archive's directory readable: the archive still opens and lists its entries, and only
    unpacking the damaged entry can tell.

    The entry damaged is the first one (in the central directory's order) that the kind of
    damage applies to.
*/
class ArchiveDamage
{
public:
    enum class Kind
    {
        flipStoredByte,      /**< one byte in the middle of a stored (uncompressed) entry's data flipped */
        flipDeflatedByte,    /**< one byte in the middle of a deflated entry's data flipped */
        cutDeflateStream     /**< a deflated entry's data cut to half its length, the directory
                                  telling the shorter length */
    };

    /** Applies the damage to a copy of the archive; returns false (and leaves result empty) when
        the archive can't be read or holds no entry the damage applies to. */
    static bool apply (const juce::MemoryBlock& archive, Kind kind, juce::MemoryBlock& result);
};
