#pragma once

#include "ServerTask.h"

/**
    The login: exchanges the user name and the password, or the hash of an earlier login, for
    a session token ("/setOrvelantLogin").

    A successful parse leaves the new token and hash in the settings block; every attempt
    empties both first, so a failed login leaves neither behind. Token, hash and password are
    masked in every logged body and answer.
*/
class TokenServerTask  : public ServerTask
{
public:
    explicit TokenServerTask (Session* session);
    ~TokenServerTask() override;

    /** Stores the credentials and puts the hash into the settings block; a non-empty hash
        selects the refresh mode, which sends the hash instead of the password. */
    void setCredentials (const juce::String& userName, const juce::String& password, const juce::String& hash);

    /** The login; a refresh refused with "STATUS604" falls back to one password login. */
    juce::Result execute() override;

    /** One login exchange, tried up to three times while the server answers "STATUS500". */
    juce::Result smartExecute();

    /** Reads the answer into the settings block's token and hash (emptied first). */
    juce::Result parse() override;

    void logParsedResponse() override;

    bool hasHash() const noexcept                          { return hashKnown; }
    const juce::String& getStatusCode() const noexcept     { return exchange.retStatusCode; }
    const juce::String& getExecutionTime() const noexcept  { return exchange.executionTime; }

    /** The body of one attempt, as sent. */
    juce::String makeBody() const;

    static constexpr int maxAttempts = 3;
    static constexpr const char* requestPath = "/setOrvelantLogin";

private:
    bool hashKnown = false;
    juce::String refreshHash;   // the hash the refresh started with; retries send it again

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenServerTask)
};
