/*
 * Exercises the download side of an install job: which provider is asked and how often, when a
 * stored archive is reused, and how the job ends when an archive is missing, damaged or can't be
 * unpacked. The tests prepare the store or the settings, run installProduct through runJob, then
 * compare the returned text (empty on success) with the store's request log, the session's log and
 * the files on disk. A good archive stays in c:\Stage between jobs, so a test that needs a fresh
 * download deletes that folder first. Questions raised by a job go to answerer, which has to be
 * set before the job starts.
 */
#include "InstallFixture.h"
#include "platform/WinePaths.h"
#include "support/ArchiveTools.h"
#include "support/TestEnvironment.h"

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
    // The items share one archive, so the total is its size once, not once per item. The tolerance
    // leaves room for float rounding.
    EXPECT_NEAR (session->getTotalBytes(), archiveSize, 1.0f) << "counted once";
    EXPECT_NEAR (session->getDownloadedBytes(), archiveSize, 1.0f);
    EXPECT_GE (countLines (logLines(), "Unpacking file(s): "), 5);

    // the archive left in the stage area is used again without a download
    store.clearRequestLog();
    // Both logs are emptied, as the first job's download would otherwise show up in the checks
    // below.
    clearLog();
    result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "");
    EXPECT_EQ (countRequests ("/VELTA-WREN-2.0.zip"), 0);
    EXPECT_TRUE (logText().contains ("Downloading file VELTA-WREN-2.0 ... already exists - skipped!"));
    // The skipped archive still counts as downloaded, and the counter starts afresh: one archive
    // size again, neither zero nor two.
    EXPECT_NEAR (session->getDownloadedBytes(), archiveSize, 1.0f);
}

TEST_F (DownloadTest, FailingPrimaryFallsBackToAlternateProviders)
{
    store.setProviderFault ("primary", StoreServer::ProviderFault::fail);
    store.setProviderFault ("mirror1", StoreServer::ProviderFault::shortBody);

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    juce::StringArray downloads;

    // Takes the provider's name out of each download path:
    // "/providers/mirror1/VELTA-FINCH-1.1.zip" gives "mirror1". Other requests are skipped, so the
    // list holds the download attempts in order.
    for (auto& r : store.getRequestLog())
        if (r.path.startsWith ("/providers/"))
            downloads.add (r.path.fromFirstOccurrenceOf ("/providers/", false, false).upToFirstOccurrenceOf ("/", false, false));

    // A provider gets three attempts before the next one is tried: 3 for primary, 3 for mirror1,
    // and the seventh succeeds at mirror2, alternate address 2 in the log. The list of alternates
    // is requested once and serves both mirrors.
    EXPECT_EQ (downloads, lines ({ "primary", "primary", "primary", "mirror1", "mirror1", "mirror1", "mirror2" }));
    EXPECT_TRUE (logText().contains ("Downloading file (alternate provider address 2) VELTA-FINCH-1.1 ..."));
    EXPECT_EQ (countRequests ("/getOrvelantRetrieveProviderAddress"), 1);

    // every provider failing: the job fails and the stage area holds no archive
    store.setProviderFault ("mirror", StoreServer::ProviderFault::fail);
    // The first job left a good archive here; without this deletion it would be reused and the
    // failing providers never met.
    WinePaths::toHost ("c:\\Stage").deleteRecursively();
    result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS102");
    // Failed attempts must leave nothing under the archive's final name, where a later job looks
    // for one to reuse.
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
    // No folder can be created below a plain file, so the archive has nowhere to go. The code
    // differs from the ASTATUS102 given when the providers are exhausted.
    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS106");
}

