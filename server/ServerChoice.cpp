/*
 * Keeps track of which server address is in use and lets it change in two ways: a redirect told by
 * the server, or a choice from a menu. A redirect changes effectiveAddress and the session but not
 * settings.url, so resetEffectiveAddress() can go back to the configured address; a choice changes
 * all three.
 */
#include "ServerChoice.h"
#include "Session.h"
#include "CurlEasy.h"
#include "BuildConfig.h"

ServerChoice::ServerChoice (SettingsBlock& settingsToUse, const ServerList& serverList,
                            const juce::String& firstRetired)
    : settings (settingsToUse), servers (serverList), firstRetiredAddress (firstRetired),
      effectiveAddress (settingsToUse.url)
{
}

ServerChoice::ServerChoice (SettingsBlock& settingsToUse, const ServerList& serverList)
    : ServerChoice (settingsToUse, serverList, BuildConfig::retiredServerAddresses[0])
{
}

void ServerChoice::resetEffectiveAddress()
{
    effectiveAddress = settings.url;
}

bool ServerChoice::isRedirectable (const juce::String& address) const
{
    return address == settings.defaultServerAddress || address == firstRetiredAddress;
}

bool ServerChoice::checkServerRedirect (Session& session)
{
    if (! isRedirectable (effectiveAddress))
        return false;

    // Ask the address in use, whatever the session was last told.
    session.setServerAddress (effectiveAddress);

    if (session.requestServerAddress().failed())
        return false;

    auto retrieved = session.getRetrievedServerAddress();

    // An answer naming the default or first retired address is no move. An accepted address is
    // thus not redirectable itself, and a repeated call stops at the first test.
    if (retrieved.isEmpty() || isRedirectable (retrieved))
        return false;

    // Every later request would go there: nothing but a web address is taken.
    if (! CurlEasy::isWebAddress (retrieved))
    {
        session.log ("Server address refused, not an http or https address: " + retrieved);
        return false;
    }

    effectiveAddress = retrieved;
    session.setServerAddress (effectiveAddress);
    return true;
}

juce::Array<ServerChoice::MenuItem> ServerChoice::getMenuItems() const
{
    juce::Array<MenuItem> items;
    int itemId = 0;

    // Ids count from 1 in list order, because chooseServer() turns them back into an index: id 3
    // is entry 2.
    for (auto& entry : servers.getEntries())
        items.add ({ ++itemId, entry.name, entry.url == settings.url });

    return items;
}

bool ServerChoice::chooseServer (int itemId, Session& session)
{
    // An id of 0 or one past the list changes nothing.
    if (itemId < 1 || itemId > servers.size())
        return false;

    auto url = servers.getEntries().getReference (itemId - 1).url;

    serverChanged = true;
    settings.url = url;
    effectiveAddress = url;
    session.setServerAddress (url);
    return true;
}
