/*
 * Drives install, update and uninstall jobs from the click on a strip to the job's end, against a
 * local demo store and a temporary program folder. The fixture builds and logs in a new controller
 * for each test, and a TestStarter plays the strip and records what the job reports. With
 * settings.options off, a click returns while a worker thread still runs, so the test dispatches
 * messages until the strip is idle. With options on, an install or update click returns only after
 * the analysis and the queue have ended, so the checks follow directly. Answers for message boxes
 * must be lined up in the DialogDriver before the click that provokes them. Outcomes are read from
 * the controller's error fields, the history files, the store's request log and the log file.
 */
#include <gtest/gtest.h>

#include "app/Orvelant.h"
#include "install/JobStarter.h"
#include "install/JobThread.h"
#include "install/OptionsInstaller.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "DialogDriver.h"

using juce::String;
using juce::StringArray;

namespace
{
    /** A starter as a strip would be one: it remembers what the job reported. */
    struct TestStarter  : public JobStarter
    {
        // The kind is one of the JobThread listener kinds (purchasedStrip, updatesStrip,
        // actionBox); the tests below show that it decides whether a click during another job is
        // queued.
        TestStarter (Orvelant& c, int kind)  : JobStarter (c, kind) {}

        void jobStateChanged (JobState s) override                 { states.add (s); }
        void progressEventReceived (const ProgressEvent& e) override
        {
            // Recorded before the hook runs, because the hook may stop the job from inside this
            // call.
            phases.add (e.phase);

            if (onProgress)
                onProgress (e);
        }
        void jobFinished (JobType type) override
        {
            // Must come before the callback: once onFinished has run, this array may no longer
            // exist.
            finished.add (type);

            // Has to stay the last statement. Nothing may touch a member after the call, since the
            // object can be gone by then.
            if (onFinished)
                onFinished();      // may delete this starter, as a rebuilt view deletes its strips
        }

        // Enum values kept as ints, in order of arrival and with duplicates, so comparing finished
        // with a one-element array also shows that the job did not report twice.
        juce::Array<int> states, phases, finished;
        std::function<void (const ProgressEvent&)> onProgress;
        std::function<void()> onFinished;
    };

    /** A controller over a program folder with the built skin, logged in to the demo store as
        the demo user; the message box is answered by the driver. */
    struct JobTest  : public ::testing::Test
    {
        juce::File programFolder = TestEnvironment::makeTempFolder ("program");
        // Derived from programFolder, so it must stay declared after it: members are initialised
        // in declaration order.
        juce::File resources = programFolder.getChildFile ("Resources");
        StoreServer store;
        DialogDriver dialogs;
        std::unique_ptr<Orvelant> controller;

        // The order matters: the store must run before its address goes into the settings file,
        // and that file must exist before the controller is built on the folder. A fatal failure
        // in here makes gtest skip the test body but still run TearDown.
        void SetUp() override
        {
            // The skin is taken from beside the test executable, so the build has to put
            // Resources/Skin there.
            auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            ASSERT_TRUE (builtSkin.copyDirectoryTo (resources.getChildFile ("Skin")));
            ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));

            // a fresh prefix folder per test: nothing installed yet
            for (auto* folder : { "JobsRepo", "JobsStage" })
                WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

            // The controller is handed nothing but its folder, so the store's address reaches it
            // through this file.
            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
                                  "</SETTINGS></ORVELANT>");
            controller = std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));

            // A reference, not a copy: the edits below change the controller's own settings before
            // connect() is called.
            auto& s = controller->settings;
            s.userName = "demo@orvelant.test";
            s.password = "Velvet-Heron-42";
            // The same two folder names that were deleted above. They lie on the shared C drive,
            // not in the per-test program folder, so history files left by an earlier test would
            // otherwise upset the counts.
            s.s4RepositoryPath = "c:\\JobsRepo\\";
            s.stageAreaPath = "c:\\JobsStage\\";
            WinePaths::toHost (s.s4RepositoryPath).createDirectory();
            WinePaths::toHost (s.stageAreaPath).createDirectory();
            // connect() returns an error text; empty means success.
            ASSERT_EQ (controller->connect(), "");

            // Fills the purchased list that requestFor() searches. Without it no item would be
            // found.
            ASSERT_TRUE (controller->getSession().requestPurchasedList (s.userName, s.password, true, false).wasOk());
            // Drops the login traffic, so that requests() counts only what the test itself causes.
            store.clearRequestLog();
        }

        // The controller goes before the store it talks to. The strips are locals of the test body
        // and are already destroyed here, so none outlives the controller it refers to.
        void TearDown() override
        {
            controller.reset();
            store.stop();
        }

        // Builds the request a strip would send by copying the item's record from the purchased
        // list. An item that is not in the list yields a request with an empty itemId and a failed
        // expectation, not an abort.
        JobStarter::InstallRequest requestFor (const String& itemId, int format = 2)
        {
            JobStarter::InstallRequest r;

            for (auto* entry : controller->getSession().getPurchasedViewList())
            {
                if (entry->itemId == itemId)
                {
                    r.itemId = entry->itemId;
                    r.grantMaskNum = entry->grantMaskNum;
                    r.masterId = entry->releaseMasterId;
                    r.itemTypeFlag = entry->itemTypeFlag;
                }
            }

            // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in
            // functions that return void.
            EXPECT_EQ (r.itemId, itemId) << "the demo user owns it";
            r.formatChoice = format;
            return r;
        }

        /** The history files in the engine repository (where S3 libraries go). */
        StringArray historyFiles()
        {
            StringArray names;

            // Looks only at the top level of the repository (false means not recursive), so an
            // .orv file in a subfolder is not counted.
            for (auto& f : WinePaths::toHost (controller->settings.s4RepositoryPath).findChildFiles (juce::File::findFiles, false, "*.orv"))
                names.add (f.getFileName());

            // The directory scan promises no order; sorting, ignoring case, makes index 0
            // predictable for the tests that take the first file.
            names.sort (true);
            return names;
        }

        // Reads the whole file again on each call, which is what lets logged() notice lines that
        // arrive between two polls.
        String logText()    { return controller->getLogFile().getFile().loadFileAsString(); }

        /** Lets the posted log lines arrive. */
        bool logged (const String& text)    { return dispatchUntil ([&] { return logText().contains (text); }); }

        // Counts the requests since the last clearRequestLog() whose path ends with the suffix, so
        // the part of the path before it does not matter.
        int requests (const String& suffix)
        {
            int n = 0;

            for (auto& r : store.getRequestLog())
                n += r.path.endsWith (suffix) ? 1 : 0;

            return n;
        }
    };
}

