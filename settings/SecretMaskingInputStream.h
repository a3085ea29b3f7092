#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/**
    Reads a file and hands its bytes on with every occurrence of the given secrets replaced by
    "********". Used for whatever the support data file packs, so that no password, token or hash
    leaves the computer, whatever file it slipped into.

    The file is opened at the first read, so that many of these can wait in a zip builder without
    holding a file handle each. Works in chunks: memory use does not grow with the file's size.
*/
class SecretMaskingInputStream  : public juce::InputStream
{
public:
    /** Empty secrets are ignored. */
    SecretMaskingInputStream (const juce::File& source, const juce::StringArray& secrets);

    /** The same over bytes held in memory. */
    SecretMaskingInputStream (const juce::MemoryBlock& source, const juce::StringArray& secrets);

    ~SecretMaskingInputStream() override;

    /** The bytes of the whole text, masked (small texts and tests). */
    static juce::MemoryBlock mask (const juce::MemoryBlock& data, const juce::StringArray& secrets);

    static constexpr const char* replacement = "********";

    juce::int64 getTotalLength() override           { return -1; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64) override         { return false; }

private:
    bool openSource();
    void fill();

    juce::File file;
    std::unique_ptr<juce::InputStream> source;
    bool sourceFailed = false, sourceEnded = false;
    std::vector<std::string> secrets;
    size_t longestSecret = 0;
    bool startsSecret[256] = {};
    std::string pending, output;
    size_t outputStart = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecretMaskingInputStream)
};
