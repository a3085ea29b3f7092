#pragma once

#include <juce_core/juce_core.h>

#include "settings/LogCallback.h"
#include "ServerEnvelope.h"
#include "TransferRunner.h"

class Session;

/**
    Base of the request objects: one kind of request that its owner executes, possibly again
    and again, reading the server address and the settings block through a Session.

    A task keeps its last exchange (answer, parsed answer, envelope members) and runs its
    transfer threads through a runner of its own, so that its request can be stopped apart from
    the session's.
*/
class ServerTask
{
public:
    explicit ServerTask (Session* session);
    virtual ~ServerTask();

    /** Runs the request; every kind of task defines it. */
    virtual juce::Result execute() = 0;

    /** Reads the last answer; the base has nothing to read. */
    virtual juce::Result parse()                 { return juce::Result::ok(); }

    /** Forgets what parse produced. */
    virtual void clearParsedResults()            {}

    /** Writes what parse produced to the log. */
    virtual void logParsedResponse()             {}

    //==============================================================================
    Session* getSession() const noexcept                      { return session; }
    const juce::String& getUserName() const noexcept          { return userName; }
    const juce::String& getResponseText() const noexcept      { return exchange.response; }
    const juce::var& getParsedResponse() const noexcept       { return exchange.parsed; }
    const ServerExchange& getExchange() const noexcept        { return exchange; }

    /** The window is closing: stops the request thread that is running, if any, and
        starts no other one (see TransferRunner::close). */
    void stopRequestThread()                                  { transfers.close(); }

protected:
    void log (const juce::String& message) const              { logCallback (message); }

    /** Sends one request of this task through the session: the body from makeBody, the answer
        read by parse, the task's own credentials for a token renewal, and the parsed result
        logged when it succeeded. */
    juce::Result runRequest (const juce::String& path, std::function<juce::String()> makeBody);

    Session* const session;
    TransferRunner transfers;
    ServerExchange exchange;
    const LogCallback logCallback;
    juce::String userName;
    juce::String password;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerTask)
};
