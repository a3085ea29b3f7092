/*
 * These tests drive Session::requestUserState against a local store and compare three things: the
 * request bodies the store received, the products and entries the session built from the answers,
 * and the log. An exchange first sends the descriptor paths to /getOrvelantMap in chunks, then
 * sends a check to /getOrvelantUpdates for an entry that has a history file beside its descriptor.
 * The tests log in first, since the exchange works with the token in the shared settings. Faults,
 * delays and token lifetimes are set on the store after the login, so that they strike the
 * exchange and not the login.
 */
#include "CatalogueFixture.h"
#include "scanner/Scanner.h"

#include <functional>

/** The catalogue fixture, with installed copies of the store's generated extra products. */
struct UserState  : public CatalogueFixture
{
    /** Makes the store generate count extra products and writes a descriptor and a history file
        for each; a history names its product, or an item the store doesn't know when known
        says so. The descriptors' paths, in order. */
    juce::StringArray installExtraProducts (int count, const std::function<bool (int)>& known = [] (int) { return true; })
    {
        store.setExtraPurchasedItems (count);
        juce::StringArray paths;

        for (int i = 1; i <= count; ++i)
        {
            // Five digits with leading zeros: item 7 becomes BENCH_00007.S2S with the id
            // BENCH-00007. Tests turn a path back into its number from the text after the last
            // underscore, so keep the number there.
            auto number = juce::String (i).paddedLeft ('0', 5);
            // Only the .orv file gets written in this loop. The .S2S path is just added to the
            // list, which is enough for a session that is given paths directly.
            paths.add (descriptorPath ("BENCH_" + number + ".S2S"));
            writeWindowsFile (descriptorPath ("BENCH_" + number + ".orv"),
                              "{\"itemId\":\"" + juce::String (known (i) ? "BENCH-" : "UNKNOWN-") + number + "\"}");
        }

        return paths;
    }
};

namespace
{
    /** The item text of a path as the body carries it: backslashes doubled. */
    juce::String itemText (const juce::String& path)
    {
        // Backslashes are the only characters escaped here, so a path with a quote in it needs its
        // expected text written out by hand.
        return "{\"masterId\":\"" + path.replace ("\\", "\\\\") + "\"}";
    }

    juce::StringArray chunkLines (const juce::StringArray& log)
    {
        juce::StringArray result;

        // Keeps the lines a chunk writes, among them the numbered items: "3: {...}" passes because
        // the text before the first ": " is all digits. The position must be above 0, since an
        // empty prefix would also count as digits only, and a line without ": " would be tested as
        // a whole.
        for (auto& line : log)
            if (line.startsWith ("Chunk no.: ") || line.startsWith ("Number of S2S files")
                 || (line.indexOf (": ") > 0 && line.upToFirstOccurrenceOf (": ", false, false).containsOnly ("0123456789")))
                result.add (line);

        return result;
    }
}

