/*
 * Measures how an install recovers when its download breaks off, by counting the bytes the
 * providers send and reading the log. useBigArchive has to run first: it rebuilds the archive,
 * records its size and digest and restarts the store. A test then sets provider faults, calls
 * install and compares the byte count with the archive's size. Faults can also be switched in
 * mid-install, through the progress callback and onFirstFailure. expectInstalled finally compares
 * the placed binary with the digest and looks for leftovers.
 */
#include "InstallFixture.h"
#include "platform/WinePaths.h"
#include "server/PartialDownload.h"
#include "support/ArchiveTools.h"
#include "support/TestEnvironment.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>

/**
    Downloads over a line that breaks: Wren 2.0's archive is made big (its plug-in binary, a
    stored entry, holds pseudo-random bytes) and the store's providers cut it short, ignore
    ranges or change the file between attempts. The store counts the body bytes it sent.
*/
class ResumeTest  : public InstallFixture
{
protected:
    static constexpr juce::int64 mib = 1024 * 1024;
    // Serves both as the archive's file name and as its key in the catalogue, so the two have to
    // stay equal.
    static constexpr const char* packedId = "VELTA-WREN-2.0";
    static constexpr const char* binary = "c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3";

    void TearDown() override
    {
        InstallFixture::TearDown();

        // the big files go at once: the next test makes its own
        if (bigBinary.existsAsFile())
            bigBinary.deleteFile();

        WinePaths::getDriveC().getChildFile ("Stage").deleteRecursively();
        WinePaths::getDriveC().getChildFile ("VST3").deleteRecursively();
    }

    /** Rebuilds Wren 2.0's archive with a plug-in binary of the given size, and restarts the
        store on it (the catalogue's size goes with it). */
    void useBigArchive (juce::int64 binaryBytes)
    {
        auto source = TestEnvironment::makeTempFolder ("big-wren");
        auto archive = catalogueFolder.getChildFile ("archives").getChildFile (juce::String (packedId) + ".zip");

        {
            // The inner scope closes the zip before the archive is deleted and written anew
            // further down.
            juce::ZipFile zip (archive);
            ASSERT_TRUE (zip.uncompressTo (source).wasOk());
        }

        bigBinary = source.getChildFile ("Wren.vst3/Contents/x64/Wren.vst3");
        {
            // JUCE's file stream opens an existing file at its end, so without this the new bytes
            // would follow the old binary.
            bigBinary.deleteFile();
            juce::FileOutputStream out (bigBinary);
            ASSERT_TRUE (out.openedOk());
            // 131072 words of eight bytes, which makes exactly 1 MiB per write.
            juce::HeapBlock<juce::uint64> block (mib / 8);
            // The state must not be zero, since the shifts and XORs below would then give zeros
            // for ever. A fixed start gives the same bytes in every run.
            juce::uint64 state = 0x9e3779b97f4a7c15ull;

            // The state carries on from block to block, so the file is not one block repeated, and
            // bytes put in the wrong place change the digest.
            for (juce::int64 done = 0; done < binaryBytes; done += mib)
            {
                for (juce::int64 i = 0; i < mib / 8; ++i)
                {
                    state ^= state << 13;  state ^= state >> 7;  state ^= state << 17;
                    block[i] = state;
                }

                // The last write is trimmed to the size asked for: 1.5 MiB would be written as 1
                // MiB and then 0.5 MiB.
                ASSERT_TRUE (out.write (block.get(), (size_t) juce::jmin (mib, binaryBytes - done)));
            }

            // The stream buffers its writes, so an error may show in the status only after the
            // flush.
            out.flush();
            ASSERT_TRUE (out.getStatus().wasOk());
        }

        binaryDigest = juce::MD5 (bigBinary).toHexString();
        // The zip tool updates an archive that exists instead of starting a new one, so the old
        // file goes first.
        archive.deleteFile();
        juce::String output;
        // Changing into the folder makes the entry names relative to it. Storing without
        // compression keeps the archive about as large as the binary, so a cut at a given byte
        // falls inside the binary's data.
        ASSERT_EQ (ArchiveTools::run ("cd " + ArchiveTools::quoted (source) + " && zip -0 -qrX "
                                        + ArchiveTools::quoted (archive) + " .", &output), 0) << output;
        archiveBytes = archive.getSize();

        auto catalogueFile = catalogueFolder.getChildFile ("catalogue.json");
        auto catalogue = juce::JSON::parse (catalogueFile);
        // The expected size has to follow the rebuilt archive, and the store is restarted below to
        // serve the changed catalogue.
        catalogue["archives"][packedId].getDynamicObject()->setProperty ("size", archiveBytes);
        ASSERT_TRUE (catalogueFile.replaceWithText (juce::JSON::toString (catalogue)));

        // Read before the stop, so that the store comes back on the same port.
        const auto port = store.getPort();
        store.stop();
        ASSERT_TRUE (store.start (catalogueFolder, port));
        logInWithPassword();
        // Clearing comes after the login, so the tests count only the requests of their own
        // install.
        store.clearRequestLog();
        clearLog();
    }

