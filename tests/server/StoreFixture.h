#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "store/StoreServer.h"
#include "server/Session.h"
#include "settings/SettingsBlock.h"

/**
    A store on loopback with a small catalogue of its own (two users, three providers, a few
    pictures and one archive), a settings block pointing at it, a Session and the log lines the
    session wrote.
*/
class StoreFixture  : public ::testing::Test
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
    void clearLog();

    /** Logs the user in with the password; asserts success. */
    void logIn();

    static constexpr const char* userName = "user@example.com";
    static const juce::String password;     // holds a quote, a slash and a backslash
    static constexpr const char* vendorLabel = "Brenholt Test Vendor";

    juce::File catalogueFolder, thumbnailsFolder;
    juce::MemoryBlock archiveData, pictureData;
    StoreServer store;
    SettingsBlock settings;
    std::unique_ptr<Session> session;

private:
    static void collect (void* context, const juce::String& line);

    mutable juce::CriticalSection logLock;
    juce::StringArray logLines;
};