TEST_F (UserState, ThreePathsInChunksOfTwoMergeOneProductInTwoLetterCases)
{
    logIn();
    // Three paths in chunks of two make one request with two items and one with a single item.
    settings.chunkSize = 2;

    const juce::StringArray paths { descriptorPath ("MixA.S2S"), descriptorPath ("SynthMaster.S2S"),
                                    descriptorPath ("MixB.S2S") };
    // Only the middle path gets a history file, so just one check may go out for the three
    // entries.
    writeWindowsFile (descriptorPath ("SynthMaster.orv"), "{\"itemId\":\"SYNTH-1\"}");

    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());

    EXPECT_EQ (bodiesOf ("/getOrvelantMap"), lines ({
        tokenStart() + ",\"items\":[" + itemText (paths[0]) + "," + itemText (paths[1]) + "]}",
        tokenStart() + ",\"items\":[" + itemText (paths[2]) + "]}" }));

    // The item number runs on across chunks, so the second chunk starts with 3, while the count at
    // the end of a chunk covers that request alone.
    EXPECT_EQ (chunkLines (logLines()), lines ({
        "Chunk no.: 1",
        "1: " + itemText (paths[0]),
        "2: " + itemText (paths[1]),
        "Number of S2S files in request: 2",
        "Chunk no.: 2",
        "3: " + itemText (paths[2]),
        "Number of S2S files in request: 1" }));

    auto log = logText();
    EXPECT_TRUE (log.startsWith ("Session::requestUserState()\n"));
    EXPECT_TRUE (log.contains ("Session::loadUserState()\nSession::loadUserStateA()"));
    EXPECT_TRUE (log.contains ("Product MIXED-KEY already exists - data updated!"));
    EXPECT_TRUE (log.contains ("\nParsed response data\n{"));

    // "Mixed-Key" from the first chunk and "MIXED-KEY" from the second are one product
    auto& products = session->getInstalledProducts();
    ASSERT_EQ (products.size(), 2);
    // The merged product keeps the spelling that arrived first; the later "MIXED-KEY" only adds
    // its entry.
    EXPECT_EQ (products[0]->key, "Mixed-Key");
    EXPECT_EQ (products[1]->key, "SYNTH-1");

    auto& mixed = *products[0];
    ASSERT_EQ (mixed.entries.size(), 2);
    EXPECT_EQ (mixed.entries[0]->name, "Mixed One");
    EXPECT_EQ (mixed.entries[1]->name, "Mixed Two");
    EXPECT_EQ (mixed.entries[1]->path, paths[2]);
    // The entry from the second chunk must point at the product it was merged into, not at one
    // made for the second answer and then dropped.
    EXPECT_EQ (mixed.entries[1]->owner, &mixed);
    EXPECT_TRUE (mixed.entries[1]->availableUpdates.releases.isEmpty()) << "no history file, no check";

    auto& synthProduct = *products[1];
    EXPECT_EQ (synthProduct.values[0], 1);    // purchased
    EXPECT_EQ (synthProduct.values[1], 7);    // grant mask
    EXPECT_EQ (synthProduct.values[2], 5);    // releases
    ASSERT_EQ (synthProduct.entries.size(), 1);

    auto& synth = *synthProduct.entries[0];
    EXPECT_EQ (synth.path, paths[1]);
    EXPECT_EQ (synth.name, "Synth");
    EXPECT_EQ (synth.releaseId, "1.10");
    EXPECT_EQ (synth.releaseMasterId, "SynthMaster");
    EXPECT_EQ (synth.thumbId, "products/synth.png");
    EXPECT_TRUE (thumbnailsFolder.getChildFile ("synth.png").existsAsFile());

    // the one entry with a history file was checked while the answer was read
    EXPECT_EQ (bodiesOf ("/getOrvelantUpdates"), juce::StringArray (tokenStart() + ",\"history\":{\"itemId\":\"SYNTH-1\"}}"));
    EXPECT_TRUE (synth.availableUpdates.succeeded);
    EXPECT_EQ (synth.availableUpdates.statusCode, "STATUS200");

    juce::StringArray releaseIds;

    for (auto* r : synth.availableUpdates.releases)
        releaseIds.add (r->releaseId);

    // newest first, compared as versions: 10 before 9, 1.10 before 1.9
    EXPECT_EQ (releaseIds, juce::StringArray ({ "10", "9", "1.10", "1.9", "1.2" }));

    // Index 2 is release 1.10, which comes after 10 and 9 in the sorted list. It is the same
    // release the entry itself reports.
    auto& newest = *synth.availableUpdates.releases[2];
    EXPECT_EQ (newest.releaseSize, 12345.0f);
    EXPECT_EQ (newest.releaseLongDesc, "Version 1.10");
    EXPECT_EQ (newest.releaseDate, "20240110");
    EXPECT_TRUE (log.contains ("Session::checkForUpdatesOrv()"));
    EXPECT_TRUE (log.contains ("Parsed response data (5 available updates)\n{"));
    // The log carries the items sent and the parsed answers, but the token must not appear
    // anywhere in it.
    EXPECT_FALSE (log.contains (settings.token));
}

