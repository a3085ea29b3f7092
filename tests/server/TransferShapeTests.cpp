/*
 * Checks the exact bytes the transfer classes put on the wire and what they hand back for each
 * kind of answer. A raw server with one canned answer records every request as text, and the
 * helpers here cut that text into head and body. Each test starts its server first, because the
 * address it passes on comes from it. Transfers run through TransferRunner in both wait forms,
 * block and pump, and requests are inspected only after the wait has returned.
 */
#include <gtest/gtest.h>

#include "RawHttpServer.h"
#include "server/URLThread.h"
#include "server/URLBinaryThread.h"
#include "server/TransferRunner.h"

namespace
{
    juce::StringArray headerLines (const juce::String& request)
    {
        // The first blank line ends the head, so element 0 is the request line and the headers
        // follow it.
        return juce::StringArray::fromLines (request.upToFirstOccurrenceOf ("\r\n\r\n", false, false));
    }

    // Whole lines are compared without regard to case: "content-type: application/json" counts,
    // the same header with a charset added does not. Expecting exactly 1 also catches a header
    // that is sent twice.
    int countHeader (const juce::String& request, const juce::String& header)
    {
        int n = 0;

        for (auto& line : headerLines (request))
            if (line.equalsIgnoreCase (header))
                ++n;

        return n;
    }

    juce::String bodyOf (const juce::String& request)
    {
        return request.fromFirstOccurrenceOf ("\r\n\r\n", false, false);
    }
}

TEST (TransferShape, TextRequestsCarryTheJsonHeaderAndChooseTheVerbByTheBody)
{
    const juce::String answer ("{\"retSuccess\":1}");
    RawHttpServer server (RawHttpServer::jsonAnswer (answer));
    ASSERT_TRUE (server.start());

    struct Case { juce::String body, requestLine; };
    // The body alone decides the verb: an empty one gives GET, any text here gives POST to the
    // same address.
    const Case cases[] = {
        { {},                   "GET /orvelant/getOrvelantRetrieveServerAddress HTTP/1.1" },
        { "{\"token\":\"t\"}",  "POST /orvelant/getOrvelantRetrieveServerAddress HTTP/1.1" }
    };

    for (auto& c : cases)
    {
        TransferRunner runner;
        auto response = runner.fetchText ("/getOrvelantRetrieveServerAddress",
                                          server.getBaseAddress() + "/orvelant/getOrvelantRetrieveServerAddress",
                                          c.body, TransferRunner::WaitForm::block);
        EXPECT_EQ (response, answer);
    }

    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2);

    // The fetches ran one after another, so request i belongs to cases[i].
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (headerLines (requests[i])[0], cases[i].requestLine);
        EXPECT_EQ (countHeader (requests[i], "Content-Type: application/json"), 1) << requests[i];
        EXPECT_EQ (bodyOf (requests[i]), cases[i].body);
    }
}

TEST (TransferShape, BinaryRequestsSendNoJsonHeaderAndKeepTheBytes)
{
    RawHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789");
    ASSERT_TRUE (server.start());

    URLBinaryThread thread ("GET_THUMBNAIL", server.getBaseAddress() + "/orvelant/media/a/b.png", {});
    TransferRunner::wait (thread, TransferRunner::WaitForm::pump);

    ASSERT_TRUE (thread.hasSucceeded());
    EXPECT_EQ (thread.getReceivedData().toString(), "0123456789");
    ASSERT_EQ (server.getRequests().size(), 1);
    auto request = server.getRequests()[0];
    EXPECT_EQ (headerLines (request)[0], "GET /orvelant/media/a/b.png HTTP/1.1");
    EXPECT_EQ (countHeader (request, "Content-Type: application/json"), 0);
}

TEST (TransferShape, AnErrorStatusStillDeliversItsBody)
{
    // The declared length of 5 is exactly "oops!", so the answer is complete although its status
    // is an error.
    RawHttpServer server ("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\noops!");
    ASSERT_TRUE (server.start());

    URLThread text ("/x", server.getBaseAddress() + "/x", "{}");
    TransferRunner::wait (text, TransferRunner::WaitForm::block);
    EXPECT_EQ (text.getResponseText(), "oops!");

    URLBinaryThread binary ("GET_THUMBNAIL", server.getBaseAddress() + "/y", {});
    TransferRunner::wait (binary, TransferRunner::WaitForm::block);
    // Success here says nothing about the status: a 500 with a body counts too, and callers have
    // to judge the bytes themselves.
    EXPECT_TRUE (binary.hasSucceeded());
    EXPECT_EQ (binary.getReceivedData().toString(), "oops!");
}

TEST (TransferShape, NoServerGivesAnEmptyAnswer)
{
    // A port that was free a moment ago: nothing listens there now.
    int port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block, so
        // its number must be read before that.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }

    auto address = "http://127.0.0.1:" + juce::String (port) + "/orvelant/getOrvelantVendor";

    TransferRunner runner;
    EXPECT_EQ (runner.fetchText ("/getOrvelantVendor", address, "{}", TransferRunner::WaitForm::pump), juce::String());

    juce::MemoryBlock data;
    // The binary form reports the failure by its result, where the text form above can only give
    // an empty string.
    EXPECT_FALSE (runner.fetchBinary ("GET_THUMBNAIL", address, {}, TransferRunner::WaitForm::pump, data));
}