//==============================================================================
TEST_F (JobTest, DirectInstallRunsOnItsThreadAndReportsProgress)
{
    // Options off selects the direct route: no analysis and no queue of options, just one worker
    // thread per click.
    controller->settings.options = false;
    TestStarter strip (*controller, JobThread::purchasedStrip);

    strip.installClicked (requestFor ("S3-HARP"));
    // These checks hold straight after the click, before any message is dispatched: the busy flag,
    // the state and the thread are all set up inside installClicked().
    EXPECT_TRUE (controller->busyFlag);
    EXPECT_EQ (strip.getJobState(), JobStarter::running);
    ASSERT_NE (strip.getJobThread(), nullptr);
    // The thread name is built from the item id and the operation; updates put the release id in
    // the same place.
    EXPECT_EQ (strip.getJobThread()->getThreadName(), "orvelant_S3-HARP_install_product");

    // The worker reports through posted messages, so the state can only change while this thread
    // dispatches. The limit is two minutes.
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 120000));
    EXPECT_EQ (controller->installError, "");
    EXPECT_FALSE (controller->busyFlag);
    // By the time the strip is idle its thread object has been given up, while the progress value
    // stays at its end.
    EXPECT_EQ (strip.getJobThread(), nullptr);
    EXPECT_EQ (strip.getJobProgress(), 100.0);
    EXPECT_EQ (strip.finished, juce::Array<int> ({ JobStarter::installJob }));
    EXPECT_EQ (historyFiles().size(), 1);
    EXPECT_TRUE (controller->jobKind.s3);

    // the download reported its start and end; the worker's lines reached the log as "MSG:" lines
    EXPECT_TRUE (strip.phases.contains (0));
    EXPECT_TRUE (strip.phases.contains (2));
    // logged() dispatches until the line arrives; the plain logText() checks after it read the
    // file as it then stands.
    EXPECT_TRUE (logged ("Session::installProduct()"));
    EXPECT_TRUE (logText().contains ("Download started - file c:/JobsStage/"));
    EXPECT_TRUE (logText().contains (" MB"));
    EXPECT_TRUE (dialogs.shown.isEmpty());

    // the install request carried the format's target mask
    auto log = store.getRequestLog();
    // Stays false if no retrieve request was made. With several, the last one decides, since each
    // match overwrites the value.
    bool found = false;

    for (auto& r : log)
        if (r.path.endsWith ("/getOrvelantRetrieveNew"))
            found = r.body.contains ("\"itemId\":\"S3-HARP\"") && r.body.contains ("\"targetMaskNum\":\"17414\"");

    // The expected mask 17414 (0x4406) belongs to format 2, the default that requestFor() filled
    // in.
    EXPECT_TRUE (found);
}

TEST_F (JobTest, ASecondStripWaitsInTheQueueAndStartsWhenTheFirstEnds)
{
    // While one job holds the busy flag, a second purchased strip goes into the job queue, and a
    // click on it toggles its place there.
    controller->settings.options = false;
    TestStarter harp (*controller, JobThread::purchasedStrip), brass (*controller, JobThread::purchasedStrip);
    TestStarter box (*controller, JobThread::actionBox);

    harp.installClicked (requestFor ("S3-HARP"));
    brass.installClicked (requestFor ("S3-BRASS"));
    // The first click found the controller busy with S3-HARP, so this strip is queued and becomes
    // the first in line.
    EXPECT_EQ (brass.getJobState(), JobStarter::queued);
    EXPECT_EQ (controller->getJobQueue().getFirstStrip(), &brass);

    // clicking a queued strip takes it out again; clicking once more queues it again
    brass.installClicked (requestFor ("S3-BRASS"));
    EXPECT_EQ (brass.getJobState(), JobStarter::idle);
    EXPECT_EQ (controller->getJobQueue().size(), 0);
    // Three clicks on an idle strip: queued, taken out, queued again, so the size ends at 1. The
    // middle click carries another format, which shows that a click on a queued strip removes it
    // whatever the request says.
    brass.installClicked (requestFor ("S3-BRASS"));
    brass.installClicked (requestFor ("S3-BRASS", 4));
    brass.installClicked (requestFor ("S3-BRASS"));
    EXPECT_EQ (controller->getJobQueue().size(), 1);

    // the action box does not wait in the queue
    box.installClicked (requestFor ("S3-BRASS"));
    // The click is dropped, not deferred: the box stays idle and the queue keeps its one entry.
    EXPECT_EQ (box.getJobState(), JobStarter::idle);
    EXPECT_EQ (controller->getJobQueue().size(), 1);

    // Waits for both conditions, because the strip's own report does not by itself say that the
    // controller is free again.
    ASSERT_TRUE (dispatchUntil ([&] { return brass.finished.size() == 1 && ! controller->busyFlag; }, 180000));
    EXPECT_EQ (harp.finished.size(), 1);
    EXPECT_EQ (controller->getJobQueue().size(), 0);
    EXPECT_EQ (historyFiles().size(), 2);
    // One request for each of the two installs. The clicks that only toggled the queue and the one
    // on the action box sent nothing.
    EXPECT_EQ (requests ("/getOrvelantRetrieveNew"), 2);
    EXPECT_FALSE (controller->installAllFlag);
}

