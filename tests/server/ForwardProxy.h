#pragma once

#include "LoopbackListener.h"

/**
    A small HTTP forward proxy on loopback, for the tests of the proxy variables: it takes a
    request in absolute form ("GET http://host:port/path HTTP/1.1"), asks the server for it in
    origin form and relays the answer back, one connection at a time, each closed after its
    answer. The request lines it handled are kept in arrival order.
*/
class ForwardProxy  : public LoopbackListener
{
public:
    ForwardProxy()  : LoopbackListener ("ForwardProxy") {}
    ~ForwardProxy() override                      { stop(); }

    /** The request lines handled so far. */
    juce::StringArray getRequestLines() const     { return getRecorded(); }

private:
    void serve (juce::StreamingSocket& client) override;
};
