/*
 * Reads one HTTP request from each connection, keeps its raw text and replies with the same
 * prepared answer. serve() has readRequest() collect bytes until the headers and the declared body
 * are in, then records them and writes the answer.
 */
#include "RawHttpServer.h"

RawHttpServer::RawHttpServer (const juce::String& answerToGive)
    : LoopbackListener ("RawHttpServer"), answer (answerToGive)
{
}

juce::String RawHttpServer::jsonAnswer (const juce::String& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
           + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
}

juce::String RawHttpServer::readRequest (juce::StreamingSocket& socket)
{
    juce::MemoryBlock received;
    char buffer[4096];
    int expectedTotal = -1;

    while (! shouldStop())
    {
        // Two seconds without data end the reading, and what came so far is recorded as it is.
        if (socket.waitUntilReady (true, 2000) != 1)
            break;

        auto n = socket.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            break;

        received.append (buffer, (size_t) n);
        auto text = received.toString();
        auto headerEnd = text.indexOf ("\r\n\r\n");

        if (headerEnd >= 0 && expectedTotal < 0)
        {
            auto headers = text.substring (0, headerEnd);
            int contentLength = 0;

            for (auto& line : juce::StringArray::fromLines (headers))
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

            // Counted in bytes: 120 of headers, 4 for the blank line and a Content-Length of 30
            // make 154. Without that header the request ends at the blank line.
            expectedTotal = (int) headers.getNumBytesAsUTF8() + 4 + contentLength;
        }

        if (expectedTotal >= 0 && (int) received.getSize() >= expectedTotal)
            break;
    }

    return received.toString();
}

void RawHttpServer::serve (juce::StreamingSocket& connection)
{
    record (readRequest (connection));
    connection.write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
}
