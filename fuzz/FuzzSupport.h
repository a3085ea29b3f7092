#pragma once

#include <juce_core/juce_core.h>

/** What the fuzzing targets share: a private scratch folder and input as text. */
namespace FuzzSupport
{
    /** A folder of this process's own below the system's temporary folder, made on first use;
        HOME and WINEPREFIX point into it so that nothing outside it is touched. */
    const juce::File& scratchFolder();

    /** The input as a JUCE string, read as UTF-8 the way a file of it would be read. */
    juce::String toText (const uint8_t* data, size_t size);

    /** Writes the input to a file in the scratch folder and returns it. */
    juce::File writeFile (const juce::String& name, const uint8_t* data, size_t size);
}