// Three entries cover three states of the history file: empty for Synth, filled for Beta and
// absent for Alpha. That makes two checks, and the failure of one must leave both the other check
// and the result of the whole exchange as they are.
TEST_F (UserState, AnEmptyHistoryIsSentAsNullAndItsFailureStaysWithThatEntry)
{
    logIn();

    const juce::StringArray paths { descriptorPath ("SynthMaster.S2S"), descriptorPath ("BetaMaster.S2S"),
                                    descriptorPath ("AlphaMaster.S2S") };
    // The file exists but holds nothing, which still causes a check. A missing file, as for
    // AlphaMaster, causes none.
    writeWindowsFile (descriptorPath ("SynthMaster.orv"), {});
    writeWindowsFile (descriptorPath ("BetaMaster.orv"), "{\"itemId\":\"BETA-1\"}");

    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());

    // the store refuses a null history; the other entry's check goes on (the checks are sent
    // together, so the store may see them in either order)
    auto bodies = bodiesOf ("/getOrvelantUpdates");
    // Sorting fixes the order for the comparison. Both bodies are alike up to the history value,
    // where "null" sorts before "{".
    bodies.sort (false);
    EXPECT_EQ (bodies, lines ({
        tokenStart() + ",\"history\":null}",
        tokenStart() + ",\"history\":{\"itemId\":\"BETA-1\"}}" }));

    auto& products = session->getInstalledProducts();
    ASSERT_EQ (products.size(), 3);
    // The paths were given as Synth, Beta, Alpha, yet the products are expected in the order of
    // their keys, so the indexes below follow the keys.
    EXPECT_EQ (products[0]->key, "ALPHA-1");
    EXPECT_EQ (products[1]->key, "BETA-1");
    EXPECT_EQ (products[2]->key, "SYNTH-1");

    auto& synthUpdates = products[2]->entries[0]->availableUpdates;
    EXPECT_FALSE (synthUpdates.succeeded);
    EXPECT_EQ (synthUpdates.statusCode, "STATUS500");
    EXPECT_TRUE (synthUpdates.releases.isEmpty());

    auto& betaUpdates = products[1]->entries[0]->availableUpdates;
    EXPECT_TRUE (betaUpdates.succeeded);
    ASSERT_EQ (betaUpdates.releases.size(), 1);
    EXPECT_EQ (betaUpdates.releases[0]->releaseId, "2.0");
}

TEST_F (UserState, ManyChecksGoOutTogetherAndEachEntryKeepsItsOwnAnswer)
{
    // More entries than requests in flight; every second history names an item the store
    // doesn't know, so an answer read into the wrong entry shows.
    constexpr int count = 3 * Session::maxRequestsAtOnce + 1;
    // Even numbers get a history the store knows and odd ones an unknown item: BENCH_00002.orv
    // names BENCH-00002, BENCH_00001.orv names UNKNOWN-00001. Neighbouring entries therefore
    // expect opposite answers.
    const auto paths = installExtraProducts (count, [] (int i) { return i % 2 == 0; });

    logIn();
    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());
    // One check for one entry, failed ones included: a refusal with STATUS602 is not sent again.
    EXPECT_EQ (bodiesOf ("/getOrvelantUpdates").size(), count);

    int checked = 0;

    for (auto* product : session->getInstalledProducts())
    {
        for (auto* entry : product->entries)
        {
            // The expected answer comes from the entry's own path and not from its place in the
            // list. "00007.S2S" reads as 7, which is odd, so that entry must hold STATUS602 and no
            // releases.
            const auto known = entry->path.fromLastOccurrenceOf ("_", false, false).getIntValue() % 2 == 0;
            auto& updates = entry->availableUpdates;
            EXPECT_EQ (updates.succeeded, known) << entry->path;
            EXPECT_EQ (updates.statusCode, known ? "STATUS200" : "STATUS602") << entry->path;
            EXPECT_EQ (updates.releases.isEmpty(), ! known) << entry->path;
            ++checked;
        }
    }

    // Without this count the loops would also pass on an empty product list or with entries
    // missing.
    EXPECT_EQ (checked, count);
}

TEST_F (UserState, ChecksAnsweredWithAnExpiredTokenAreSentAgainWithANewOne)
{
    constexpr int count = 2 * Session::maxRequestsAtOnce;
    const auto paths = installExtraProducts (count);

    logIn();

    // the token lasts the map and a few checks; the rest come back "STATUS604"
    store.setTokenLifetime (4, 0);
    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());

    int checked = 0;

    for (auto* product : session->getInstalledProducts())
        for (auto* entry : product->entries)
        {
            // An entry whose first check was refused must end up like the others, with the answer
            // to the repeated check and no trace of the expired token.
            EXPECT_TRUE (entry->availableUpdates.succeeded) << entry->path << " " << entry->availableUpdates.statusCode;
            EXPECT_FALSE (entry->availableUpdates.releases.isEmpty()) << entry->path;
            ++checked;
        }

    EXPECT_EQ (checked, count);
    // Only a lower bound is certain, because the number of refused checks depends on how many were
    // in flight when the token ran out.
    EXPECT_GT (bodiesOf ("/getOrvelantUpdates").size(), count) << "the refused ones went again";
}

