#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/**
    The file name patterns of a scan ("*.S2S"; several patterns separated by ";" or ","), matched
    the way Windows matches file names: "*" and "?" as wildcards, letter case ignored.

    Names come straight from the directory listing as UTF-8 bytes; plain ASCII names and patterns
    are matched on the bytes without building strings, anything else through juce::String.
*/
class ScanMask
{
public:
    explicit ScanMask (const juce::String& mask);

    /** True when there is no pattern at all: nothing matches. */
    bool isEmpty() const noexcept                       { return patterns.isEmpty(); }

    /** True when the name matches one of the patterns. */
    bool matches (const char* utf8Name, size_t length) const;
    bool matches (const juce::String& name) const;

    const juce::StringArray& getPatterns() const noexcept   { return patterns; }

private:
    static bool matchAscii (const char* pattern, size_t patternLength, const char* name, size_t nameLength) noexcept;

    juce::StringArray patterns;
    std::vector<std::string> asciiPatterns;     // lower-cased copies of the ASCII patterns
    juce::StringArray otherPatterns;            // patterns holding other characters

    JUCE_LEAK_DETECTOR (ScanMask)
};
