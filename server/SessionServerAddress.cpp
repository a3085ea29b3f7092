/*
 * Asks the server for two single values, the server address and the vendor label, and keeps each
 * in a member of the session. Each request function hands runRequest a loader, which reads the
 * exchange that the response was stored in.
 */
#include "Session.h"

//==============================================================================
juce::Result Session::requestServerAddress()
{
    log ("Session::requestServerAddress()");

    Request request;
    request.path = "/getOrvelantRetrieveServerAddress";
    request.wait = TransferRunner::WaitForm::block;
    // This request carries no body and no credentials, so a "STATUS604" goes back to the caller
    // without a login.
    request.renewToken = false;
    request.load = [this] { return loadServerAddress(); };

    return runRequest (request, serverAddressExchange);
}

juce::Result Session::loadServerAddress()
{
    log ("Session::loadServerAddress()");

    juce::var payload;
    auto outcome = ServerEnvelope::readFourthPayload (serverAddressExchange, "loadServerAddress", payload);

    if (outcome.failed())
        return outcome;

    // Reached only with a readable payload: a failed request leaves the earlier address in place.
    retrievedServerAddress.clear();
    retrievedServerAddress = payload.getProperty ("url", {}).toString();
    return juce::Result::ok();
}

//==============================================================================
juce::Result Session::requestOrvelantVendor (const juce::String& userName, const juce::String& password)
{
    log ("Session::requestOrvelantVendor()");

    Request request;
    request.path = "/getOrvelantVendor";
    // tokenBodyStart leaves the JSON object open, so the brace closes it.
    request.makeBody = [this] { return tokenBodyStart() + "}"; };
    request.load = [this] { return loadVendor(); };
    request.userName = userName;
    request.password = password;

    return runRequest (request, vendorExchange);
}

// Takes the envelope apart step by step, unlike loadServerAddress, because the status code has to
// be changed between reading the members and returning the failure.
juce::Result Session::loadVendor()
{
    log ("Session::loadVendor()\n");

    auto outcome = ServerEnvelope::parseJson (vendorExchange);

    if (outcome.failed())
        return outcome;

    ServerEnvelope::readMembersByName (vendorExchange);

    if (! vendorExchange.retSuccess)
    {
        // Here a "STATUS500" is shown as "Login error" (ASTATUS105) instead of the long generic
        // text that StatusTable has for it.
        if (vendorExchange.retStatusCode == "STATUS500")
            vendorExchange.retStatusCode = "ASTATUS105";

        return juce::Result::fail (vendorExchange.retStatusCode);
    }

    juce::var payload;
    outcome = ServerEnvelope::getFourthPayload (vendorExchange, "loadVendor", payload);

    if (outcome.failed())
        return outcome;

    vendorLabel = payload.getProperty ("vendorLabel", {}).toString();
    return juce::Result::ok();
}
