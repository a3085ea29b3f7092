/*
 * Sets a session up from the settings block and supplies the logging, address and token-body
 * helpers that requests build on. The server address and thumbnails folder are copied at
 * construction, while the token is read from the shared block whenever a body is started, so a
 * renewed token shows in the next body.
 */
#include "Session.h"
#include "JsonText.h"
#include "install/JobJournal.h"
#include "platform/SystemInfo.h"

Session::Session (SettingsBlock* settingsToUse, LogCallback callback)
    : settings (settingsToUse), logCallback (callback)
{
    jassert (settings != nullptr);

    computerIdentification = juce::String::formatted ("%u", (unsigned int) SystemInfo::getVolumeNumberOfDriveC());
    operatingSystemUserName = juce::SystemStats::getLogonName();

    if (settings != nullptr)
    {
        serverAddress = settings->url;
        thumbnailsFolder = settings->thumbnailsFolder;
    }
}

Session::~Session()
{
    // Ends the transfers while the session's members still exist.
    transfers.stop();
}

void Session::setServerAddress (const juce::String& address)
{
    serverAddress = address;
}

void Session::log (const juce::String& message) const
{
    logCallback (message);
}

void Session::logMasked (const juce::String& prefix, const juce::String& text) const
{
    // Masking a long answer costs more than the request: only for a log that is written.
    if (logCallback.isWriting())
        logCallback (prefix + JsonText::maskSecrets (text));
}

void Session::logParsed (const juce::String& heading, const juce::var& parsed) const
{
    // Checked here as well as in logMasked, because the JSON text would otherwise be built before
    // that check.
    if (logCallback.isWriting())
        logMasked (heading + "\n", juce::JSON::toString (parsed));
}

juce::String Session::makeRequestAddress (const juce::String& path) const
{
    return serverAddress + "/orvelant" + path;
}

juce::String Session::tokenBodyStart() const
{
    return "{\"token\":\"" + (settings != nullptr ? settings->token : juce::String()) + "\"";
}

void Session::forgetUser()
{
    if (settings != nullptr)
    {
        // The block is shared with the controller, so whoever reads it next finds no token either.
        settings->token.clear();
        settings->hash.clear();
    }

    vendorLabel.clear();
    purchasedViewList.clear();
    allItemsList.clear();
    searchHits.clear();
    installedProducts.clear();
    userStateItems.clear();
    userStatePaths.clear();
}
