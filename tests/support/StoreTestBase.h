#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "server/Session.h"
#include "settings/SettingsBlock.h"
#include "store/StoreServer.h"

/**
    The base of the tests that talk to the store: a store on loopback serving a catalogue the test
    describes, a settings block pointing at it, a Session, and the log lines the session wrote.
*/
class StoreTestBase  : public ::testing::Test
{
public:
    /** A list of texts, whatever mix of literals and Strings. */
    static juce::StringArray lines (std::initializer_list<juce::String> texts);

    /** A JSON object from name and value pairs. */
    static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members);

    /** A store user with a salted password digest, plus extra members. */
    static juce::var user (const juce::String& email, const juce::String& password,
                           std::initializer_list<std::pair<const char*, juce::var>> extra = {});

    /** A small real PNG picture. */
    static juce::MemoryBlock makePng (int width, int height, juce::Colour dot);

protected:
    /** Writes catalogue.json into catalogueFolder, starts the store on it and makes the Session,
        with the user name and password in the settings block. */
    void startStore (const juce::var& catalogue, const juce::String& userName, const juce::String& password);

    void TearDown() override;

    /** Logs the user in with the password; asserts success. */
    void logInWithPassword();

    /** The requests the store received since the last clear, as "METHOD path body". */
    juce::StringArray requestLines() const;

    /** The bodies of the requests whose path ends with the suffix. */
    juce::StringArray bodiesOf (const juce::String& pathSuffix) const;

    juce::String logText() const;
    juce::StringArray logLines() const;
    void clearLog();

    /** Runs the operation on a worker thread that is the Session's worker thread, as an install
        job runs; waits for it and returns its result. */
    juce::String runJob (std::function<juce::String()> operation);

    /** Writes bytes to a file below the catalogue folder; asserts success. */
    void writeCatalogueFile (const juce::String& relativePath, const juce::MemoryBlock& data);

    juce::File catalogueFolder, thumbnailsFolder;
    StoreServer store;
    SettingsBlock settings;
    std::unique_ptr<Session> session;

private:
    static void collect (void* context, const juce::String& line);

    mutable juce::CriticalSection logLock;
    juce::StringArray collected;
};