TEST_F (JobTest, InstallAllCancelledStopsTheStripsStillWaiting)
{
    controller->settings.options = false;
    // Set by hand to put the controller into an install-all run; without it this would be two
    // unrelated clicks.
    controller->installAllFlag = true;
    TestStarter first (*controller, JobThread::purchasedStrip), second (*controller, JobThread::purchasedStrip);

    // the first install fails (not owned), which cancels the install-all run
    auto notOwned = requestFor ("S3-HARP");
    // Swaps the id in a valid request, because requestFor() itself would fail for an item the user
    // does not own. The store then refuses it with STATUS602.
    notOwned.itemId = "S4-CHOIR";
    first.installClicked (notOwned);
    second.installClicked (requestFor ("S3-BRASS"));
    ASSERT_EQ (second.getJobState(), JobStarter::queued);

    // Only the first strip is waited for; the checks below need the second to have been dropped by
    // that moment.
    ASSERT_TRUE (dispatchUntil ([&] { return first.finished.size() == 1; }, 120000));
    EXPECT_EQ (controller->installError, "STATUS602");
    // Comparing the whole list shows that one box appeared: the dropped strip adds no message of
    // its own.
    EXPECT_EQ (dialogs.messages(), StringArray ({ getStatusDescription ("STATUS602") }));
    EXPECT_EQ (second.getJobState(), JobStarter::idle) << "the waiting strip dropped its install";
    EXPECT_EQ (second.finished.size(), 0);
    // Both install-all flags are lowered at the end, so the cancellation does not carry over into
    // a later run.
    EXPECT_FALSE (controller->installAllFlag);
    EXPECT_FALSE (controller->installAllCancelFlag);
    EXPECT_EQ (controller->getJobQueue().size(), 0);
}

TEST_F (JobTest, WithOptionsTheQueueIsAnalysedShownAndRun)
{
    // Options on selects the other route: the store is asked what belongs to the item, the result
    // becomes installQueue, and an OptionsInstaller works through it.
    controller->settings.options = true;
    TestStarter strip (*controller, JobThread::purchasedStrip);

    // the analysis and the queue run while the message loop keeps going; the call returns at the end
    strip.installClicked (requestFor ("S3-HARP"));
    // No dispatching is needed before these checks, since the click came back only after the whole
    // run.
    EXPECT_EQ (strip.getJobState(), JobStarter::idle);
    EXPECT_FALSE (controller->busyFlag);
    EXPECT_EQ (controller->installError, "");
    ASSERT_EQ (controller->installQueue.size(), 1);
    // The queue is left in place after the run. The prefix check also fixes the order of the keys
    // in the entry's text.
    EXPECT_TRUE (controller->installQueue[0].startsWith ("{\"type\": \"install\",\"active\": true,\"itemid\": \"S3-HARP\""));
    ASSERT_NE (strip.getOptionsInstaller(), nullptr);
    EXPECT_EQ (strip.getOptionsInstaller()->getStatusWord(), "finished");
    EXPECT_EQ (strip.getOptionsInstaller()->getJobsRun(), 1);
    EXPECT_EQ (historyFiles().size(), 1);

    // Waiting for the closing line first means the snapshot taken next already holds the lines
    // logged before it.
    EXPECT_TRUE (logged ("Installation finished"));
    auto log = logText();
    EXPECT_TRUE (log.contains ("Session::analyzeOptionDependencies() - INSTALL mode"));
    EXPECT_TRUE (log.contains ("Installation queue:"));
    // The log numbers entries from 1, so queue index 0 appears as "1. ".
    EXPECT_TRUE (log.contains ("1. " + controller->installQueue[0]));
    EXPECT_TRUE (log.contains ("Scanner::updateCache() - cache will be updated"));
    // The queue is logged before the first install starts. A missing install line would give index
    // -1 and fail the check too.
    EXPECT_LT (log.indexOf ("Installation queue:"), log.indexOf ("Session::installProduct()"));
    EXPECT_EQ (strip.phases.contains (0), true) << "the install thread's progress reaches the strip";

    // an update to the release already installed runs no job
    auto history = WinePaths::toWindows (WinePaths::toHost (controller->settings.s4RepositoryPath).getChildFile (historyFiles()[0]));
    // The release is read back from the history file and requested again, so the analysis finds
    // nothing to change.
    auto release = Session::readHistoryReleaseId (history);
    TestStarter updates (*controller, JobThread::updatesStrip);
    // Cleared so that the count below covers the update alone.
    store.clearRequestLog();

    updates.updateClicked (release, history);
    EXPECT_EQ (updates.getOptionsInstaller()->getJobsRun(), 0);
    EXPECT_EQ (requests ("/getOrvelantRetrieveUpdate"), 1) << "only the analysis asked";
    // The closing line is logged even when no job had to run.
    EXPECT_TRUE (logged ("Update finished"));
    EXPECT_EQ (controller->updateError, "");
}

