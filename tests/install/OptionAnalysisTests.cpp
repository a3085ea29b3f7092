/*
 * Checks which keys the analysis of option dependencies puts into the queue when a product is
 * installed or updated. Each test sends a session call through runJob, then compares the returned
 * status and the queue's exact text. Queue, request log and faults outlive a single run, so a test
 * clears or replaces them before it runs the next step.
 */
#include "InstallFixture.h"
#include "install/InstallQueue.h"

using OptionAnalysisTest = InstallFixture;

namespace
{
    // Compared as whole text, so field order, spacing and the numbers written as strings all have
    // to match what the analysis queues.
    const juce::String wrenInstallKey = "{\"type\": \"install\",\"active\": true,\"itemid\": \"VELTA-WREN\","
                                        "\"grantmasknum\": \"181255\",\"targetmasknum\": \"33798\",\"masterid\": \"VELTA_WREN\"}";
}

TEST_F (OptionAnalysisTest, NothingInstalledQueuesTheInstallOnly)
{
    auto result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "VELTA-WREN", 181255,
                                                                              vst3x64, "VELTA_WREN"); });
    EXPECT_EQ (result, "");
    EXPECT_EQ (queue, lines ({ wrenInstallKey }));

    // a key already queued (ignoring case) asks nothing
    store.clearRequestLog();
    // The entire key is lower-cased, so only a comparison that ignores case can find it and keep
    // the queue at one entry.
    queue = lines ({ wrenInstallKey.toLowerCase() });
    result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "VELTA-WREN", 181255,
                                                                         vst3x64, "VELTA_WREN"); });
    EXPECT_EQ (queue.size(), 1);
    // The log was emptied before this run, so even one lookup made ahead of the duplicate check
    // would show here.
    EXPECT_EQ (countRequests ("/getOrvelantRetrieveNew"), 0);
}

TEST_F (OptionAnalysisTest, CyclesOfInstalledOptionsEndAtKeysAlreadyQueued)
{
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "");
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); }), "");
    // Only keys from the analysis may be compared below, so whatever the two installs left is
    // dropped.
    queue.clear();

    // install Wren: its own update key only guards the walk back from Finch
    store.expireNextToken();
    auto result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "VELTA-WREN", 181255,
                                                                              vst3x64, "VELTA_WREN"); });
    EXPECT_EQ (result, "");
    // The order counts: the product asked for comes first, the option that depends on it follows.
    EXPECT_EQ (queue, lines ({ wrenInstallKey,
                               "{\"type\": \"update\",\"active\": true,\"orvfile\": \"c:/VST3/VELTA_FINCH.orv\",\"releaseid\": \"1.1\"}" }));

    // update Wren: Finch follows, and the walk back to Wren stops at Wren's key
    queue.clear();
    result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "2.0", "c:\\VST3\\VELTA_WREN.orv"); });
    EXPECT_EQ (result, "");
    // The path went in with backslashes and stands in the key with forward slashes. 2.0 is the
    // caller's release, while Finch's 1.1 is found by the walk.
    EXPECT_EQ (queue, lines ({ "{\"type\": \"update\",\"active\": true,\"orvfile\": \"c:/VST3/VELTA_WREN.orv\",\"releaseid\": \"2.0\"}",
                               "{\"type\": \"update\",\"active\": true,\"orvfile\": \"c:/VST3/VELTA_FINCH.orv\",\"releaseid\": \"1.1\"}" }));
}

TEST_F (OptionAnalysisTest, NoAnswerAndServerErrors)
{
    store.setAnswerFault ("/getOrvelantRetrieveNew", StoreServer::AnswerFault::emptyBody);
    auto result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "VELTA-WREN", 181255,
                                                                              vst3x64, "VELTA_WREN"); });
    EXPECT_EQ (result, "STATUS700");

    // a refusal is left to the job: the key stays, nothing is reported
    queue.clear();
    // This replaces the empty answer set above. The refusal's own code must not come back as the
    // result, unlike the missing answer, which gives STATUS700.
    store.setAnswerFault ("/getOrvelantRetrieveNew", StoreServer::AnswerFault::failureEnvelope, "STATUS602");
    result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "VELTA-WREN", 181255,
                                                                         vst3x64, "VELTA_WREN"); });
    EXPECT_EQ (result, "");
    EXPECT_EQ (queue, lines ({ wrenInstallKey }));
}
