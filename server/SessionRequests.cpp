#include "Session.h"
#include "TokenServerTask.h"

juce::Result Session::runRequest (const Request& request, ServerExchange& exchange)
{
    return runRequest (request, exchange, transfers);
}

juce::Result Session::runRequest (const Request& request, ServerExchange& exchange, TransferRunner& runner)
{
    for (int renewals = 0;; ++renewals)
    {
        auto address = makeRequestAddress (request.path);
        auto body = request.makeBody != nullptr ? request.makeBody() : juce::String();

        log ("Request URL: " + address);

        if (body.isNotEmpty())
            logMasked ("Request POST data: ", body);

        juce::String failure;
        exchange.response = runner.fetchText (request.path, address, body, request.wait, &failure);

        if (request.logResponse)
            logMasked ("Response: ", exchange.response + "\n");

        // The user's own Stop is no missing answer.
        if (stopRequested())
            return juce::Result::fail ("ASTATUS100");

        if (exchange.response.isEmpty())
        {
            if (failure.isNotEmpty())
                log ("Request error: " + failure);

            return juce::Result::fail ("STATUS700");
        }

        auto outcome = request.load != nullptr ? request.load() : ServerEnvelope::read (exchange);

        if (! request.renewToken || outcome.getErrorMessage() != "STATUS604" || renewals >= maxTokenRenewals)
            return outcome;

        auto renewal = renewToken (request.userName, request.password);

        if (renewal.failed())
            return renewal;
    }
}

juce::Result Session::renewToken (const juce::String& userName, const juce::String& password)
{
    TokenServerTask task (this);
    task.setCredentials (userName, password, settings != nullptr ? settings->hash : juce::String());
    return task.execute();
}