TEST_F (JobTest, StoppingTheQueueEndsTheJobWithStopped)
{
    controller->settings.options = true;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    // The hook runs inside the installClicked() call below, which keeps dispatching messages and
    // has not returned yet. A click on a running strip means stop, so the empty request is not
    // used as an install.
    strip.onProgress = [&] (const ProgressEvent& e)
    {
        if (e.phase == 0)
            strip.installClicked ({});     // the stop button of the running strip
    };

    strip.installClicked (requestFor ("S3-HARP"));

    // ASTATUS100 is the status of a job the user stopped. It is stored like an error and also
    // shown in a message box.
    EXPECT_EQ (controller->installError, "ASTATUS100");
    EXPECT_TRUE (strip.getOptionsInstaller()->isStopRequested());
    EXPECT_EQ (strip.getOptionsInstaller()->getStatusWord(), "stopped");
    // The stop raises the update-all cancel flag although the job was an install.
    EXPECT_TRUE (controller->updateAllCancelFlag);
    EXPECT_EQ (dialogs.messages(), StringArray ({ getStatusDescription ("ASTATUS100") }));
    EXPECT_FALSE (controller->busyFlag);
    EXPECT_TRUE (historyFiles().isEmpty());
    EXPECT_TRUE (logged ("Installation stopped"));
}

TEST_F (JobTest, AnUnzipFailureAsksTheUserThroughTheMessageBox)
{
    controller->settings.options = false;

    // All three providers deliver a corrupt archive, so switching to a mirror cannot rescue the
    // download and the user has to be asked.
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::corruptZip);

    // Lined up before the click, since the question appears while the test is dispatching. Cancel
    // ends the job.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::cancel));
    TestStarter strip (*controller, JobThread::purchasedStrip);
    strip.installClicked (requestFor ("S3-HARP"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 120000));

    // The first box is the question and the second reports the resulting error. The assertion is
    // fatal because both are indexed below.
    ASSERT_GE (dialogs.shown.size(), 2);
    auto asked = dialogs.shown[0].lines;
    EXPECT_EQ (asked[0], "UNZIP ERROR: downloaded file is corrupted");
    // The archive path is the second line from the end, so it is found however many lines come
    // before it.
    EXPECT_TRUE (asked[asked.size() - 2].startsWith ("Archive file: c:\\JobsStage\\")) << asked.joinIntoString ("\n");
    EXPECT_NE (controller->installError, "");
    EXPECT_EQ (dialogs.messages()[1], getStatusDescription (controller->installError));
    EXPECT_TRUE (historyFiles().isEmpty());
    EXPECT_FALSE (controller->busyFlag);
}

TEST_F (JobTest, UninstallRemovesTheProductAndUpdatesTheCache)
{
    // Options on only so that the install is complete when the click returns; the uninstall below
    // runs on a worker thread regardless.
    controller->settings.options = true;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    strip.installClicked (requestFor ("S3-HARP"));
    ASSERT_EQ (historyFiles().size(), 1);
    auto history = WinePaths::toWindows (WinePaths::toHost (controller->settings.s4RepositoryPath).getChildFile (historyFiles()[0]));

    TestStarter updates (*controller, JobThread::updatesStrip);
    updates.uninstallClicked (history);
    ASSERT_NE (updates.getJobThread(), nullptr);
    EXPECT_EQ (updates.getJobThread()->getThreadName(), "orvelant_uninstall");
    // Cast because the listener kind is returned as a plain int.
    EXPECT_EQ (updates.getJobThread()->getListenerKind(), (int) JobThread::updatesStrip);

    ASSERT_TRUE (dispatchUntil ([&] { return updates.getJobState() == JobStarter::idle; }, 120000));
    EXPECT_EQ (controller->uninstallError, "");
    EXPECT_TRUE (historyFiles().isEmpty());
    // A removal is noted as "-" and the descriptor's path, which is the history path with its
    // extension replaced: c:\JobsRepo\A.orv gives -c:\JobsRepo\A.S2S.
    EXPECT_TRUE (controller->pendingCacheChanges.contains ("-" + history.upToLastOccurrenceOf (".", false, false) + ".S2S"))
        << controller->pendingCacheChanges.joinIntoString ("\n");
    EXPECT_TRUE (logged ("Uninstallation finished"));
    EXPECT_TRUE (logText().contains ("Scanner::updateCache() - cache will be updated"));
}

namespace
{
    /** The action messages the controller sent itself. */
    struct Recorder  : public juce::ActionListener
    {
        // Keeps the messages in order of arrival. They come through the message loop, so a test
        // has to dispatch before it looks.
        void actionListenerCallback (const String& m) override   { messages.add (m); }
        StringArray messages;
    };
}

TEST_F (JobTest, DirectUpdateMovesToTheReleaseAndAsksForTheUpdateStrips)
{
    controller->settings.options = true;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    strip.installClicked (requestFor ("S3-HARP"));
    auto history = WinePaths::toWindows (WinePaths::toHost (controller->settings.s4RepositoryPath).getChildFile (historyFiles()[0]));
    // The starting point for the move: 3.1 is installed and 3.0 is requested below, so the update
    // goes to the release named, even an older one.
    ASSERT_EQ (Session::readHistoryReleaseId (history), "3.1");

    Recorder recorder;
    // Registered after the install, so the refresh message found later comes from the update.
    controller->addActionListener (&recorder);
    // Switches to the direct route; the strip created next uses a worker thread and the test must
    // dispatch for it.
    controller->settings.options = false;
    TestStarter updates (*controller, JobThread::updatesStrip);
    updates.updateClicked ("3.0", history);
    ASSERT_NE (updates.getJobThread(), nullptr);
    EXPECT_EQ (updates.getJobThread()->getThreadName(), "orvelant_3.0_install_update");

    ASSERT_TRUE (dispatchUntil ([&] { return updates.getJobState() == JobStarter::idle; }, 120000));
    EXPECT_EQ (controller->updateError, "");
    // The update rewrites the same history file, so the path taken before it is still valid.
    EXPECT_EQ (Session::readHistoryReleaseId (history), "3.0");
    // The request to refresh is posted separately and may arrive after the strip has become idle.
    EXPECT_TRUE (dispatchUntil ([&] { return recorder.messages.contains ("refresh_update_strips"); }));
    // A direct update closes with the install wording; "Update finished" is what the option queue
    // logs for an update.
    EXPECT_TRUE (logged ("Installation finished"));
    // The broadcaster keeps a plain pointer, so the listener has to be taken off before it goes
    // out of scope.
    controller->removeActionListener (&recorder);
}

