#pragma once

#include "LoopbackListener.h"

/**
    A loopback HTTP server for tests that need to see a request exactly as it arrived (request
    line, headers, body). Every connection gets the same canned answer; the raw requests are
    kept in arrival order.
*/
class RawHttpServer  : public LoopbackListener
{
public:
    /** @param answer  the whole answer, status line and headers included */
    explicit RawHttpServer (const juce::String& answer);
    ~RawHttpServer() override                     { stop(); }

    juce::String getBaseAddress() const           { return getAddress(); }
    juce::StringArray getRequests() const         { return getRecorded(); }

    /** The answer to a JSON request: status 200 with a Content-Length. */
    static juce::String jsonAnswer (const juce::String& body);

private:
    void serve (juce::StreamingSocket& connection) override;
    juce::String readRequest (juce::StreamingSocket& socket);

    const juce::String answer;
};