    juce::String install()
    {
        // The counter starts at zero for each install, which lets a test that installs several
        // times judge each one alone.
        store.resetProviderBytesSent();
        return runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    }

    /** The wire's bytes of the last install per archive byte. */
    double transferredRatio() const
    {
        // 1.0 means that nothing was sent twice. The archive size is zero until useBigArchive has
        // run.
        return (double) store.getProviderBytesSent() / (double) archiveBytes;
    }

    void expectInstalled()
    {
        auto placed = host (binary);
        ASSERT_TRUE (placed.existsAsFile());
        EXPECT_EQ (juce::MD5 (placed).toHexString(), binaryDigest);
        EXPECT_EQ (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString(), "descriptor 2.0");
        // A finished install leaves neither a partial download nor its record in the staging
        // folder.
        EXPECT_TRUE (host ("c:\\Stage").findChildFiles (juce::File::findFiles, true, "*.tmp;*.resume").isEmpty());
    }

    /** Called when a download fails: the test's reaction (a fault switched), once. */
    std::function<void()> onFirstFailure;

    // The context must be the running test object, because it is cast back without a check.
    static void progress (int phase, void* context, void*, const juce::String&, float, float, double, double)
    {
        auto* self = static_cast<ResumeTest*> (context);

        if (phase == 4 && self->onFirstFailure != nullptr)
        {
            // The reaction is taken out before it runs, so a later failure can't start it again. A
            // moved-from function has no defined content, hence the explicit reset.
            auto reaction = std::move (self->onFirstFailure);
            self->onFirstFailure = nullptr;
            reaction();
        }
    }

    juce::File bigBinary;
    juce::String binaryDigest;
    juce::int64 archiveBytes = 0;
};

TEST_F (ResumeTest, ALineThatDropsEvery50MiBCostsLittleMoreThanTheArchive)
{
    useBigArchive (512 * mib);
    // Each answer ends after 50 MiB, so a download that began again at zero every time could never
    // finish.
    store.setProviderFault ("primary", StoreServer::ProviderFault::dropAfter, 50 * mib);

    ASSERT_EQ (install(), "") << logText();

    const auto ratio = transferredRatio();
    std::printf ("\n512 MiB archive, connection dropped every 50 MiB: %lld bytes transferred for %lld, ratio %.3f\n",
                 (long long) store.getProviderBytesSent(), (long long) archiveBytes, ratio);
    EXPECT_LE (ratio, 1.1);
    // Ten full pieces bring 500 MiB, and the remaining 12 MiB and the zip's own headers need an
    // eleventh request.
    EXPECT_GE (countRequests ("/primary/VELTA-WREN-2.0.zip"), 11);
    EXPECT_EQ (countRequests ("/mirror1/VELTA-WREN-2.0.zip"), 0) << "every drop brought the file on: no try failed";
    EXPECT_TRUE (logText().contains ("Download continued from byte " + juce::String (50 * mib)));
    expectInstalled();
}

TEST_F (ResumeTest, AMirrorContinuesWhereThePrimaryDropped)
{
    useBigArchive (24 * mib);
    // Without this callback nothing would call onFirstFailure, and the primary would never be
    // switched.
    session->setProgressCallback (&ResumeTest::progress);
    const auto cut = archiveBytes * 4 / 10;
    store.setProviderFault ("primary", StoreServer::ProviderFault::dropAfter, cut);
    // Once the first piece is in, the primary gives nothing more. Left at dropAfter, it could
    // deliver the rest itself and the mirror would not be asked.
    onFirstFailure = [this] { store.setProviderFault ("primary", StoreServer::ProviderFault::fail); };

    ASSERT_EQ (install(), "") << logText();

    std::printf ("\nPrimary dropped at 40 %%: %lld bytes transferred for %lld\n",
                 (long long) store.getProviderBytesSent(), (long long) archiveBytes);
    // The primary sent the first 40 percent and the mirror the other 60, which adds up to the
    // archive only if the mirror began exactly at the cut.
    EXPECT_EQ (store.getProviderBytesSent(), archiveBytes) << "nothing came twice";
    EXPECT_EQ (countRequests ("/mirror1/VELTA-WREN-2.0.zip"), 1);
    EXPECT_TRUE (logText().contains ("Downloading file (alternate provider address 1) VELTA-WREN-2.0 ..."));
    EXPECT_TRUE (logText().contains ("Download continued from byte " + juce::String (cut))) << logText();
    expectInstalled();
}