TEST_F (JobTest, StoppingADirectInstallEndsItAndSaysSo)
{
    controller->settings.options = false;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    // The same stop as in the queue test, but here the event is delivered by dispatchUntil() after
    // the first click has returned.
    strip.onProgress = [&] (const ProgressEvent& e)
    {
        if (e.phase == 0)
            strip.installClicked ({});
    };

    strip.installClicked (requestFor ("S3-HARP"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 120000));

    EXPECT_EQ (controller->installError, "ASTATUS100");
    EXPECT_EQ (dialogs.messages(), StringArray ({ getStatusDescription ("ASTATUS100") }));
    EXPECT_TRUE (historyFiles().isEmpty());
    // The direct route logs this line when the stop is requested, where the option queue logs
    // "Installation stopped".
    EXPECT_TRUE (logged ("Stopping installation"));
    EXPECT_FALSE (controller->busyFlag);
}

TEST_F (JobTest, StoppingDuringTheAnalysisRunsNoJob)
{
    controller->settings.options = true;
    // Holds back the store's answers, so that the stop falls while the analysis request is still
    // open and not after it.
    store.setDelay (300);
    TestStarter strip (*controller, JobThread::purchasedStrip);

    // the stop button, pressed once the analysis has sent its request (the store holds the answer)
    struct StopOnRequest  : public juce::ActionListener
    {
        explicit StopOnRequest (TestStarter& s)  : strip (s) {}
        void actionListenerCallback (const String& m) override
        {
            // Log lines travel as action messages with an "MSG:" prefix, which makes the request
            // visible here. The state check matters: a later request line could otherwise click a
            // strip that is already idle and start a new install.
            if (m.startsWith ("MSG:Request URL: ") && strip.getJobState() == JobStarter::running)
                strip.installClicked ({});
        }
        TestStarter& strip;
    } stopper (strip);

    controller->addActionListener (&stopper);
    strip.installClicked (requestFor ("S3-HARP"));
    controller->removeActionListener (&stopper);

    EXPECT_EQ (controller->installError, "ASTATUS100");
    // The stop came during the analysis, so the queue never reached its first job.
    EXPECT_EQ (strip.getOptionsInstaller()->getJobsRun(), 0);
    // (the stop reaches the analysis' request at once: it may end before the store has seen it)
    EXPECT_LE (requests ("/getOrvelantRetrieveNew"), 1) << "only the analysis asked";
    EXPECT_FALSE (controller->busyFlag);
    EXPECT_EQ (strip.getJobState(), JobStarter::idle);
    EXPECT_TRUE (logged ("Installation stopped"));
}

TEST_F (JobTest, JobKindsFollowTheRecordAndTheFormatChoice)
{
    // One row: the record's type flag and the format choice, then the expected kinds and S4
    // variant.
    struct Case { const char* flag; int choice; bool s3, sorvex, s4, a14; int variant; };
    // The rows depend on their order, because the variant carries over between calls. Choice 9
    // gives 0, and choices 10 to 13 give 1, 2, 4 and 8. The following rows keep that 8, including
    // both with flag "A", where only choice 14 sets a14 and choice 2 leaves all four kinds false.
    const Case cases[] = {
        { "3", 2, true, false, false, false, 0 },   { "N", 2, false, true, false, false, 0 },
        { "4", 9, false, false, true, false, 0 },   { "4", 10, false, false, true, false, 1 },
        { "4", 11, false, false, true, false, 2 },  { "4", 12, false, false, true, false, 4 },
        { "4", 13, false, false, true, false, 8 },  { "4", 2, false, false, true, false, 8 },   // keeps the last variant
        { "A", 14, false, false, false, true, 8 },  { "A", 2, false, false, false, false, 8 },
    };

    for (auto& c : cases)
    {
        controller->setJobKind (c.flag, c.choice);
        auto& k = controller->jobKind;
        // Compares the four flags together, so a flag left set by the previous row is noticed.
        EXPECT_EQ (juce::Array<bool> ({ k.s3, k.sorvex, k.s4, k.a14 }), juce::Array<bool> ({ c.s3, c.sorvex, c.s4, c.a14 }))
            << c.flag << " " << c.choice;
        EXPECT_EQ (k.s4Variant, c.variant) << c.flag << " " << c.choice;
    }

    // In legacy mode the mask for one and the same format depends on the current kind: format 1
    // gives 0x4805 after flag "A" and 0x4405 after flag "N". The kind must therefore be set before
    // the mask is asked for.
    controller->settings.legacyMode = true;
    controller->setJobKind ("A", 1);
    EXPECT_EQ (controller->targetMaskForFormat (1), 0x4805);
    controller->setJobKind ("N", 1);
    EXPECT_EQ (controller->targetMaskForFormat (1), 0x4405);
}

