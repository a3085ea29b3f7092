/*
 * Handles one client connection as a plain HTTP forward proxy: it reads the request head, records
 * the request line, sends the request on to the host named in it and relays the answer. Recording
 * comes before the target is checked, so a refused request is listed too. Any failure or five
 * seconds of silence ends the exchange without an error reply.
 */
#include "ForwardProxy.h"

void ForwardProxy::serve (juce::StreamingSocket& client)
{
    // The request's head (a GET has no body), bounded.
    juce::MemoryBlock head;
    char buffer[65536];

    while (head.toString().indexOf ("\r\n\r\n") < 0 && head.getSize() < 65536)
    {
        if (client.waitUntilReady (true, 5000) != 1)
            return;

        auto n = client.read (buffer, 1, false);

        if (n <= 0)
            return;

        head.append (buffer, (size_t) n);
    }

    auto lines = juce::StringArray::fromLines (head.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false));
    auto requestLine = lines[0];
    auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);

    record (requestLine);

    if (! target.startsWith ("http://"))
        return;

    auto hostAndPort = target.substring (7).upToFirstOccurrenceOf ("/", false, false);
    auto path = target.substring (7 + hostAndPort.length());
    juce::StreamingSocket server;

    if (! server.connect (hostAndPort.upToFirstOccurrenceOf (":", false, false),
                          hostAndPort.fromFirstOccurrenceOf (":", false, false).getIntValue(), 5000))
        return;

    juce::String request = requestLine.upToFirstOccurrenceOf (" ", false, false) + " " + (path.isEmpty() ? "/" : path)
                         + " HTTP/1.1\r\n";

    // Starts at 1 to skip the request line, which is rebuilt with the path alone. Headers meant
    // for the proxy itself are not passed on.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty() && ! lines[i].startsWithIgnoreCase ("Proxy-") && ! lines[i].startsWithIgnoreCase ("Connection:"))
            request << lines[i] << "\r\n";

    // The relay below finds the end of the answer by the server closing, so the server is asked to
    // close.
    request << "Connection: close\r\n\r\n";

    if (server.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8()) < 0)
        return;

    // The answer goes back as it comes, until the server closes its connection.
    while (! shouldStop())
    {
        if (server.waitUntilReady (true, 5000) != 1)
            break;

        auto n = server.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            break;

        // a socket takes what fits: the rest is written when the client has read more
        for (int sent = 0; sent < n;)
        {
            if (client.waitUntilReady (false, 5000) != 1)
                return;

            auto w = client.write (buffer + sent, n - sent);

            if (w <= 0)
                return;

            sent += w;
        }
    }
}
