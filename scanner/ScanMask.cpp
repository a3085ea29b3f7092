#include "ScanMask.h"

namespace
{
    bool isAscii (const char* text, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
            if ((unsigned char) text[i] >= 0x80)
                return false;

        return true;
    }

    inline char lowerAscii (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? (char) (c + ('a' - 'A')) : c;
    }
}

ScanMask::ScanMask (const juce::String& mask)
{
    // The same splitting as JUCE's directory iterator: ";" or ",", quotes group, blanks trimmed;
    // the quotes themselves are dropped, as no file name can hold them.
    patterns.addTokens (mask, ";,", "\"'");
    patterns.trim();

    for (auto& pattern : patterns)
        pattern = pattern.unquoted().trim();

    patterns.removeEmptyStrings();

    for (auto& pattern : patterns)
    {
        auto utf8 = pattern.toStdString();

        if (isAscii (utf8.data(), utf8.size()))
        {
            for (auto& c : utf8)
                c = lowerAscii (c);

            asciiPatterns.push_back (std::move (utf8));
        }
        else
        {
            otherPatterns.add (pattern);
        }
    }
}

bool ScanMask::matches (const char* utf8Name, size_t length) const
{
    if (isAscii (utf8Name, length))
    {
        for (auto& pattern : asciiPatterns)
            if (matchAscii (pattern.data(), pattern.size(), utf8Name, length))
                return true;

        // A pattern with other characters can still match an ASCII name through its wildcards.
        if (otherPatterns.isEmpty())
            return false;
    }

    return matches (juce::String::fromUTF8 (utf8Name, (int) length));
}

bool ScanMask::matches (const juce::String& name) const
{
    for (auto& pattern : patterns)
        if (name.matchesWildcard (pattern, true))
            return true;

    return false;
}

bool ScanMask::matchAscii (const char* pattern, size_t patternLength, const char* name, size_t nameLength) noexcept
{
    // Iterative wildcard match with one backtracking point: the last "*" seen.
    size_t p = 0, n = 0;
    size_t starPattern = std::string::npos, starName = 0;

    while (n < nameLength)
    {
        if (p < patternLength && (pattern[p] == '?' || pattern[p] == lowerAscii (name[n])))
        {
            ++p;
            ++n;
        }
        else if (p < patternLength && pattern[p] == '*')
        {
            starPattern = p++;
            starName = n;
        }
        else if (starPattern != std::string::npos)
        {
            p = starPattern + 1;
            n = ++starName;
        }
        else
        {
            return false;
        }
    }

    while (p < patternLength && pattern[p] == '*')
        ++p;

    return p == patternLength;
}
