/*
 * Asks the server for other places to download an archive whose known address has failed. The
 * failed address goes out in the request and is also captured for the loader, which filters it out
 * of the reply. What remains in alternateProviders is read by the install step through
 * getAlternateProviders().
 */
#include "Session.h"
#include "CurlEasy.h"

juce::Result Session::requestAlternateProviders (const juce::String& providerAddress)
{
    log ("Session::requestAlternateProviders()");

    // A failed request leaves no list behind that was meant for another archive.
    alternateProviders.clear();

    Request request;
    request.path = "/getOrvelantRetrieveProviderAddress";
    request.makeBody = [providerAddress] { return "{\"providerAddress\":\"" + providerAddress + "\"}"; };
    request.load = [this, providerAddress] { return loadAlternateProviders (providerAddress); };
    request.wait = TransferRunner::WaitForm::block;
    request.renewToken = false;

    auto outcome = runRequest (request, providersExchange);

    if (outcome.wasOk())
        logParsed ("Parsed response data", providersExchange.parsed);

    return outcome;
}

juce::Result Session::loadAlternateProviders (const juce::String& providerAddress)
{
    log ("Session::loadAlternateProviders()");

    juce::var payload;
    auto outcome = ServerEnvelope::readFourthPayload (providersExchange, "loadAlternateProviders", payload);

    if (outcome.failed())
        return outcome;

    // Clearing here as well means a repeated load replaces the list instead of appending to it.
    alternateProviders.clear();

    // A reply without an "update" array counts as success with no alternates.
    if (auto* providers = payload.getProperty ("update", {}).getArray())
    {
        for (auto& provider : *providers)
        {
            auto address = provider.getProperty ("providerAddress", {}).toString();

            if (address.equalsIgnoreCase (providerAddress))
                continue;

            // Archives come from web providers only, never from local files or other protocols.
            if (CurlEasy::isWebAddress (address))
                alternateProviders.add (address);
            else
                log ("Provider address refused (not http or https): " + address);
        }
    }

    return juce::Result::ok();
}
