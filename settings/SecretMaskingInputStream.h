#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

/**
    Reads a file and hands its bytes on with every occurrence of the given secrets replaced by
    "********". Used for whatever the support data file packs, so that no password, token or hash
    leaves the computer, whatever file it slipped into.

    A secret is found in whatever way it was written down: as it is, or with any of its characters
    escaped as JSON writes them ("\/", "\"", "\u0041"), as XML writes them ("&amp;", "&#65;",
    "&#x41;") or as URLs do ("%41", "+" for a blank), in any mix.

    Named fields are masked whatever they hold: the text of an XML element of that name
    ("<PASSWORD>...</PASSWORD>") and the value of a JSON member of that name ("PASSWORD": "..."),
    names compared ignoring case. That covers a value no secret describes, such as a password
    the settings file still holds from before it was changed.

    The file is opened at the first read, so that many of these can wait in a zip builder without
    holding a file handle each. Works in chunks: memory use does not grow with the file's size.
*/
class SecretMaskingInputStream  : public juce::InputStream
{
public:
    /** Empty secrets and field names are ignored. */
    SecretMaskingInputStream (const juce::File& source, const juce::StringArray& secrets,
                              const juce::StringArray& maskedFields = {});

    /** The same over bytes held in memory. */
    SecretMaskingInputStream (const juce::MemoryBlock& source, const juce::StringArray& secrets,
                              const juce::StringArray& maskedFields = {});

    /** The same over any stream, which may hand its bytes over in pieces of any size. */
    SecretMaskingInputStream (std::unique_ptr<juce::InputStream> source, const juce::StringArray& secrets,
                              const juce::StringArray& maskedFields = {});

    ~SecretMaskingInputStream() override;

    /** The bytes of the whole text, masked (small texts and tests). */
    static juce::MemoryBlock mask (const juce::MemoryBlock& data, const juce::StringArray& secrets,
                                   const juce::StringArray& maskedFields = {});

    static constexpr const char* replacement = "********";

    juce::int64 getTotalLength() override           { return -1; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64) override         { return false; }

private:
    /** Where the reading stands inside a masked field's value. */
    enum class Field
    {
        none,
        jsonAfterName, jsonAfterColon, jsonString, jsonEscape, jsonBare,
        xmlTag, xmlText, xmlTextAfterLess
    };

    bool openSource();
    void fill();
    size_t matchSecret (size_t at) const;
    size_t matchFieldStart (size_t at);
    bool stepField (char c);
    void maskXmlValue();

    juce::File file;
    std::unique_ptr<juce::InputStream> source;
    bool sourceFailed = false, sourceEnded = false;
    std::vector<std::u32string> secrets;
    std::vector<std::string> fields;
    size_t reserve = 0;
    bool startsMatch[256] = {};
    Field field = Field::none;
    char previousByte = 0;
    bool valueMasked = false;
    std::string trailingBlanks;
    std::string pending, output;
    mutable std::vector<size_t> matchPositions, nextPositions;   // (kept to spare allocations)
    size_t outputStart = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecretMaskingInputStream)
};
