#pragma once

#include <juce_core/juce_core.h>

/**
    Zip archives written by the archivers a Debian machine has (Info-ZIP zip, Python's zipfile,
    7-Zip), made at run time from folders the tests fill, and unzip as the reference reader.
*/
namespace ArchiveTools
{
    /** Runs a command line with /bin/sh; its exit code, and its output in output if given. */
    int run (const juce::String& commandLine, juce::String* output = nullptr);

    /** A shell-quoted path. */
    juce::String quoted (const juce::File& file);

    /** A Python script that writes an archive of a folder's files with zipfile:
            python3 <script> <method>[-zip64][-streamed] <archive or -> <folder>
        method is deflate, stored, bzip2 or lzma; zip64 forces zip64 records on every entry;
        streamed writes to standard output (use "-" and a pipe), so every entry gets a data
        descriptor. The method "duplicate" writes the folder's first file twice, "casefold" once
        more in upper case, and "many" writes <folder> (a number) small stored entries. */
    juce::File getPythonWriter();

    /** The file names below a folder (relative, '/'-separated, sorted). */
    juce::StringArray listFiles (const juce::File& folder);
}
