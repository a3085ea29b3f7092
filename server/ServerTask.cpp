/*
 * Runs a task's request through the session's sequence, but with the task's own exchange,
 * credentials and transfer runner, and logs the parsed result only on success.
 */
#include "ServerTask.h"
#include "Session.h"

ServerTask::ServerTask (Session* sessionToUse)
    : session (sessionToUse),
      logCallback (sessionToUse != nullptr ? sessionToUse->getLogCallback() : LogCallback())
{
    jassert (session != nullptr);
}

ServerTask::~ServerTask()
{
    // Stops the transfers while the task's members still exist.
    transfers.stop();
}

juce::Result ServerTask::runRequest (const juce::String& path, std::function<juce::String()> makeBody)
{
    Session::Request request;
    request.path = path;
    request.makeBody = std::move (makeBody);
    request.load = [this] { return parse(); };
    request.userName = userName;
    request.password = password;

    auto outcome = session->runRequest (request, exchange, transfers);

    if (outcome.wasOk())
        logParsedResponse();

    return outcome;
}
