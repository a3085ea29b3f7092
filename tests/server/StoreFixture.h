#pragma once

#include "support/StoreTestBase.h"

/**
    A store on loopback with a small catalogue of its own (two users, three providers, a few
    pictures and one archive), a settings block pointing at it, a Session and the log lines the
    session wrote.
*/
class StoreFixture  : public StoreTestBase
{
protected:
    void SetUp() override;

    /** Logs the user in with the password; asserts success. */
    void logIn()   { logInWithPassword(); }

    static constexpr const char* userName = "user@example.com";
    static const juce::String password;     // holds a quote, a slash and a backslash
    static constexpr const char* vendorLabel = "Brenholt Test Vendor";

    juce::MemoryBlock archiveData, pictureData;
};