TEST_F (JobTest, TheQueueSkipsInactiveKeysAndEndsAtAKeyThatIsNotJson)
{
    TestStarter strip (*controller, JobThread::purchasedStrip);
    // Built directly and not through a click, so the test can hand it a queue of its own.
    OptionsInstaller installer (*controller, strip);

    // Three entries: complete but inactive, active but cut off before its closing brace, and a
    // good one that must not be reached.
    controller->installQueue = StringArray ({
        "{\"type\": \"install\",\"active\": false,\"itemid\": \"S3-HARP\",\"grantmasknum\": \"1\",\"targetmasknum\": \"17414\",\"masterid\": \"S3\"}",
        "{\"type\": \"install\",\"active\": true,\"itemid\": \"S3-HARP\"",
        "{\"type\": \"install\",\"active\": true,\"itemid\": \"S3-BRASS\",\"grantmasknum\": \"1\",\"targetmasknum\": \"17414\",\"masterid\": \"S3\"}" });
    // Raised by hand, as a click would have done, so that the check below can show processQueue()
    // lowering it even when it fails.
    controller->busyFlag = true;

    auto error = installer.processQueue();
    EXPECT_NE (error, "");
    EXPECT_EQ (installer.getJobsRun(), 0) << "the inactive key is skipped, the keys after the bad one are not run";
    // Confirms the count from the outside: the store was not asked for any product.
    EXPECT_EQ (requests ("/getOrvelantRetrieveNew"), 0);
    EXPECT_FALSE (controller->busyFlag) << "the job is over: other jobs may start";
    EXPECT_TRUE (logged ("Installation finished"));
}

TEST_F (JobTest, AnInstalledOptionIsUpdatedAfterTheProductInOneRun)
{
    // Kestrel lists Raven as an option; with Raven installed its update joins the queue
    controller->settings.options = false;
    // Raven goes in first by the direct route, to be found as an installed option when Kestrel is
    // analysed.
    TestStarter raven (*controller, JobThread::purchasedStrip);
    raven.installClicked (requestFor ("VELTA-RAVEN", 4));
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getJobState() == JobStarter::idle; }, 180000));
    ASSERT_EQ (controller->installError, "");

    controller->settings.options = true;
    TestStarter kestrel (*controller, JobThread::purchasedStrip);
    kestrel.installClicked (requestFor ("VELTA-KESTREL", 4));

    // Fatal, because both entries are indexed below: the product comes first, then the update of
    // the installed option.
    ASSERT_EQ (controller->installQueue.size(), 2) << controller->installQueue.joinIntoString ("\n");
    EXPECT_TRUE (controller->installQueue[0].contains ("\"itemid\": \"VELTA-KESTREL\""));
    // An update entry names the history file of the installed product, where an install entry
    // names the item id.
    EXPECT_TRUE (controller->installQueue[1].startsWith ("{\"type\": \"update\",\"active\": true,\"orvfile\": \""));
    EXPECT_TRUE (controller->installQueue[1].containsIgnoreCase ("/VELTA_RAVEN.orv\""));
    EXPECT_EQ (controller->installError, "");
    EXPECT_EQ (controller->updateError, "");
    // The installer ends with the type of the last job it ran, here the update, although the click
    // was an install.
    EXPECT_EQ (kestrel.getOptionsInstaller()->getJobType(), (int) OptionsInstaller::updateJob);
    EXPECT_TRUE (logged ("Update finished"));
    EXPECT_TRUE (logText().contains ("2. " + controller->installQueue[1]));
}

//==============================================================================
// Faults of the job machinery: stops, answers, the cache, job kinds, the channel, strips that go
// with their view, and the settings a job changes.

namespace
{
    /** A job that asks one question and remembers the answer it got. */
    struct AskingJob  : public JobThread
    {
        AskingJob (Orvelant& c, juce::ActionBroadcaster& channel, const String& q)
            : JobThread ("asking", c, channel, purchasedStrip, false), question (q)
        {
            // The thread starts in the constructor body, when question, error and answer already
            // hold their values; the worker uses them at once.
            startThread();
        }

        // The thread must be stopped here and not left to the base class: by the time the base
        // destructor runs, the members the worker uses are gone.
        ~AskingJob() override   { stopThread (10000); }

        String runOperation (Session& session, const String&, const String&) override
        {
            // Blocks the worker until the question is answered or the job is stopped. The empty
            // text returned afterwards means no error.
            answer = session.askUser (question);
            return {};
        }

        String& getErrorText() override     { return error; }

        const String question;
        String error;
        // Atomic because the worker writes it while the test polls it. -1 means that no answer has
        // come yet.
        std::atomic<int> answer { -1 };
    };

    /** Waits, without dispatching, until the job waits for its answer. */
    bool waitsForAnswer (const JobThread& job)
    {
        // Up to 1000 tries with 5 ms between them, so it gives up after about five seconds.
        for (int i = 0; i < 1000; ++i)
        {
            if (JobThread::isWaitingForAnswer (job.getJobNumber()))
                return true;

            // Sleeps and does not dispatch on purpose: the posted question must stay undelivered
            // until the test decides what happens next.
            juce::Thread::sleep (5);
        }

        return false;
    }

    /** A folder where S3-HARP's descriptor must go: the copy fails as on a locked file. */
    juce::File blockHarpDescriptor (Orvelant& controller)
    {
        auto blocked = WinePaths::toHost (controller.settings.s4RepositoryPath).getChildFile ("S3_CONCERTHARP.S2S");
        // A folder takes the name the descriptor file needs, so writing the file there fails.
        blocked.createDirectory();
        // With a file inside, the folder cannot be removed by a simple delete, so the block stays
        // in place on every attempt.
        blocked.getChildFile ("keep").replaceWithText ("x");
        return blocked;
    }
}

