#pragma once

#include <gtest/gtest.h>

#include "scanner/Scanner.h"
#include "settings/SettingsBlock.h"
#include "support/TestEnvironment.h"

/** Collects the scanner's log lines; safe to fill from the scanner thread. */
struct LogRecorder
{
    static void callback (void* context, const juce::String& message);

    LogCallback getCallback()   { return { &LogRecorder::callback, this }; }

    juce::StringArray getLines() const;
    bool contains (const juce::String& line) const    { return getLines().contains (line); }
    bool containsPrefix (const juce::String& prefix) const;
    void clear();

    /** Called with every line before it is stored (on the logging thread). */
    std::function<void (const juce::String&)> onLine;

    juce::CriticalSection lock;
    juce::StringArray lines;
};

/**
    A scanner over a fresh folder per test, with a settings block whose cache lives in that
    folder and a random source that never forces a scan.
*/
class ScannerFixture   : public ::testing::Test
{
protected:
    void SetUp() override;

    /** Creates an empty file (and its folders) below the test folder; returns it. */
    juce::File makeFile (const juce::String& relativePath) const;

    /** Creates a folder below the test folder; returns its Windows path. */
    juce::String makeFolder (const juce::String& relativePath) const;

    /** The Windows form of a path below the test folder. */
    juce::String win (const juce::String& relativePath) const;

    juce::File cacheHostFile() const;

    /** Writes a cache file holding exactly this plain text and makes CHUNKDESCRIPTOR match it. */
    void writeCacheText (const juce::String& plainText);

    /** Like writeCacheText, for plain content that need not be text. */
    void writeCacheBytes (const juce::MemoryBlock& plain);

    /** The deciphered text of the cache file. */
    juce::String readCacheText() const;

    juce::File root;
    SettingsBlock settings;
    LogRecorder logs;
    std::unique_ptr<Scanner> scanner;
};
