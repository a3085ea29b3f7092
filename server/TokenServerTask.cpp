/*
 * Logs in and stores the new token and hash in the session's settings. setCredentials must come
 * first, as it chooses between sending the hash and sending the password. execute then runs
 * smartExecute, which repeats the exchange while the server reports "STATUS500", and parse writes
 * the result.
 */
#include "TokenServerTask.h"
#include "Session.h"
#include "JsonText.h"

TokenServerTask::TokenServerTask (Session* sessionToUse)
    : ServerTask (sessionToUse)
{
}

TokenServerTask::~TokenServerTask() = default;

void TokenServerTask::setCredentials (const juce::String& newUserName, const juce::String& newPassword,
                                      const juce::String& hash)
{
    userName = newUserName;
    password = newPassword;
    refreshHash = hash;

    if (auto* settings = session->getSettings())
        settings->hash = hash;

    hashKnown = hash.isNotEmpty();
}

juce::Result TokenServerTask::execute()
{
    if (! hashKnown)
        return smartExecute();

    auto outcome = smartExecute();

    // An empty hash switches to password mode, so makeBody builds the other body. In the worst
    // case this makes six exchanges: three with the hash, the last refused, and three with the
    // password.
    if (outcome.getErrorMessage() == "STATUS604")
    {
        setCredentials (userName, password, {});
        outcome = smartExecute();
    }

    return outcome;
}

juce::String TokenServerTask::makeBody() const
{
    auto body = "{\"username\":\"" + JsonText::escape (userName) + "\",";

    // Uses the task's own copy, since parse has emptied the hash in the settings by the time of a
    // retry.
    if (hashKnown)
        return body + "\"hash\":\"" + refreshHash + "\"}";

    return body + "\"password\":\"" + JsonText::escape (password) + "\"}";
}

juce::Result TokenServerTask::smartExecute()
{
    log (juce::String ("TokenServerTask::smartExecute() - ") + (hashKnown ? "refresh token" : "request new token"));

    auto outcome = juce::Result::ok();

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        auto address = session->makeRequestAddress (requestPath);
        auto body = makeBody();

        log ("Request URL: " + address);
        log ("Request POST data: " + JsonText::maskSecrets (body));

        juce::String failure;
        exchange.response = transfers.fetchText (requestPath, address, body, TransferRunner::WaitForm::pump, &failure);

        log ("Response: " + JsonText::maskSecrets (exchange.response) + "\n");

        // Inside a job that was stopped: the user's own Stop is no missing answer.
        if (session->stopRequested())
            return juce::Result::fail ("ASTATUS100");

        if (exchange.response.isEmpty())
        {
            if (failure.isNotEmpty())
                log ("Request error: " + failure);

            return juce::Result::fail ("STATUS700");
        }

        outcome = parse();

        if (outcome.wasOk())
            logParsedResponse();

        // A success has an empty error message, so it leaves here too; only "STATUS500" goes round
        // again.
        if (outcome.getErrorMessage() != "STATUS500")
            return outcome;
    }

    return outcome;
}

juce::Result TokenServerTask::parse()
{
    log ("TokenServerTask::parse()");

    auto* settings = session->getSettings();

    // Emptied before the answer is examined, so that each failure below leaves no old token
    // behind.
    if (settings != nullptr)
    {
        settings->token.clear();
        settings->hash.clear();
    }

    auto outcome = ServerEnvelope::parseJson (exchange);

    if (outcome.failed())
        return outcome;

    ServerEnvelope::readMembersByName (exchange);

    // "STATUS500" counts as a failure even beside a success flag, so that smartExecute tries
    // again.
    if (! exchange.retSuccess || exchange.retStatusCode == "STATUS500")
        return juce::Result::fail (exchange.retStatusCode);

    juce::var payload;
    outcome = ServerEnvelope::getNamedPayload (exchange, payload);

    if (outcome.failed())
        return outcome;

    if (settings != nullptr)
    {
        settings->hash = payload.getProperty ("hash", {}).toString();
        settings->token = payload.getProperty ("token", {}).toString();
    }

    return juce::Result::ok();
}

void TokenServerTask::logParsedResponse()
{
    log ("Parsed TokenServerTask response data\n" + JsonText::maskSecrets (juce::JSON::toString (exchange.parsed)));
}