TEST_F (JobTest, AStopWhileACopyQuestionIsOpenClosesTheQuestionAndEndsTheJob)
{
    blockHarpDescriptor (*controller);

    // Both routes must react to the stop in the same way, so the scenario runs once direct and
    // once through the option queue.
    for (auto options : { false, true })
    {
        controller->settings.options = options;
        TestStarter strip (*controller, JobThread::purchasedStrip);
        bool stillOpenAfterStop = false;

        // the user presses Stop while the COPY ERROR box is open (the box stays unanswered)
        dialogs.then ([&] (juce::DialogWindow& box)
        {
            // The worker is blocked in its question and the box is modal, so this click has to end
            // both. The box is checked right after it, before control goes back to the message
            // loop.
            strip.installClicked ({});
            stillOpenAfterStop = box.isCurrentlyModal();
        });

        auto started = juce::Time::getMillisecondCounter();
        strip.installClicked (requestFor ("S3-HARP"));
        ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 60000)) << "options " << options;

        // The counter is unsigned, so the difference is right even if it wraps. The bound shows
        // that the job ended through the stop and not through a long wait.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
        EXPECT_FALSE (stillOpenAfterStop) << "the question of a stopped job closes";
        EXPECT_EQ (controller->installError, "ASTATUS100");
        EXPECT_TRUE (dialogs.shown.size() >= 1 && dialogs.shown[0].lines[0].startsWith ("COPY ERROR"));
        EXPECT_TRUE (historyFiles().isEmpty());
        EXPECT_FALSE (controller->busyFlag);
        // The driver is shared by both passes; without this, shown[0] in the second pass would
        // still be the box of the first.
        dialogs.shown.clear();
    }
}

TEST_F (JobTest, EachAnswerGoesToTheJobThatAsked)
{
    TestStarter first (*controller, JobThread::purchasedStrip), second (*controller, JobThread::purchasedStrip);
    // Declared after the strips, so the jobs are destroyed first, while the channels they send to
    // still exist.
    std::unique_ptr<AskingJob> a, b;

    // While the first question is open a second job starts and asks too; then the first is
    // answered Retry and the second Cancel.
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        // Runs inside the first question's box, so two jobs are waiting for an answer at the same
        // moment.
        b = std::make_unique<AskingJob> (*controller, second.getJobChannel(), "MSG004;Access denied;c:\\b.dll");
        // A fatal failure here leaves only the lambda, not the test.
        ASSERT_TRUE (waitsForAnswer (*b));
        box.exitModalState (OrvelantMessageEx::retry);     // the second question is posted, not yet shown
    });
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::cancel));

    a = std::make_unique<AskingJob> (*controller, first.getJobChannel(), "MSG001;Access denied;a.dll;a.dll");
    // The second job exists only once the first box has opened, hence the null check before its
    // answer is read.
    ASSERT_TRUE (dispatchUntil ([&] { return a->answer != -1 && b != nullptr && b->answer != -1; }, 20000));
    // The answers differ on purpose: had they been swapped or given to both jobs, at least one of
    // the checks would fail.
    EXPECT_EQ (a->answer, (int) Session::answerRetry);
    EXPECT_EQ (b->answer, (int) Session::answerCancel);
}

TEST_F (JobTest, QuestionsAreNeverTakenForProgressEvents)
{
    TestStarter strip (*controller, JobThread::purchasedStrip);
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));

    // The question begins just like the text of a progress event. Taken for one, it would never be
    // shown and the worker would wait for its answer in vain.
    AskingJob job (*controller, strip.getJobChannel(), "{\"phase\": this is a notice, not an event}");
    ASSERT_TRUE (dispatchUntil ([&] { return job.answer != -1; }, 20000)) << "the worker got its answer";
    EXPECT_EQ (job.answer, (int) Session::answerOk);
    ASSERT_EQ (dialogs.shown.size(), 1);
    // The box shows the text unchanged, and the strip received no phase from it.
    EXPECT_EQ (dialogs.shown[0].lines[0], job.question);
    EXPECT_TRUE (strip.phases.isEmpty());

    // a damaged event is logged and dropped; nothing waits on it
    strip.getJobChannel().sendActionMessage ("{\"phase\":");
    EXPECT_TRUE (logged ("Malformed progress event ignored"));
}

TEST_F (JobTest, AQuestionOfAStoppedJobIsNotShown)
{
    TestStarter strip (*controller, JobThread::purchasedStrip);
    auto job = std::make_unique<AskingJob> (*controller, strip.getJobChannel(), "MSG004;Access denied;c:\\x.dll");
    // Makes sure that the question is posted and the worker blocked before the stop; nothing has
    // been dispatched so far.
    ASSERT_TRUE (waitsForAnswer (*job));

    // stopped before its question reached the message thread
    job->requestStop();
    // The worker has to end without the message loop running, so the stop itself must wake it.
    job->waitForThreadToExit (5000);
    EXPECT_EQ (job->answer, (int) Session::answerCancel) << "the stop's wake-up is no answer";

    // Only now is the posted question delivered, after its job has been stopped. It is logged and
    // dropped, and no box opens.
    EXPECT_TRUE (logged ("Question of a stopped job not shown"));
    EXPECT_TRUE (dialogs.shown.isEmpty());
}

