/*
 * Runs the update check against a test store and verifies the questions asked, the requests made
 * and the files left behind. The fixture lays out an installed program tagged OLD and an archive
 * holding one tagged NEW, so the bytes of a file tell which copy is in place. Each runCheck builds
 * a fresh updater on the shared session, and its callbacks write into the fixture's lists and
 * counters. Those keep growing over several runs in one test, so a test clears what it compares
 * exactly. Faults, versions and the archive are set on the store before the run that should meet
 * them.
 */
#include "support/StoreTestBase.h"
#include "support/TestEnvironment.h"
#include "platform/WinePaths.h"
#include "selfupdate/ProgramUpdateFiles.h"
#include "selfupdate/ProgramUpdater.h"

#include <sys/stat.h>

using juce::File;
using juce::MemoryBlock;
using juce::String;
using juce::StringArray;

namespace juce
{
    // Stands in the juce namespace because GoogleTest finds PrintTo through the namespace of the
    // argument's type. A failed comparison then prints the lines on one row, parted by bars.
    void PrintTo (const StringArray& lines, std::ostream* out)   { *out << lines.joinIntoString ("|").quoted(); }
}

namespace
{
    using Entries = std::vector<std::pair<String, MemoryBlock>>;

    // The terminating zero is not counted, so "x" gives a block of one byte.
    MemoryBlock bytesOf (const String& text)    { return MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // Builds the archive in memory. Entry names go in as given, so a test can also make an entry
    // whose path climbs out with "..".
    MemoryBlock makeZip (const Entries& entries)
    {
        juce::ZipFile::Builder builder;

        // The builder owns the streams, but each stream only refers to the bytes of its entry
        // (false means no copy). The entries must therefore stay alive until writeToStream has
        // read them.
        for (auto& entry : entries)
            builder.addEntry (new juce::MemoryInputStream (entry.second, false), 6, entry.first, juce::Time::getCurrentTime());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** The stand-in program with a three-byte tag appended. */
    MemoryBlock taggedProgram (const char* tag)
    {
        MemoryBlock bytes;
        // EXPECT rather than ASSERT, since a GoogleTest ASSERT needs a function that returns void.
        EXPECT_TRUE (File (ORVELANT_FIXTURE_PROGRAM).loadFileAsData (bytes));
        bytes.append (tag, 3);
        return bytes;
    }

    // Looks at the owner's execute bit; a missing file counts as not executable because stat
    // fails.
    bool isExecutable (const File& file)
    {
        struct stat st {};
        return stat (file.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
    }

    String waitForText (const File& file)
    {
        for (int i = 0; i < 1000 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        // If the wait ran out, this gives an empty string, and the caller's comparison fails
        // instead of the test hanging.
        return file.loadFileAsString();
    }
}

/**
    A store with a program archive of our own, an installed program (the stand-in program as
    "orvelant" and a skin) in a program folder, a stage area, and a ProgramUpdater whose
    questions are answered from a list and whose exit is caught.
*/
class SelfUpdateTest  : public StoreTestBase
{
protected:
    void SetUp() override
    {
        programFolder = TestEnvironment::makeTempFolder ("installed program");
        stageArea = TestEnvironment::makeTempFolder ("stage area");

        oldProgram = taggedProgram ("OLD");
        newProgram = taggedProgram ("NEW");
        ASSERT_TRUE (programFolder.getChildFile ("orvelant").replaceWithData (oldProgram.getData(), oldProgram.getSize()));
        // Writing data to a new file does not make it executable, so the installed program gets
        // its mode here.
        ASSERT_EQ (chmod (programFolder.getChildFile ("orvelant").getFullPathName().toRawUTF8(), 0755), 0);
        // The folder is spelt Resources/Skin on disk but resources/skin in the archive and in the
        // script, so the update has to find it without regard to case.
        ASSERT_TRUE (programFolder.getChildFile ("Resources/Skin").createDirectory().wasOk());
        ASSERT_TRUE (programFolder.getChildFile ("Resources/Skin/header.png").replaceWithText ("old header"));
        // This file has no counterpart in the archive; it shows whether the old skin is cleared
        // before the new one is copied.
        ASSERT_TRUE (programFolder.getChildFile ("Resources/Skin/stale.png").replaceWithText ("stale"));

        setArchive ({ { "ORVELANT/orvelant", newProgram },
                      { "ORVELANT/resources/skin/header.png", bytesOf ("new header") },
                      { "ORVELANT/resources/skin/update.png", bytesOf ("new update") },
                      { "ORVELANT/readme.txt", bytesOf ("Orvelant Desktop 2.6.040") } });

        // One version string feeds three members: channel (2, "2.6.036") gets the id "ORV-2.6.036"
        // and the description "Orvelant Desktop 2.6.036".
        auto channel = [] (int number, const char* version)
        {
            return object ({ { "channel", number }, { "id", String ("ORV-") + version },
                             { "version", version }, { "desc", String ("Orvelant Desktop ") + version } });
        };

        // Neither channel is above the 2.6.037 that runCheck passes as the installed version, so a
        // test sees an offer only after raising one with setProgramVersion.
        auto catalogue = object ({
            { "providers", juce::Array<juce::var> { "primary", "mirror1", "mirror2" } },
            { "program", object ({ { "archive", "program/orvelant.zip" },
                                   { "channels", juce::Array<juce::var> { channel (1, "2.6.037"), channel (2, "2.6.036") } } }) },
            { "users", juce::Array<juce::var>() },
            { "items", juce::Array<juce::var>() },
            { "archives", object ({}) } });

        startStore (catalogue, "user@example.com", "pw");

        // The stage area path ends in a backslash because folder names are appended to it
        // directly; the program folder has none.
        settings.stageAreaPath = WinePaths::toWindows (stageArea) + "\\";
        settings.programFolder = WinePaths::toWindows (programFolder);
    }

    // Overwrites the file the catalogue names as the program archive. A later call replaces it for
    // the following runs, and nothing puts the first archive back within a test.
    void setArchive (const Entries& entries)
    {
        writeCatalogueFile ("program/orvelant.zip", makeZip (entries));
    }

    /** Runs the check; the message box answers from the list (OK when it runs out). */
    ProgramUpdater::Outcome runCheck (juce::Array<int> answers = {})
    {
        ProgramUpdater::Callbacks callbacks;
        callbacks.setBusy = [this] (bool busy) { busyChanges.add (busy); };
        callbacks.showStatus = [this] (const String& text) { statuses.add (text); };
        // The list is captured by value and used up call by call, hence mutable. With { 64 } the
        // first box gets 64 and any later one gets 1.
        callbacks.showMessageBox = [this, answers] (const StringArray& lines, int flags) mutable
        {
            messages.add (lines.joinIntoString ("\n"));
            EXPECT_EQ (flags, 1);
            return answers.isEmpty() ? 1 : answers.removeAndReturn (0);
        };
        callbacks.quit = [this] { ++quitRequests; };
        callbacks.refresh = [this] { ++refreshes; };
        // Unlike a real exit this returns, so the updater carries on and run() can still hand back
        // its outcome.
        callbacks.exitProcess = [this] (int code) { exitCode = code; };

        ProgramUpdater updater (*session, "2.6.037", callbacks);
        return updater.run();
    }

    // Matches part of the path: "orvelant.zip" counts downloads from all providers together, while
    // a path with a provider's name counts that one alone. The count starts at the last
    // clearRequestLog.
    int countRequests (const String& pathPart) const
    {
        int n = 0;

        for (auto& request : store.getRequestLog())
            if (request.path.contains (pathPart))
                ++n;

        return n;
    }

    /** The program folder exactly as it was installed. */
    void expectProgramUntouched()
    {
        MemoryBlock program;
        EXPECT_TRUE (programFolder.getChildFile ("orvelant").loadFileAsData (program));
        EXPECT_TRUE (program == oldProgram);
        EXPECT_FALSE (programFolder.getChildFile ("orvelant_old").exists());
        EXPECT_EQ (programFolder.getChildFile ("Resources/Skin/header.png").loadFileAsString(), "old header");
        // Still the starting value, so no run in this test has asked to exit. This makes the
        // helper unsuitable after a successful update.
        EXPECT_EQ (exitCode, -1);
    }

    File programFolder, stageArea;
    MemoryBlock oldProgram, newProgram;

    // These fields collect across all runs of a test; -1 in exitCode means the exit callback was
    // never called.
    juce::Array<bool> busyChanges;
    StringArray statuses, messages;
    int quitRequests = 0, refreshes = 0, exitCode = -1;

    static constexpr const char* offerOnChannel2 = "Update channel: 2\n\nOrvelant will be updated to version 2.6.040\n";
};

//==============================================================================
TEST_F (SelfUpdateTest, VersionCheckReadsTheChannelsAnswer)
{
    // Only the version is raised on the server. The id and description checked below still say
    // 2.6.036, which shows that the version is not derived from either of them.
    store.setProgramVersion (2, "2.6.040");

    ASSERT_TRUE (session->checkForProgramUpdate (2).wasOk());
    EXPECT_EQ (bodiesOf ("/getOrvelantVersion"), StringArray ({ "{\"orvelant_channel\":2}" }));

    auto& record = session->getProgramUpdate();
    EXPECT_EQ (record.id, "ORV-2.6.036");
    EXPECT_EQ (record.version, "2.6.040");
    EXPECT_EQ (record.description, "Orvelant Desktop 2.6.036");
    EXPECT_EQ (record.windowsProviderAddress, store.getBaseAddress() + "/providers/primary/orvelant.zip");
    EXPECT_EQ (session->getPrimaryProviderAddress(), record.windowsProviderAddress);

    auto log = logLines();
    EXPECT_EQ (log[0], "Session::checkForProgramUpdate()");
    EXPECT_TRUE (log.contains ("Session::loadProgramUpdate()"));
    EXPECT_TRUE (log[log.size() - 1].startsWith ("Parsed response data\n"));

    // An answer of the wrong shape is reported as an internal error, whereas the failure envelope
    // below passes its own text on as the message.
    store.setAnswerFault ("/getOrvelantVersion", StoreServer::AnswerFault::threeMembers);
    EXPECT_EQ (session->checkForProgramUpdate (1).getErrorMessage(),
               "Internal - programUpdateParsedResponse() failed - retObject is missing");

    store.setAnswerFault ("/getOrvelantVersion", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    EXPECT_EQ (session->checkForProgramUpdate (1).getErrorMessage(), "STATUS500");
}

// The installed 2.6.037 is passed as 26037, without its dots. In that form 2.7.0 is "270", which
// sorts after "26037" as text though it is the smaller number, and 2.10.0 is "2100", which sorts
// before it because 1 comes before 6.
TEST_F (SelfUpdateTest, ComparesVersionsAsText)
{
    struct Case { const char* received; bool newer; };
    const Case cases[] = {
        { "2.6.040", true }, { "2.6.038", true }, { "2.7.0", true }, { "3.0.0", true },
        { "2.6.037", false }, { "2.6.036", false }, { "2.10.0", false }, { "", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProgramUpdater::isNewer (ProgramUpdater::versionDigits (c.received), "26037"), c.newer) << c.received;
}

TEST_F (SelfUpdateTest, NothingNewerMeansNoQuestionAndNoDownload)
{
    // One lower version, one that is lower only when compared as text, and one equal to the
    // installed version.
    for (auto* channel2 : { "2.6.036", "2.10.0", "2.6.037" })
    {
        store.setProgramVersion (2, channel2);
        messages.clear();
        clearLog();

        EXPECT_EQ (runCheck(), ProgramUpdater::Outcome::upToDate) << channel2;
        EXPECT_TRUE (messages.isEmpty());
        EXPECT_TRUE (logLines().contains ("Checking for Orvelant update - channel 1"));
        EXPECT_TRUE (logLines().contains ("Checking for Orvelant update - channel 2"));
    }

    EXPECT_EQ (countRequests ("orvelant.zip"), 0);
    // The list is not cleared in the loop, so three runs leave three pairs: busy is switched on
    // and off again once per run, also when there is nothing to do.
    EXPECT_EQ (busyChanges, juce::Array<bool> ({ true, false, true, false, true, false }));
    EXPECT_EQ (refreshes, 3);
    EXPECT_EQ (statuses[0], "Checking for update");
    expectProgramUntouched();
}

TEST_F (SelfUpdateTest, TheAnswerToTheOfferDecides)
{
    // An answer of 1 accepts the offer; these are answers that do not. 64 only ends the check,
    // while 0 and 2 also ask the program to quit.
    struct Case { int answer; ProgramUpdater::Outcome outcome; int quits; };
    const Case cases[] = {
        { 64, ProgramUpdater::Outcome::declined,      0 },    // OK with Shift and Ctrl held
        { 0,  ProgramUpdater::Outcome::quitRequested, 1 },    // closed with Escape or the close button
        { 2,  ProgramUpdater::Outcome::quitRequested, 1 },
    };

    // Only channel 2 is newer: the offer names it.
    store.setProgramVersion (2, "2.6.040");

    for (auto& c : cases)
    {
        messages.clear();
        // Reset for each case, as quits is the number for one run and not a running total.
        quitRequests = 0;

        EXPECT_EQ (runCheck ({ c.answer }), c.outcome) << c.answer;
        EXPECT_EQ (messages, StringArray ({ offerOnChannel2 })) << c.answer;
        EXPECT_EQ (quitRequests, c.quits);
    }

    // A newer channel 1 is offered first, and a refusal ends the check there.
    store.setProgramVersion (1, "2.6.039");
    store.clearRequestLog();
    messages.clear();
    EXPECT_EQ (runCheck ({ 64 }), ProgramUpdater::Outcome::declined);
    EXPECT_EQ (messages, StringArray ({ "Update channel: 1\n\nOrvelant will be updated to version 2.6.039\n" }));
    // Channel 2 still offers 2.6.040, so a single version request proves that it was not asked
    // after the refusal.
    EXPECT_EQ (countRequests ("/getOrvelantVersion"), 1);

    EXPECT_EQ (countRequests ("orvelant.zip"), 0);
    expectProgramUntouched();
}

TEST_F (SelfUpdateTest, UpdateSwapsTheProgramAndStartsTheNewOne)
{
    // A channel whose check fails is passed over without a word.
    store.setAnswerFault ("/getOrvelantVersion", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    // The fault sits on the path both channels use, so the newer version on channel 2 stays unseen
    // in the first run. Lifting the faults keeps the version, and the second run finds it.
    store.setProgramVersion (2, "2.6.040");
    EXPECT_EQ (runCheck(), ProgramUpdater::Outcome::upToDate);
    EXPECT_TRUE (messages.isEmpty());
    store.resetFaults();
    statuses.clear();

    // No answers are given, so both the offer and the restart message are answered with 1.
    EXPECT_EQ (runCheck(), ProgramUpdater::Outcome::restarting);
    EXPECT_EQ (exitCode, 1);
    EXPECT_EQ (messages, StringArray ({ offerOnChannel2, "Orvelant Desktop will now restart" }));
    EXPECT_EQ (statuses, StringArray ({ "Checking for update", "Updating Orvelant" }));
    EXPECT_TRUE (logLines().contains ("Executing self-update script and restarting Orvelant Desktop..."));

    // The new program, runnable, in place of the old one, which is kept under its old name.
    MemoryBlock installed, kept;
    // Read straight after the run without waiting, so the swap has to be complete when run()
    // returns. Only the started program runs on by itself and is waited for.
    ASSERT_TRUE (programFolder.getChildFile ("orvelant").loadFileAsData (installed));
    ASSERT_TRUE (programFolder.getChildFile ("orvelant_old").loadFileAsData (kept));
    EXPECT_TRUE (installed == newProgram);
    EXPECT_TRUE (kept == oldProgram);
    // Right bytes without the execute bit would leave a program that cannot be started again.
    EXPECT_TRUE (isExecutable (programFolder.getChildFile ("orvelant")));

    // The skin is the archive's, and only the archive's.
    auto skin = programFolder.getChildFile ("Resources/Skin");
    EXPECT_EQ (skin.getChildFile ("header.png").loadFileAsString(), "new header");
    EXPECT_EQ (skin.getChildFile ("update.png").loadFileAsString(), "new update");
    EXPECT_FALSE (skin.getChildFile ("stale.png").exists());

    // The script started the new program.
    EXPECT_EQ (waitForText (programFolder.getChildFile ("started.txt")).trim(), "started NEW");

    // The script as it was written, beside the stage area's temporary folder.
    auto e = WinePaths::toWindows (programFolder);
    auto u = settings.stageAreaPath + "UPDATE\\ORVELANT\\temp0\\ORVELANT";
    // The order of the lines matters. The skin is emptied before the copy, or stale files would
    // stay; an earlier orvelant_old is deleted first because ren does not overwrite; and the start
    // comes last, when the new program is in place.
    EXPECT_EQ (stageArea.getChildFile ("OrvelantTemp/orvelant_update.cmd").loadFileAsString(),
               "@echo off\n"
               "del /q \"" + e + "\\resources\\skin\\*.*\" > nul\n"
               "copy \"" + u + "\\resources\\skin\\*.*\" \"" + e + "\\resources\\skin\\\" > nul\n"
               "del /q \"" + e + "\\orvelant_old\" > nul\n"
               "ren \"" + e + "\\orvelant\" \"orvelant_old\" > nul\n"
               "copy \"" + u + "\\orvelant\" \"" + e + "\\\" > nul\n"
               "start \"orvelant\" \"" + e + "\\orvelant\"\n");

    // The next start removes the old program.
    EXPECT_TRUE (ProgramUpdateFiles::removeOldProgram (settings.programFolder));
    EXPECT_FALSE (programFolder.getChildFile ("orvelant_old").exists());
    EXPECT_TRUE (programFolder.getChildFile ("orvelant").existsAsFile());
}

TEST_F (SelfUpdateTest, FailedPrimaryProviderFallsBackToTheAlternates)
{
    store.setProgramVersion (2, "2.6.040");
    store.setProviderFault ("primary", StoreServer::ProviderFault::fail);

    EXPECT_EQ (runCheck(), ProgramUpdater::Outcome::restarting);

    // The primary provider gets three attempts before the alternates are requested, once. The
    // first alternate delivers, so the second is never contacted.
    EXPECT_EQ (countRequests ("/providers/primary/orvelant.zip"), 3);
    EXPECT_EQ (countRequests ("/getOrvelantRetrieveProviderAddress"), 1);
    EXPECT_EQ (countRequests ("/providers/mirror1/orvelant.zip"), 1);
    EXPECT_EQ (countRequests ("/providers/mirror2/orvelant.zip"), 0);
    EXPECT_TRUE (logLines().contains ("Downloading Orvelant update (alternate provider address 1) ..."));

    EXPECT_EQ (waitForText (programFolder.getChildFile ("started.txt")).trim(), "started NEW");
}

TEST_F (SelfUpdateTest, AFailedUpdateIsShownAndChangesNothing)
{
    // A plain file where a folder is expected can't take entries whatever rights the user has, so
    // this case also fails for root.
    auto notAFolder = stageArea.getChildFile ("a file");
    ASSERT_TRUE (notAFolder.replaceWithText ("in the way"));
    // Where the climbing entry would land. It is unpacked below UPDATE/ORVELANT/temp0, so from the
    // ORVELANT folder inside temp0 four steps up lead to the stage area itself.
    auto escape = stageArea.getChildFile ("escaped.txt");

    struct Case
    {
        const char* name;
        // Runs inside the loop, after the reset, so each case starts from its own change.
        std::function<void()> arrange;
        String messageStart;
    };

    // The order counts: the first three cases use the archive from SetUp, and each of the last
    // three writes its own.
    const Case cases[] = {
        { "no provider answers",
          [&] { store.setProviderFault ("orvelant.zip", StoreServer::ProviderFault::fail); },
          "Download error" },
        { "stage area not writable",
          [&] { settings.stageAreaPath = WinePaths::toWindows (notAFolder) + "\\"; },
          "Can't write to stage area" },
        { "not a zip",
          [&] { store.setProviderFault ("orvelant.zip", StoreServer::ProviderFault::corruptZip); },
          "The program update archive is damaged: " },
        { "an entry outside its folder",
          [&] { setArchive ({ { "ORVELANT/orvelant", newProgram }, { "ORVELANT/../../../../escaped.txt", bytesOf ("x") } }); },
          "The program update archive is damaged: Path leaves its folder" },
        { "only the Windows program",
          [&] { setArchive ({ { "ORVELANT/orvelant.exe", newProgram } }); },
          "The program update archive is damaged: ORVELANT/orvelant is missing" },
        { "a program of another system",
          [&] { setArchive ({ { "ORVELANT/orvelant", bytesOf ("MZ a Windows program") } }); },
          "The program update archive is damaged: ORVELANT/orvelant is not a program for this system" },
    };

    store.setProgramVersion (2, "2.6.040");
    // Kept because one case points the setting at a plain file; the loop restores it before each
    // case.
    const auto stageAreaPath = settings.stageAreaPath;

    for (auto& c : cases)
    {
        store.resetFaults();
        settings.stageAreaPath = stageAreaPath;
        messages.clear();
        c.arrange();

        EXPECT_EQ (runCheck(), ProgramUpdater::Outcome::failed) << c.name;
        // The first message is the accepted offer, the second the failure. The check stops the
        // test here if the second is absent, before it is read.
        ASSERT_EQ (messages.size(), 2) << c.name;
        EXPECT_TRUE (messages[1].startsWith (c.messageStart)) << c.name << ": " << messages[1];
        expectProgramUntouched();
        EXPECT_FALSE (escape.exists()) << c.name;
    }

    // Every provider had its three attempts before the download failed.
    store.clearRequestLog();
    // Named by the file instead of a provider, the fault strikes all three providers, as the
    // counts below show.
    store.setProviderFault ("orvelant.zip", StoreServer::ProviderFault::fail);
    runCheck();
    EXPECT_EQ (countRequests ("/providers/primary/orvelant.zip"), 3);
    EXPECT_EQ (countRequests ("/providers/mirror1/orvelant.zip"), 3);
    EXPECT_EQ (countRequests ("/providers/mirror2/orvelant.zip"), 3);
}
