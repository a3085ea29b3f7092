#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "store/StoreServer.h"
#include "server/Session.h"
#include "settings/SettingsBlock.h"

/**
    A store on loopback with a small catalogue written for these tests, a settings block pointing
    at it, a logged-in Session and the log lines the session wrote.

    The catalogue (in catalogue order): "Beta" (thumbnail id with a backslash), "alpha" and
    "ALPHA" (equal names), "Synth" (releases 9, 10, 1.2, 1.9 and 1.10 of 12345, gallery picture, related to Beta),
    two items whose ids differ only in letter case ("Mixed-Key" and "MIXED-KEY"), and an unlisted
    item "Hidden". The chart has a section of three entries and an empty one.
*/
class CatalogueFixture  : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The requests the store received since the last clear, as "METHOD path body". */
    juce::StringArray requestLines() const;

    /** The bodies of the requests whose path ends with the suffix. */
    juce::StringArray bodiesOf (const juce::String& pathSuffix) const;

    /** A list of texts, whatever mix of literals and Strings. */
    static juce::StringArray lines (std::initializer_list<juce::String> texts)
    {
        juce::StringArray result;

        for (auto& t : texts)
            result.add (t);

        return result;
    }

    juce::String logText() const;
    juce::StringArray logLines() const;
    void clearLog();

    /** Logs the user in with the password and clears the store's request log. */
    void logIn();

    /** {"token":"<the current token>" */
    juce::String tokenStart() const   { return "{\"token\":\"" + settings.token + "\""; }

    /** A descriptor path in the prefix's plug-in folder: c:\Program Files\VstPlugins\<name>. */
    static juce::String descriptorPath (const juce::String& fileName);

    /** Writes a text file at a Windows-form path in the prefix. */
    static void writeWindowsFile (const juce::String& windowsPath, const juce::String& text);

    static constexpr const char* userName = "user@example.com";
    static constexpr const char* password = "secret \"pw\"";

    juce::File catalogueFolder, thumbnailsFolder;
    juce::MemoryBlock pictureData;
    StoreServer store;
    SettingsBlock settings;
    std::unique_ptr<Session> session;

private:
    static void collect (void* context, const juce::String& line);

    mutable juce::CriticalSection logLock;
    juce::StringArray collected;
};
