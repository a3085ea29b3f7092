/*
 * Sends requests to the server and turns their answers into results, singly or as a batch fetched
 * together. Both ways build address and body, log them, fetch, and let readAnswer judge the
 * response and run the request's loader. Loaders read from the caller's exchange, so the response
 * must be stored there before readAnswer runs. A request refused with "STATUS604" goes out again
 * after a new login, if its renewToken flag allows that.
 */
#include "Session.h"
#include "TokenServerTask.h"

juce::Result Session::runRequest (const Request& request, ServerExchange& exchange)
{
    return runRequest (request, exchange, transfers);
}

juce::Result Session::runRequest (const Request& request, ServerExchange& exchange, TransferRunner& runner)
{
    // With maxTokenRenewals at 1, say, a request goes out at most twice: the second answer is
    // returned even if it is "STATUS604" again.
    for (int renewals = 0;; ++renewals)
    {
        auto address = makeRequestAddress (request.path);
        // Made anew each round, so that a body maker that reads the token can pick up the renewed
        // one.
        auto body = request.makeBody != nullptr ? request.makeBody() : juce::String();
        logRequest (address, body);

        juce::String failure;
        exchange.response = runner.fetchText (request.path, address, body, request.wait, &failure);
        auto outcome = readAnswer (request, exchange, failure);

        if (! request.renewToken || outcome.getErrorMessage() != "STATUS604" || renewals >= maxTokenRenewals)
            return outcome;

        auto renewal = renewToken (request.userName, request.password);

        if (renewal.failed())
            return renewal;
    }
}

void Session::logRequest (const juce::String& address, const juce::String& body) const
{
    log ("Request URL: " + address);

    if (body.isNotEmpty())
        logMasked ("Request POST data: ", body);
}

juce::Result Session::readAnswer (const Request& request, ServerExchange& exchange, const juce::String& failure)
{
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

    return request.load != nullptr ? request.load() : ServerEnvelope::read (exchange);
}

void Session::runRequests (const std::vector<Request>& requests, ServerExchange& exchange,
                           const std::function<void (size_t, const juce::Result&)>& done)
{
    if (requests.empty())
        return;

    juce::StringArray addresses, bodies, failures;

    for (auto& request : requests)
    {
        addresses.add (makeRequestAddress (request.path));
        bodies.add (request.makeBody != nullptr ? request.makeBody() : juce::String());
        logRequest (addresses.strings.getLast(), bodies.strings.getLast());
    }

    // The path and wait form of the first request serve the whole batch, so requests sent together
    // must agree in both.
    auto answers = transfers.fetchTexts (requests.front().path, addresses, bodies, requests.front().wait,
                                         maxRequestsAtOnce, failures);

    for (size_t i = 0; i < requests.size(); ++i)
    {
        auto& request = requests[i];
        exchange.response = answers[(int) i];
        auto outcome = readAnswer (request, exchange, failures[(int) i]);

        // A refused token: this one goes again alone, the token renewed first.
        if (request.renewToken && outcome.getErrorMessage() == "STATUS604")
            outcome = runRequest (request, exchange);

        // The exchange still holds this request's answer here; the next round overwrites it.
        if (done != nullptr)
            done (i, outcome);
    }
}

juce::Result Session::renewToken (const juce::String& userName, const juce::String& password)
{
    TokenServerTask task (this);
    // Without settings, or with an empty hash in them, the login sends the password at once.
    task.setCredentials (userName, password, settings != nullptr ? settings->hash : juce::String());
    return task.execute();
}
