#pragma once

#include "support/StoreTestBase.h"

/**
    A store on loopback with a small catalogue written for these tests, a settings block pointing
    at it, a logged-in Session and the log lines the session wrote.

    The catalogue (in catalogue order): "Beta" (thumbnail id with a backslash), "alpha" and
    "ALPHA" (equal names), "Synth" (releases 9, 10, 1.2, 1.9 and 1.10 of 12345, gallery picture, related to Beta),
    two items whose ids differ only in letter case ("Mixed-Key" and "MIXED-KEY"), and an unlisted
    item "Hidden". The chart has a section of three entries and an empty one.
*/
class CatalogueFixture  : public StoreTestBase
{
protected:
    void SetUp() override;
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

    juce::MemoryBlock pictureData;
};