TEST_F (ResumeTest, AnAnswerThatCantBeAppendedStartsTheFileAgain)
{
    useBigArchive (24 * mib);
    session->setProgressCallback (&ResumeTest::progress);

    using PF = StoreServer::ProviderFault;
    struct Case { const char* what; PF fault; };
    const Case cases[] = {
        { "the provider ignores ranges", PF::rangeIgnored },
        { "the file changed between the attempts", PF::changedFile },
    };

    const auto cut = 10 * mib;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Files from the previous case would let expectInstalled pass without a new install, or
        // give the download something to continue.
        WinePaths::getDriveC().getChildFile ("Stage").deleteRecursively();
        WinePaths::getDriveC().getChildFile ("VST3").deleteRecursively();
        store.resetFaults();
        clearLog();

        // the first answer breaks off; the next one can't continue it
        store.setProviderFault ("primary", PF::dropAfter, cut);
        store.setProviderFault ("primary", c.fault);
        // Clearing the faults first lifts the cut, so the second answer can run to its end while
        // the provider still can't continue the file. The case is captured by reference, which
        // holds because the reaction runs inside this round's install.
        onFirstFailure = [this, &c]
        {
            store.setProviderFault ("primary", PF::none);
            store.setProviderFault ("primary", c.fault);
        };

        ASSERT_EQ (install(), "") << logText();
        // The first 10 MiB are thrown away and the whole archive follows, so both answers count in
        // full.
        EXPECT_EQ (store.getProviderBytesSent(), cut + archiveBytes);
        EXPECT_TRUE (logText().contains ("Download started over: the whole file came again (HTTP 200)")) << logText();
        EXPECT_FALSE (logText().contains ("Download continued from byte"));
        expectInstalled();
    }
}

TEST_F (ResumeTest, APartialDownloadSurvivesTheProgramsStartAndAStop)
{
    useBigArchive (24 * mib);
    session->setProgressCallback (&ResumeTest::progress);

    // the job is stopped while the archive comes in
    store.setProviderFault ("primary", StoreServer::ProviderFault::slow);
    onFirstFailure = {};
    // The install keeps this thread busy, so the stop has to come from another one. It waits up to
    // two seconds for the partial file, then half a second more so that some bytes are recorded.
    auto worker = std::thread ([this]
    {
        for (int i = 0; i < 200 && ! host ("c:\\Stage\\VELTA\\VELTA-WREN\\VELTA-WREN-2.0.tmp").existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::Thread::sleep (500);
        session->getWorkerThread()->signalThreadShouldExit();
    });

    // Deliberately not an ASSERT: leaving the test before the join would destroy a running thread
    // object, which ends the program.
    EXPECT_EQ (install(), "ASTATUS100");
    worker.join();

    auto partial = host ("c:\\Stage\\VELTA\\VELTA-WREN\\VELTA-WREN-2.0.tmp");
    PartialDownload::Record record;
    ASSERT_TRUE (PartialDownload::readRecord (PartialDownload::recordFileFor (partial), record));
    EXPECT_GT (record.synced, 0);
    EXPECT_EQ (record.length, archiveBytes);
    // The file may already hold more bytes than the record vouches for, but never fewer.
    EXPECT_GE (partial.getSize(), record.synced);

    // the program's start keeps it, but not a partial download without a record, nor a
    // record's temporary file that a kill left
    auto unrecorded = host ("c:\\Stage\\VELTA\\VELTA-FINCH\\VELTA-FINCH-1.1.tmp");
    auto recordTemporary = host ("c:\\Stage\\VELTA\\VELTA-WREN\\VELTA-WREN-2.0.resume.orv.temp");
    ASSERT_TRUE (unrecorded.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (unrecorded.replaceWithText ("part"));
    ASSERT_TRUE (recordTemporary.replaceWithText ("{"));

    // A second session on the same settings plays the part of the restarted program.
    Session restarted (&settings, {});
    restarted.recoverInterruptedJob();
    ASSERT_TRUE (partial.existsAsFile());
    EXPECT_TRUE (PartialDownload::recordFileFor (partial).existsAsFile());
    EXPECT_FALSE (unrecorded.exists());
    EXPECT_FALSE (recordTemporary.exists());

    store.resetFaults();
    clearLog();
    ASSERT_EQ (install(), "") << logText();
    // The download goes on from the recorded count, not from the file's length: with 6 MiB
    // recorded, exactly the archive less 6 MiB is sent, even if the file had grown further.
    EXPECT_EQ (store.getProviderBytesSent(), archiveBytes - record.synced);
    EXPECT_TRUE (logText().contains ("Download continued from byte " + juce::String (record.synced))) << logText();
    expectInstalled();
}