TEST_F (UserState, AStopDuringTheChecksEndsThemAllWithinASecond)
{
    // A job's exchange: the checks wait on a slow store when the job is stopped.
    constexpr int count = 3 * Session::maxRequestsAtOnce;
    const auto paths = installExtraProducts (count);

    logIn();
    store.setDelay (400);

    // Runs the exchange on a thread of its own, so that the test's thread can watch the store and
    // give the stop at a chosen moment.
    struct Job  : public juce::Thread
    {
        Job (Session& s, const juce::StringArray& p)  : juce::Thread ("user state"), session (s), paths (p) {}

        void run() override
        {
            // Ties the exchange to this thread, which is how signalThreadShouldExit() reaches the
            // requests in flight. It is undone before run() ends, because the session outlives the
            // job, a local of the test.
            session.setWorkerThread (this);
            outcome = session.requestUserState (userName, password, paths);
            session.setWorkerThread (nullptr);
        }

        Session& session;
        juce::StringArray paths;
        // juce::Result has no public default constructor, so the member needs a starting value
        // until run() assigns the real one.
        juce::Result outcome = juce::Result::ok();
    };

    Job job (*session, paths);
    job.startThread();

    // once the first checks are at the store (the map's answer has been read)
    for (int waited = 0; bodiesOf ("/getOrvelantUpdates").isEmpty() && waited < 10000; waited += 10)
        juce::Thread::sleep (10);

    // The wait above also ends after about ten seconds without a check, and a stop given then
    // would test nothing.
    ASSERT_FALSE (bodiesOf ("/getOrvelantUpdates").isEmpty());
    const auto stopped = juce::Time::getMillisecondCounterHiRes();
    job.signalThreadShouldExit();
    // The five seconds only keep a hanging job from blocking the test run; the limit being tested
    // is the second measured on the next line.
    ASSERT_TRUE (job.waitForThreadToExit (5000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stopped, 1000.0);
    store.setDelay (0);

    // no check started after the stop, and none counts as answered
    EXPECT_LE (bodiesOf ("/getOrvelantUpdates").size(), Session::maxRequestsAtOnce);

    for (auto* product : session->getInstalledProducts())
        for (auto* entry : product->entries)
        {
            EXPECT_FALSE (entry->availableUpdates.succeeded) << entry->path;
            // A stopped check carries the session's own code ASTATUS100 rather than a STATUS code
            // as in the store's answers, whether it was in flight or still waiting.
            EXPECT_EQ (entry->availableUpdates.statusCode, "ASTATUS100") << entry->path;
        }
}

TEST_F (UserState, AnEntryNamedTwiceIsKeptOnce)
{
    logIn();
    // With one path to a chunk the two spellings travel in separate requests, so the duplicate has
    // to be recognised across answers.
    settings.chunkSize = 1;
    writeWindowsFile (descriptorPath ("SynthMaster.orv"), "{\"itemId\":\"SYNTH-1\"}");

    // the same file twice, the second time in other letters
    const juce::StringArray paths { descriptorPath ("SynthMaster.S2S"), descriptorPath ("SYNTHMASTER.s2s") };
    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());

    EXPECT_EQ (bodiesOf ("/getOrvelantMap").size(), 2);
    ASSERT_EQ (session->getInstalledProducts().size(), 1);
    EXPECT_EQ (session->getInstalledProducts()[0]->entries.size(), 1);
    // The first spelling wins: the path stays as it was first given and the second one is dropped.
    EXPECT_EQ (session->getInstalledProducts()[0]->entries[0]->path, paths[0]);
    EXPECT_EQ (bodiesOf ("/getOrvelantUpdates").size(), 1) << "one check per entry created";
    EXPECT_TRUE (logText().contains ("Product SYNTH-1 already exists - data updated!"));
}

