#pragma once

#include <juce_core/juce_core.h>

/**
    A small HTTP forward proxy on loopback, for the tests of the proxy variables: it takes a
    request in absolute form ("GET http://host:port/path HTTP/1.1"), asks the server for it in
    origin form and relays the answer back, one connection at a time, each closed after its
    answer. The request lines it handled are kept in arrival order.
*/
class ForwardProxy  : private juce::Thread
{
public:
    ForwardProxy();
    ~ForwardProxy() override;

    /** Binds a free port on 127.0.0.1 and starts serving; false when it can't. */
    bool start();

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** The request lines handled so far. */
    juce::StringArray getRequestLines() const;

private:
    void run() override;
    void serve (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    juce::StringArray requestLines;
};
