#include "InstallFixture.h"
#include "platform/WinePaths.h"

using DownloadTest = InstallFixture;

namespace
{
    int countLines (const juce::StringArray& log, const juce::String& start)
    {
        int n = 0;

        for (auto& line : log)
            n += line.startsWith (start) ? 1 : 0;

        return n;
    }
}

TEST_F (DownloadTest, OneArchiveServesEveryItemAndIsReusedByLaterJobs)
{
    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    auto archiveSize = (float) catalogueFolder.getChildFile ("archives/VELTA-WREN-2.0.zip").getSize();
    EXPECT_EQ (countRequests ("/VELTA-WREN-2.0.zip"), 1);
    EXPECT_NEAR (session->getTotalBytes(), archiveSize, 1.0f) << "counted once";
    EXPECT_NEAR (session->getDownloadedBytes(), archiveSize, 1.0f);
    EXPECT_GE (countLines (logLines(), "Unpacking file(s): "), 5);

    // the archive left in the stage area is used again without a download
    store.clearRequestLog();
    clearLog();
    result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "");
    EXPECT_EQ (countRequests ("/VELTA-WREN-2.0.zip"), 0);
    EXPECT_TRUE (logText().contains ("Downloading file VELTA-WREN-2.0 ... already exists - skipped!"));
    EXPECT_NEAR (session->getDownloadedBytes(), archiveSize, 1.0f);
}

TEST_F (DownloadTest, FailingPrimaryFallsBackToAlternateProviders)
{
    store.setProviderFault ("primary", StoreServer::ProviderFault::fail);
    store.setProviderFault ("mirror1", StoreServer::ProviderFault::shortBody);

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    juce::StringArray downloads;

    for (auto& r : store.getRequestLog())
        if (r.path.startsWith ("/providers/"))
            downloads.add (r.path.fromFirstOccurrenceOf ("/providers/", false, false).upToFirstOccurrenceOf ("/", false, false));

    EXPECT_EQ (downloads, lines ({ "primary", "primary", "primary", "mirror1", "mirror1", "mirror1", "mirror2" }));
    EXPECT_TRUE (logText().contains ("Downloading file (alternate provider address 2) VELTA-FINCH-1.1 ..."));
    EXPECT_EQ (countRequests ("/getOrvelantRetrieveProviderAddress"), 1);

    // every provider failing: the job fails and the stage area holds no archive
    store.setProviderFault ("mirror", StoreServer::ProviderFault::fail);
    WinePaths::toHost ("c:\\Stage").deleteRecursively();
    result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS102");
    EXPECT_FALSE (host ("c:\\Stage\\VELTA\\VELTA-FINCH\\VELTA-FINCH-1.1.zip").exists());
}

TEST_F (DownloadTest, IgnoredPrimaryIsNeverContacted)
{
    settings.ignorePrimaryProvider = true;

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    for (auto& r : store.getRequestLog())
        EXPECT_FALSE (r.path.startsWith ("/providers/primary/"));

    EXPECT_TRUE (logText().contains ("Ignoring primary provider ..."));
    EXPECT_TRUE (logText().contains ("Downloading file (alternate provider address 1) VELTA-FINCH-1.1 ..."));
}

TEST_F (DownloadTest, ArchiveNotWritableIsReportedAsSuch)
{
    // the package folder's place is taken by a file
    ASSERT_TRUE (host ("c:\\Stage\\VELTA").create().wasOk());
    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS106");
}

TEST_F (DownloadTest, CorruptArchiveAsksAndCountsOnlyTimedRetries)
{
    store.setProviderFault ("providers", StoreServer::ProviderFault::corruptZip);

    struct Case
    {
        juce::Array<int> answers;
        juce::String expected;
        int questions;
    };

    const Case cases[] = {
        { { Session::answerCancel }, "ASTATUS101 Installation canceled", 1 },
        // a Retry pressed by the user doesn't count; three timed ones do
        { { Session::answerRetry, Session::answerTimedRetry, Session::answerRetry,
            Session::answerTimedRetry, Session::answerTimedRetry }, "ASTATUS101 Installation canceled", 5 },
    };

    for (auto& c : cases)
    {
        questions.clear();
        int next = 0;
        answerer = [&] (const juce::String&) { return c.answers[next++]; };
        WinePaths::toHost ("c:\\Stage").deleteRecursively();

        auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (questions.size(), c.questions);
        EXPECT_TRUE (questions[0].startsWith ("MSG003;c:\\Stage\\VELTA/VELTA-FINCH/VELTA-FINCH-1.1.zip;VELTA_FINCH.S2S"))
            << questions[0];
        EXPECT_EQ (host ("c:\\Stage\\VELTA\\VELTA-FINCH\\VELTA-FINCH-1.1.zip").exists(),
                   c.answers.getLast() == Session::answerCancel) << "a retried archive is deleted first";
    }

    // the archive is good again on the next download
    questions.clear();
    answerer = [this] (const juce::String&)
    {
        store.resetFaults();
        return (int) Session::answerTimedRetry;
    };

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "");
    EXPECT_EQ (questions.size(), 1);
    EXPECT_TRUE (host ("c:\\VST3\\VELTA_FINCH.S2S").existsAsFile());
}

TEST_F (DownloadTest, StopRequestEndsTheJob)
{
    auto result = runJob ([this]
    {
        session->getWorkerThread()->signalThreadShouldExit();
        return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64);
    });

    EXPECT_EQ (result, "ASTATUS100");
    EXPECT_EQ (countRequests ("/VELTA-FINCH-1.1.zip"), 0);
}

TEST_F (DownloadTest, AFailedAlternateProviderRequestLeavesNoListOfAnotherArchive)
{
    // a list for one archive...
    auto finch = store.getBaseAddress() + "/providers/primary/VELTA-FINCH-1.1.zip";
    ASSERT_TRUE (session->requestAlternateProviders (finch).wasOk());
    ASSERT_FALSE (session->getAlternateProviders().isEmpty());

    // ...is gone when the request for the next one fails
    store.setAnswerFault ("/getOrvelantRetrieveProviderAddress", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    EXPECT_TRUE (session->requestAlternateProviders (store.getBaseAddress() + "/providers/primary/VELTA-WREN-2.0.zip").failed());
    EXPECT_TRUE (session->getAlternateProviders().isEmpty());

    // in a job: the primary fails, the mirrors can't be asked for, nothing else is fetched
    ASSERT_TRUE (session->requestAlternateProviders (finch).failed());
    store.setAnswerFault ("/getOrvelantRetrieveProviderAddress", StoreServer::AnswerFault::none);
    ASSERT_TRUE (session->requestAlternateProviders (finch).wasOk());
    store.setAnswerFault ("/getOrvelantRetrieveProviderAddress", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    store.setProviderFault ("primary", StoreServer::ProviderFault::fail);
    store.clearRequestLog();

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS102");

    for (auto& r : store.getRequestLog())
        EXPECT_FALSE (r.path.startsWith ("/providers/mirror")) << r.path;

    EXPECT_TRUE (logText().contains ("No alternate providers: STATUS500")) << logText();
    EXPECT_FALSE (host ("c:\\VST3\\VELTA_WREN.orv").exists());
}
