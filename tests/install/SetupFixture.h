#pragma once

#include <gtest/gtest.h>

#include "install/SetupMaker.h"
#include "server/Session.h"

/**
    A job's Session without a server, with its S4 repository and 64-bit plug-in folders in a
    fresh folder of drive c: for every test, a patches archive built from templates that the
    test may change, and the messages and log lines the session sent.

    The templates follow the maker's: per-format configurations (VST2 in XML with SCANBOOT and
    an empty DATAPATH, VST3 in XML without SCANBOOT and with a DATAPATH, AAX in JSON with an
    empty DATAPATH), a VST2 binary, a VST3 bundle with its binary in Contents/x64 and an AAX
    bundle, each binary carrying the byte patterns at known places, and "V. 2.4.9" as version.
*/
class SetupFixture  : public ::testing::Test
{
protected:
    void SetUp() override;

    /** The placeholders of the templates. */
    static juce::MemoryBlock bytes (const char* text, size_t size);
    static juce::MemoryBlock bytes (const juce::String& text);
    static const juce::MemoryBlock signature, reversedSignature, vst3Name, makerVendor;

    /** A binary of filler bytes with the patterns put at the returned offsets. */
    static juce::MemoryBlock makeBinary (const std::vector<juce::MemoryBlock>& patterns, juce::Array<size_t>& offsets);

    /** Whether the block holds the bytes at the offset. */
    static bool holdsAt (const juce::MemoryBlock& block, size_t offset, const juce::MemoryBlock& expected);
    static bool contains (const juce::MemoryBlock& block, const juce::MemoryBlock& expected);

    /** The templates by name inside the archive; tests change them before writeArchive. */
    std::map<juce::String, juce::MemoryBlock> templates;
    juce::Array<size_t> vst2Offsets, vst3Offsets;

    /** Writes the templates as repository + "Patches/orvelant.patches". */
    void writeArchive();

    /** Unpacks the templates into the patches folder (what makeSetups does first). */
    void unpackTemplates();

    static juce::File host (const juce::String& windowsPath);
    juce::MemoryBlock load (const juce::String& windowsPath) const;
    juce::String logText() const        { return logged.joinIntoString ("\n"); }

    juce::String root, repository, patchesFolder, vst2Folder, vst3Folder, aaxFolder;
    juce::StringArray messages, logged;

    SettingsBlock settings;
    std::unique_ptr<Session> session;

private:
    static void collect (void* context, const juce::String& line);
    static void onMessage (void* context, Session& session, const juce::String& text);
};
