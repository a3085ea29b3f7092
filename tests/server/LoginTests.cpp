/*
 * Runs TokenServerTask against the fixture's store: setCredentials() supplies the user, password
 * and hash, execute() does the login, and the tests then compare the status, the bodies the store
 * received, the settings and the log. Without a hash the task sends the password; with one it
 * sends the hash instead, and falls back to the password when the store rejects it. Tests that
 * count requests after logIn() clear the request log first, because that login is recorded too.
 */
#include <thread>

#include "StoreFixture.h"
#include "server/TokenServerTask.h"

namespace
{
    // The password contains a quote, a slash and a backslash. Each gets a backslash in front in
    // the JSON, which turns its 10 characters into 13.
    const juce::String passwordBody ("{\"username\":\"user@example.com\",\"password\":\"pa\\\"ss\\/w\\\\rd\"}");
}

using Login = StoreFixture;

TEST_F (Login, SendsEscapedCredentialsAndKeepsTokenAndHash)
{
    TokenServerTask task (session.get());
    task.setCredentials (userName, password, {});
    EXPECT_FALSE (task.hasHash());

    ASSERT_TRUE (task.execute().wasOk());
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin"), juce::StringArray (passwordBody));
    EXPECT_EQ (store.getRequestLog()[0].path, "/orvelant/setOrvelantLogin");
    EXPECT_EQ (task.getStatusCode(), "STATUS200");
    EXPECT_TRUE (settings.token.isNotEmpty());
    EXPECT_TRUE (settings.hash.isNotEmpty());

    auto log = logText();
    EXPECT_TRUE (log.contains ("TokenServerTask::smartExecute() - request new token"));
    EXPECT_TRUE (log.contains ("Request URL: " + store.getBaseAddress() + "/orvelant/setOrvelantLogin"));
    // the escaped password has 13 characters: exactly as many asterisks
    EXPECT_TRUE (log.contains ("Request POST data: {\"username\":\"user@example.com\",\"password\":\"*************\"}"));
    EXPECT_TRUE (log.contains ("Parsed TokenServerTask response data"));
    EXPECT_FALSE (log.contains (settings.token));
    EXPECT_FALSE (log.contains (settings.hash));
    EXPECT_FALSE (log.contains ("pa\\\"ss"));
}

TEST_F (Login, RetriesOnlyAGenericServerErrorAndAtMostThreeTimes)
{
    struct Case { int failures; int expectedRequests; juce::String expectedOutcome; };
    // Three failures use up all three attempts, so the error is reported. One failure costs a
    // second request and then succeeds. An empty outcome stands for success, since an ok
    // juce::Result has no message.
    const Case cases[] = { { 3, 3, "STATUS500" }, { 1, 2, {} }, { 0, 1, {} } };

    for (auto& c : cases)
    {
        store.clearRequestLog();
        store.failNextLogins (c.failures);

        TokenServerTask task (session.get());
        task.setCredentials (userName, password, {});
        auto outcome = task.execute();

        EXPECT_EQ (outcome.getErrorMessage(), c.expectedOutcome) << c.failures;
        EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), c.expectedRequests) << c.failures;
        EXPECT_EQ (settings.token.isNotEmpty(), outcome.wasOk());
    }
}

TEST_F (Login, RefusalsAreFinalAndLeaveNoTokenBehind)
{
    // Leaves a token and a hash in the settings, so that the first refusal has something to
    // remove.
    logIn();
    store.clearRequestLog();

    struct Case { const char* user; juce::String pw; const char* code; };
    const Case cases[] = {
        { userName,                  "wrong",  "STATUS600" },
        { "nobody@example.com",      "pw",     "STATUS603" },
        { "unverified@example.com",  "pw",     "STATUS609" }
    };

    for (auto& c : cases)
    {
        TokenServerTask task (session.get());
        task.setCredentials (c.user, c.pw, {});
        EXPECT_EQ (task.execute().getErrorMessage(), c.code);
        EXPECT_TRUE (settings.token.isEmpty());
        EXPECT_TRUE (settings.hash.isEmpty());
    }

    // Three refusals, three requests: none of these codes is tried again.
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), 3);
}

TEST_F (Login, RefreshSendsTheHashAndFallsBackToOnePasswordLoginWhenItIsStale)
{
    logIn();
    // A login writes settings.hash anew, so the value to compare with is copied first.
    const auto goodHash = settings.hash;
    store.clearRequestLog();
    clearLog();

    {
        TokenServerTask task (session.get());
        task.setCredentials (userName, password, goodHash);
        EXPECT_TRUE (task.hasHash());
        ASSERT_TRUE (task.execute().wasOk());
        EXPECT_EQ (bodiesOf ("/setOrvelantLogin"),
                   juce::StringArray ("{\"username\":\"user@example.com\",\"hash\":\"" + goodHash + "\"}"));
        EXPECT_TRUE (logText().contains ("TokenServerTask::smartExecute() - refresh token"));
        EXPECT_FALSE (logText().contains (goodHash));
    }

    store.clearRequestLog();

    {
        TokenServerTask task (session.get());
        task.setCredentials (userName, password, "stale-hash");
        ASSERT_TRUE (task.execute().wasOk());
        // The rejected hash is dropped from the task, so the second request carries the password.
        EXPECT_FALSE (task.hasHash());
        EXPECT_EQ (bodiesOf ("/setOrvelantLogin"),
                   lines ({ "{\"username\":\"user@example.com\",\"hash\":\"stale-hash\"}", passwordBody }));
        EXPECT_TRUE (settings.token.isNotEmpty());
    }
}

TEST_F (Login, RefreshRetryResendsTheHashItStartedWith)
{
    logIn();
    const auto goodHash = settings.hash;
    store.clearRequestLog();
    // The refresh first meets a generic server error, which says nothing about the hash. The retry
    // must therefore repeat the hash and not move on to the password.
    store.failNextLogins (1);

    TokenServerTask task (session.get());
    task.setCredentials (userName, password, goodHash);
    ASSERT_TRUE (task.execute().wasOk());

    auto refreshBody = "{\"username\":\"user@example.com\",\"hash\":\"" + goodHash + "\"}";
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin"), lines ({ refreshBody, refreshBody }));
}

TEST_F (Login, NoAnswerIsStatus700AfterOneAttempt)
{
    // Borrows a free port and gives it back, so that the address most likely has no listener. The
    // port has to be read before close().
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    session->setServerAddress ("http://127.0.0.1:" + juce::String (probe.getBoundPort()));
    probe.close();

    TokenServerTask task (session.get());
    task.setCredentials (userName, password, {});
    EXPECT_EQ (task.execute().getErrorMessage(), "STATUS700");
    // The first and the last occurrence are at the same place, so there was no second attempt.
    EXPECT_EQ (logText().indexOf ("Request URL:"), logText().lastIndexOf ("Request URL:"));
}

TEST_F (Login, RunsTheSameOnAWorkerThread)
{
    // off the message thread the login blocks instead of running the message loop
    juce::Result outcome = juce::Result::fail ("not run");
    std::thread worker ([&]
    {
        // One failure makes the login go through its retry on this thread as well, hence the two
        // requests expected below.
        store.failNextLogins (1);
        TokenServerTask task (session.get());
        task.setCredentials (userName, password, {});
        outcome = task.execute();
    });
    // The worker writes outcome by reference, so it may be read only after the join.
    worker.join();

    EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), 2);
    EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
}