TEST_F (UserState, AFailedChunkEndsTheExchangeAndKeepsWhatCameBefore)
{
    logIn();
    settings.chunkSize = 1;

    // the token lasts one request, and the renewal before the second chunk fails
    store.setTokenLifetime (1, 0);
    store.failNextLogins (3);

    const juce::StringArray paths { descriptorPath ("MixA.S2S"), descriptorPath ("SynthMaster.S2S"),
                                    descriptorPath ("BetaMaster.S2S") };
    EXPECT_EQ (session->requestUserState (userName, password, paths).getErrorMessage(), "STATUS500");

    // MixA uses up the token and is answered. SynthMaster is sent and refused, and with the
    // renewal failing it can't go again, so BetaMaster's turn never comes.
    EXPECT_EQ (bodiesOf ("/getOrvelantMap").size(), 2) << "the third chunk is never sent";
    ASSERT_EQ (session->getInstalledProducts().size(), 1);
    EXPECT_EQ (session->getInstalledProducts()[0]->key, "Mixed-Key");

    // the next exchange starts from nothing; no paths send nothing
    store.resetFaults();
    store.setTokenLifetime (0, 0);
    // Emptied so that the last check sees only what the exchange without paths sends.
    store.clearRequestLog();
    EXPECT_TRUE (session->requestUserState (userName, password, juce::StringArray()).wasOk());
    // Mixed-Key was still in the list before this call, so an empty list shows that an exchange
    // clears the old result even when it has nothing to send.
    EXPECT_TRUE (session->getInstalledProducts().isEmpty());
    EXPECT_TRUE (store.getRequestLog().isEmpty());
}

TEST_F (UserState, AnExpiredTokenSendsTheSameChunkAgain)
{
    logIn();
    store.expireNextToken();

    const juce::StringArray paths { descriptorPath ("MixA.S2S") };
    ASSERT_TRUE (session->requestUserState (userName, password, paths).wasOk());

    auto bodies = bodiesOf ("/getOrvelantMap");
    ASSERT_EQ (bodies.size(), 2);
    // tokenStart() is read after the exchange, so the second body must match the session as it
    // stands after the renewal, with the item unchanged.
    EXPECT_EQ (bodies[1], tokenStart() + ",\"items\":[" + itemText (paths[0]) + "]}");
    EXPECT_EQ (session->getInstalledProducts().size(), 1);
}

TEST_F (UserState, ADescriptorPathIsSentAsAJsonValue)
{
    // Windows forbids quotes in names, the host's file system does not.
    logIn();
    const juce::String path ("z:\\home\\user\\Odd \"Q\" Folder\\SynthMaster.S2S");

    // Quotes gain a backslash and backslashes are doubled. Without that the quote before Q would
    // end the JSON string early and break the whole body.
    EXPECT_EQ (Session::makeUserStateItem (path),
               "{\"masterId\":\"z:\\\\home\\\\user\\\\Odd \\\"Q\\\" Folder\\\\SynthMaster.S2S\"}");

    ASSERT_TRUE (session->requestUserState (userName, password, juce::StringArray (path)).wasOk());
    ASSERT_EQ (session->getInstalledProducts().size(), 1);
    // The escaping belongs to the request alone; the entry has the path back in its plain form.
    EXPECT_EQ (session->getInstalledProducts()[0]->entries[0]->path, path);
}

TEST_F (UserState, TheScannersProductFilesAreSent)
{
    logIn();

    // Unlike the lists of paths in the other tests, these files must exist on disk, because the
    // scanner finds them by searching the folder.
    for (auto* name : { "SynthMaster.S2S", "MixA.S2S" })
        writeWindowsFile (descriptorPath (name), "descriptor");

    Scanner scanner (nullptr, LogCallback());
    scanner.addSearchPath (descriptorPath ({}), true, UserDefined, true, 0);
    scanner.scan();
    ASSERT_EQ (scanner.getProductFiles().size(), 2);

    ASSERT_TRUE (session->requestUserState (userName, password, scanner).wasOk());

    juce::StringArray expectedItems;

    // The expected items follow the scanner's own order, as the order in which a folder lists its
    // files is not fixed.
    for (auto& path : scanner.getProductFiles())
        expectedItems.add (itemText (path));

    EXPECT_EQ (session->getUserStateItems(), expectedItems);
    // Both files fit in one chunk at the fixture's chunk size, so a single body is expected.
    EXPECT_EQ (bodiesOf ("/getOrvelantMap"),
               juce::StringArray (tokenStart() + ",\"items\":[" + expectedItems.joinIntoString (",") + "]}"));
    EXPECT_EQ (session->getInstalledProducts().size(), 2);
}
