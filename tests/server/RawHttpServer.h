#pragma once

#include <juce_core/juce_core.h>

/**
    A loopback HTTP server for tests that need to see a request exactly as it arrived (request
    line, headers, body). Every connection gets the same canned answer; the raw requests are
    kept in arrival order.
*/
class RawHttpServer  : private juce::Thread
{
public:
    /** @param answer  the whole answer, status line and headers included */
    explicit RawHttpServer (const juce::String& answer);
    ~RawHttpServer() override;

    /** Binds a free port on 127.0.0.1 and starts serving; false when it can't. */
    bool start();

    juce::String getBaseAddress() const;
    juce::StringArray getRequests() const;

    /** The answer to a JSON request: status 200 with a Content-Length. */
    static juce::String jsonAnswer (const juce::String& body);

private:
    void run() override;
    juce::String readRequest (juce::StreamingSocket& socket);

    const juce::String answer;
    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    juce::StringArray requests;
};