TEST_F (JobTest, EveryFinishedJobUpdatesTheCacheWithWhatIsOnDisk)
{
    controller->settings.options = false;
    // Turned on for this test so that the cache lines it looks for belong to an enabled cache.
    controller->settings.cache = true;
    TestStarter strip (*controller, JobThread::purchasedStrip);

    strip.installClicked (requestFor ("S3-HARP"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 120000));
    ASSERT_EQ (controller->installError, "");
    EXPECT_TRUE (logged ("Scanner::updateCache() - cache will be updated"));

    // a direct update too
    auto history = WinePaths::toWindows (WinePaths::toHost (controller->settings.s4RepositoryPath).getChildFile (historyFiles()[0]));
    // Empties the log, since the install has already written the same line and the check after the
    // update would find that one.
    controller->getLogFile().getFile().replaceWithText ({});
    TestStarter updates (*controller, JobThread::updatesStrip);
    updates.updateClicked ("3.0", history);
    ASSERT_TRUE (dispatchUntil ([&] { return updates.getJobState() == JobStarter::idle; }, 120000));
    ASSERT_EQ (controller->updateError, "");
    EXPECT_TRUE (logged ("Scanner::updateCache() - cache will be updated"));

    // a change the disk does not show is left out
    controller->pendingCacheChanges = StringArray ({ "+c:\\JobsRepo\\NEVER.S2S" });
    // The change applied here is a "+" entry for a file that does not exist. Each entry is
    // compared with the disk, and one that disagrees is logged and left out.
    controller->applyPendingCacheChanges();
    EXPECT_TRUE (logged ("Cache change left out - the disk disagrees: +c:\\JobsRepo\\NEVER.S2S"));
}

TEST_F (JobTest, AnUpdateRunsWithTheKindOfTheProductItUpdates)
{
    controller->settings.options = false;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    strip.installClicked (requestFor ("S3-HARP"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 120000));
    auto history = WinePaths::toWindows (WinePaths::toHost (controller->settings.s4RepositoryPath).getChildFile (historyFiles()[0]));

    // the last click was a Velta product in the S4 format
    controller->setJobKind ("A", 14);
    TestStarter updates (*controller, JobThread::updatesStrip);
    updates.updateClicked ("3.0", history);

    // Checked straight after the click: the kind is taken from the installed S3 product before the
    // job runs, replacing what the last click left behind.
    auto& k = controller->jobKind;
    EXPECT_EQ (juce::Array<bool> ({ k.s3, k.sorvex, k.s4, k.a14 }), juce::Array<bool> ({ true, false, false, false }));
    ASSERT_TRUE (dispatchUntil ([&] { return updates.getJobState() == JobStarter::idle; }, 120000));
    EXPECT_EQ (controller->updateError, "");
    EXPECT_EQ (Session::readHistoryReleaseId (history), "3.0");
}

TEST_F (JobTest, AStripDeletedWhenItsJobEndsLeavesTheQueueGoingOn)
{
    controller->settings.options = false;

    // The first strip goes with its view when its job ends (as a rebuilt view deletes its
    // strips); its memory is scribbled over so that any later use of it shows.
    alignas (TestStarter) unsigned char storage[sizeof (TestStarter)];
    // Built in a local buffer so that the memory outlives the object: a late access then reads the
    // scribbled bytes and not freed memory. The hook below runs the destructor, so nothing else
    // may destroy it.
    auto* first = new (storage) TestStarter (*controller, JobThread::purchasedStrip);
    TestStarter second (*controller, JobThread::purchasedStrip);
    bool firstGone = false;

    first->onFinished = [&]
    {
        // this closure lives in the strip: copy what it needs before the strip goes
        auto* memory = storage;
        // Pointers to the test's own locals stay valid after the strip is destroyed, unlike the
        // closure's captures.
        auto* gone = &firstGone;
        auto* strip = first;

        // Also destroys onFinished, and with it the closure now running, so from here on only the
        // copied locals may be used.
        strip->~TestStarter();
        std::memset (memory, 0xa5, sizeof (TestStarter));
        *gone = true;
    };

    first->installClicked (requestFor ("S3-HARP"));
    // Has to be waiting before the first job ends, as the point is that the queue goes on without
    // the strip that finished.
    second.installClicked (requestFor ("S3-BRASS"));
    ASSERT_EQ (second.getJobState(), JobStarter::queued);

    ASSERT_TRUE (dispatchUntil ([&] { return firstGone; }, 120000));
    ASSERT_TRUE (dispatchUntil ([&] { return second.finished.size() == 1 && ! controller->busyFlag; }, 120000));
    // Two history files mean that the second install ran to its end after the first strip was
    // gone.
    EXPECT_EQ (historyFiles().size(), 2) << controller->installError << "\n" << logText();
}

TEST_F (JobTest, SystemFoldersAJobChangesReachTheSettingsOnlyWhenItEnds)
{
    controller->settings.options = false;
    // Copies, taken before the job, because the settings themselves are expected to change.
    const auto before32 = controller->settings.system32Path, before64 = controller->settings.system64Path;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    StringArray seenWhileRunning;
    // Collects each distinct value the settings show during the run, so a single early change
    // would add a second entry.
    strip.onProgress = [&] (const ProgressEvent&) { seenWhileRunning.addIfNotAlreadyThere (controller->settings.system32Path); };

    // Raven brings its framework, which leaves the system folders for folders of its own
    strip.installClicked (requestFor ("VELTA-RAVEN", 4));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 180000));
    ASSERT_EQ (controller->installError, "");

    // Equal to a one-element list only if at least one event came and each one still saw the old
    // path.
    EXPECT_EQ (seenWhileRunning, StringArray (before32)) << "the worker never wrote the controller's settings";
    EXPECT_NE (controller->settings.system32Path, before32);
    EXPECT_NE (controller->settings.system64Path, before64);
    EXPECT_TRUE (controller->saveSettings());
    // Read back from disk, to show that the new folder was saved and not just held in memory.
    EXPECT_TRUE (WinePaths::toHost (controller->settings.settingsFile).loadFileAsString().contains (controller->settings.system32Path));
}