TEST_F (DownloadTest, CorruptArchiveAsksAndCountsOnlyTimedRetries)
{
    // The fault has to hit every provider, or a switch to a mirror would bring a good archive and
    // no question would be asked.
    store.setProviderFault ("providers", StoreServer::ProviderFault::corruptZip);

    struct Case
    {
        juce::Array<int> answers;
        juce::String expected;
        int questions;
    };

    // Second case, counting timed retries: 0, 1, 1, 2, 3. The third one reaches the limit, so the
    // job ends as canceled after 5 questions although no answer was Cancel.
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
        // Captures next and c by reference, so this answerer must not outlive its pass of the
        // loop; it is replaced before the last job.
        answerer = [&] (const juce::String&) { return c.answers[next++]; };
        WinePaths::toHost ("c:\\Stage").deleteRecursively();

        auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (questions.size(), c.questions);
        EXPECT_TRUE (questions[0].startsWith ("MSG003;c:\\Stage\\VELTA/VELTA-FINCH/VELTA-FINCH-1.1.zip;VELTA_FINCH.S2S"))
            << questions[0];
        // Cancel keeps the damaged archive, a retry deletes it. In the second case the last timed
        // retry has already deleted it when the job gives up.
        EXPECT_EQ (host ("c:\\Stage\\VELTA\\VELTA-FINCH\\VELTA-FINCH-1.1.zip").exists(),
                   c.answers.getLast() == Session::answerCancel) << "a retried archive is deleted first";
    }

    // the archive is good again on the next download
    questions.clear();
    // The fault is still set when this job starts, so its first archive is damaged; the answerer
    // then repairs the store and the retry gets a good one. The previous job used up three timed
    // retries, so success here also shows that the count begins anew with each job.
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
        // Raised before the install call, so the stop flag is already up when installProduct
        // begins and the job has to end before the archive is requested.
        session->getWorkerThread()->signalThreadShouldExit();
        return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64);
    });

    EXPECT_EQ (result, "ASTATUS100");
    EXPECT_EQ (countRequests ("/VELTA-FINCH-1.1.zip"), 0);
}

TEST_F (DownloadTest, DamagedArchivesAreRefusedAndNothingIsPlaced)
{
    using PF = StoreServer::ProviderFault;

    struct Case { const char* what; PF fault; juce::String entry; };
    // Stored data isn't decompressed, so only its checksum can show a flipped byte; a stream cut
    // short ends too early instead. Each kind has to lead to the same question, which ends with
    // the damaged entry's name.
    const Case cases[] = {
        { "a flipped byte in a stored binary",  PF::corruptZipStored,   "Wren.vst3/Contents/x64/Wren.vst3" },
        { "a flipped byte in deflated data",    PF::corruptZipDeflated, "VELTA_WREN.S2S" },
        { "a deflate stream cut short",         PF::corruptZipCutShort, "VELTA_WREN.S2S" }
    };

    // Lists the files at any depth in four destination folders, so even one file placed before the
    // damage was noticed makes the comparison with an empty list fail.
    auto placedFiles = []
    {
        juce::StringArray placed;

        for (auto* folder : { "c:\\VST2", "c:\\VST3", "c:\\Presets", "c:\\Repo" })
            for (auto& f : host (folder).findChildFiles (juce::File::findFiles, true))
                placed.add (f.getFullPathName());

        return placed;
    };

    answerer = [] (const juce::String&) { return (int) Session::answerCancel; };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store.setProviderFault ("providers", c.fault);
        questions.clear();
        // Cancel leaves the damaged archive in the stage area, and the next case would unpack that
        // one instead of its own.
        WinePaths::toHost ("c:\\Stage").deleteRecursively();

        auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });

        EXPECT_EQ (result, "ASTATUS101 Installation canceled");
        ASSERT_EQ (questions.size(), 1) << logText();
        EXPECT_EQ (questions[0], "MSG003;c:\\Stage\\VELTA/VELTA-WREN/VELTA-WREN-2.0.zip;" + c.entry);
        EXPECT_EQ (placedFiles(), juce::StringArray());
    }

    // the same product from an intact archive
    store.resetFaults();
    questions.clear();
    WinePaths::toHost ("c:\\Stage").deleteRecursively();

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();
    EXPECT_TRUE (questions.isEmpty());
    EXPECT_EQ (host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString(), "binary 2.0");
    EXPECT_EQ (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString(), "descriptor 2.0");
}

TEST_F (DownloadTest, ASessionsRequestsShareOneConnection)
{
    // the fixture's login was the store's first request
    ASSERT_EQ (store.getAcceptedConnections(), 1);

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    // Without real traffic in the log, an unchanged connection count would prove nothing.
    EXPECT_GE (store.getRequestLog().size(), 2) << "the retrieve request and the archive download at least";
    EXPECT_EQ (store.getAcceptedConnections(), 1);
}

TEST_F (DownloadTest, AFailedAlternateProviderRequestLeavesNoListOfAnotherArchive)
{
    // a list for one archive...
    auto finch = store.getBaseAddress() + "/providers/primary/VELTA-FINCH-1.1.zip";
    ASSERT_TRUE (session->requestAlternateProviders (finch).wasOk());
    ASSERT_FALSE (session->getAlternateProviders().isEmpty());

    // ...is gone when the request for the next one fails
    store.setAnswerFault ("/getOrvelantRetrieveProviderAddress", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    // A failed request has to empty the list: the old addresses lead to VELTA-FINCH, not to the
    // archive wanted now.
    EXPECT_TRUE (session->requestAlternateProviders (store.getBaseAddress() + "/providers/primary/VELTA-WREN-2.0.zip").failed());
    EXPECT_TRUE (session->getAlternateProviders().isEmpty());

    // in a job: the primary fails, the mirrors can't be asked for, nothing else is fetched
    ASSERT_TRUE (session->requestAlternateProviders (finch).failed());
    // The fault is lifted just long enough to load a list for VELTA-FINCH, then set again. The job
    // therefore starts with another archive's list, which it must not use for VELTA-WREN.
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

TEST_F (DownloadTest, WhatCantBeUnpackedIsSaidAsItIsAndDownloadedOnce)
{
    // archives written by other tools in place of the product's own
    auto source = TestEnvironment::makeTempFolder ("finch-source");
    ASSERT_TRUE (source.getChildFile ("VELTA_FINCH.S2S").replaceWithText ("descriptor 1.1"));
    auto served = catalogueFolder.getChildFile ("archives/VELTA-FINCH-1.1.zip");
    const auto python = "python3 " + ArchiveTools::quoted (ArchiveTools::getPythonWriter());
    const auto into = [&] (const char* mode)
    {
        return python + " " + mode + " " + ArchiveTools::quoted (served) + " " + ArchiveTools::quoted (source);
    };

    struct Case { const char* what; juce::String command, result; int questions; };
    // Encrypted and LZMA entries can't be unpacked however often they are downloaded, so the job
    // names the reason and asks nothing. A repeated name counts as damage and raises the question,
    // canceled here.
    const Case cases[] = {
        { "an encrypted entry", "cd " + ArchiveTools::quoted (source) + " && zip -qX -P secret " + ArchiveTools::quoted (served) + " VELTA_FINCH.S2S",
          "ASTATUS101 Entry VELTA_FINCH.S2S is encrypted", 0 },
        { "LZMA", into ("lzma"),
          "ASTATUS101 Entry VELTA_FINCH.S2S uses compression method 14 (LZMA), which this version can't unpack", 0 },
        // damaged: asked about, as any damaged download
        { "one name twice", into ("duplicate"), "ASTATUS101 Installation canceled", 1 },
    };

    answerer = [] (const juce::String&) { return (int) Session::answerCancel; };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // zip adds to an archive that already exists, so the old file has to go first.
        served.deleteFile();
        juce::String output;
        ASSERT_EQ (ArchiveTools::run (c.command, &output), 0) << output;

        questions.clear();
        store.clearRequestLog();
        WinePaths::toHost ("c:\\Stage").deleteRecursively();

        auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
        EXPECT_EQ (result, c.result) << logText();
        EXPECT_EQ (questions.size(), c.questions);
        EXPECT_EQ (countRequests ("/VELTA-FINCH-1.1.zip"), 1);
        EXPECT_FALSE (host ("c:\\VST3\\VELTA_FINCH.S2S").exists());
    }
}
