/*
 * Runs a controller against a local demo store and checks what follows an install, update or
 * uninstall on Linux: the plug-in folders are handed to yabridgectl, and a finished job is
 * announced on the session bus. HostFixture prepares the folders, settings and login; the two
 * other fixtures add a scripted tool on the PATH or a bus monitor. A test starts a job through a
 * TestStarter, waits until starter and controller are idle, then reads the evidence from the
 * script's call file, the monitor's record, the log or the dialogs. A sync may outlast its job, so
 * it has a wait of its own. The environment and the drive C folders outlive a test, so the first
 * is restored and the second cleared.
 */
#include <gtest/gtest.h>

#include "app/Orvelant.h"
#include "app/OrvelantMainProgressBar.h"
#include "install/JobStarter.h"
#include "install/JobThread.h"
#include "platform/BridgeSync.h"
#include "platform/PlatformProcess.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsDialog.h"
#include "ui/UpdatesProductStrip.h"
#include "DialogDriver.h"

#include <cstdlib>

using juce::File;
using juce::String;
using juce::StringArray;

namespace
{
    // The kind is one of JobThread's strip values, so a test can act as the purchased strip or the
    // updates strip without building either.
    struct TestStarter  : public JobStarter
    {
        TestStarter (Orvelant& c, int kind)  : JobStarter (c, kind) {}
    };

    /** Sets an environment variable for one test and puts the old value back. */
    struct ScopedVariable
    {
        ScopedVariable (const char* n, const String& value)  : name (n)
        {
            // The old value is copied before the variable changes, because setenv and unsetenv may
            // invalidate the pointer that getenv returned.
            if (auto* old = std::getenv (n))
                previous = String (old), hadValue = true;

            // An empty value removes the variable instead of setting it to an empty text; the test
            // without a session bus relies on this.
            if (value.isEmpty())
                unsetenv (n);
            else
                setenv (n, value.toRawUTF8(), 1);
        }

        ~ScopedVariable()
        {
            if (hadValue)
                setenv (name, previous.toRawUTF8(), 1);
            else
                unsetenv (name);
        }

        // Only the pointer is kept, and the destructor uses it again, so the name must outlive
        // this object. String literals do.
        const char* name;
        String previous;
        // Tells a variable that was set but empty from one that was not set, since previous is
        // empty in both cases.
        bool hadValue = false;
    };

    /** A controller over a program folder with the built skin, logged in to the demo store as
        the demo user, with two plug-in folders that exist and two that don't. */
    struct HostFixture  : public ::testing::Test
    {
        File programFolder = TestEnvironment::makeTempFolder ("program");
        File resources = programFolder.getChildFile ("Resources");
        StoreServer store;
        DialogDriver dialogs;
        std::unique_ptr<Orvelant> controller;

        // The skin and the settings file must be in place before the controller is built over the
        // program folder, and the store must run first because its address goes into that file. A
        // failed ASSERT here keeps the test body from running, but TearDown still runs.
        void SetUp() override
        {
            auto builtSkin = File::getSpecialLocation (File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            ASSERT_TRUE (builtSkin.copyDirectoryTo (resources.getChildFile ("Skin")));
            ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));

            // Leftovers of an earlier test would break this one: historyPath could find an old
            // history file, and a plug-in folder meant to be missing could exist.
            for (auto* folder : { "HostsRepo", "HostsStage", "Plug-ins" })
                WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
                                  "</SETTINGS></ORVELANT>");
            controller = std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));

            auto& s = controller->settings;
            s.userName = "demo@orvelant.test";
            s.password = "Velvet-Heron-42";
            s.s4RepositoryPath = "c:\\HostsRepo\\";
            s.stageAreaPath = "c:\\HostsStage\\";
            s.vst2x64PluginPath = "c:\\Plug-ins\\VstPlugins\\";
            s.vst3x64PluginPath = "c:\\Plug-ins\\Common Files\\VST3\\";
            s.vst2x86PluginPath = "c:\\Plug-ins\\x86\\VstPlugins\\";
            s.vst3x86PluginPath = "c:\\Plug-ins\\x86\\VST3\\";

            // The two x86 folders are set above but not created, so that a test can see the sync
            // leave out folders that don't exist.
            for (auto* path : { &s.s4RepositoryPath, &s.stageAreaPath, &s.vst2x64PluginPath, &s.vst3x64PluginPath })
                ASSERT_TRUE (WinePaths::toHost (*path).createDirectory());

            ASSERT_EQ (controller->connect(), "");
            // Fills the purchased list that requestFor searches, so no install can be requested
            // before this.
            ASSERT_TRUE (controller->getSession().requestPurchasedList (s.userName, s.password, true, false).wasOk());
        }

        void TearDown() override
        {
            // The controller goes while the store still runs, so nothing it does on its way out
            // meets a stopped server. After a failed SetUp it may be null, which reset accepts.
            controller.reset();
            store.stop();
        }

        // Builds the request from the purchased list, as the store described the item. An unknown
        // id fails the expectation but still returns a request with nothing copied in, because an
        // ASSERT can't be used in a function that returns a value.
        JobStarter::InstallRequest requestFor (const String& itemId)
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

            EXPECT_EQ (r.itemId, itemId) << "the demo user owns it";
            return r;
        }

        // Takes the first history file directly in the repository folder, or gives an empty text
        // if there is none. The choice is clear only while one product is installed, as in these
        // tests. The result is a Windows path, the form passed to updateClicked and
        // uninstallClicked.
        String historyPath()
        {
            auto files = WinePaths::toHost (controller->settings.s4RepositoryPath).findChildFiles (File::findFiles, false, "*.orv");
            return files.isEmpty() ? String() : WinePaths::toWindows (files.getFirst());
        }

        String logText()    { return controller->getLogFile().getFile().loadFileAsString(); }

        // Counts lines, not occurrences, over the whole log as it is now. Tests therefore compare
        // with running totals, not with what the last job added.
        int countInLog (const String& text)
        {
            int n = 0;

            for (auto& line : StringArray::fromLines (logText()))
                n += line.contains (text) ? 1 : 0;

            return n;
        }

        /** Runs the job the click starts to its end. */
        void runJob (TestStarter& starter, std::function<void()> click)
        {
            click();
            // If the click starts nothing, both conditions already hold and the wait ends at once,
            // so callers check the error text or the result afterwards. A timeout leaves only this
            // function, not the calling test.
            ASSERT_TRUE (dispatchUntil ([&] { return starter.getJobState() == JobStarter::idle && ! controller->busyFlag; }, 120000));
        }

        String host (const String& windowsPath)     { return WinePaths::toHost (windowsPath).getFullPathName(); }
    };

    //==============================================================================
    /** A stand-in for yabridgectl, first on the PATH: it writes each call's arguments, joined by
        "|", to "calls", lists the folders added before as the real tool does (one path a line),
        fails its sync while "fail" exists and holds the sync while "hold" exists. */
    struct FakeBridgeFixture  : public HostFixture
    {
        File toolFolder = TestEnvironment::makeTempFolder ("fake-bridge");
        File calls = toolFolder.getChildFile ("calls");
        std::unique_ptr<ScopedVariable> path;

        void SetUp() override
        {
            auto dir = toolFolder.getFullPathName();
            auto tool = toolFolder.getChildFile ("yabridgectl");
            // The call is recorded before the case is chosen, so a held sync is already visible in
            // "calls". The separator is added only once the line has text: add, -- and /x become
            // "add|--|/x". For add, the shift drops "add", which leaves "--" first and the path
            // second, so "listed" gets the bare path. Line ends are forced to "\n", as a carriage
            // return would break the "#!/bin/sh" line.
            ASSERT_TRUE (tool.replaceWithText (
                "#!/bin/sh\n"
                "dir='" + dir + "'\n"
                "line=''\n"
                "for a in \"$@\"; do line=\"$line${line:+|}$a\"; done\n"
                "printf '%s\\n' \"$line\" >> \"$dir/calls\"\n"
                "case \"$1\" in\n"
                "  list) [ -f \"$dir/listed\" ] && cat \"$dir/listed\"; exit 0 ;;\n"
                "  add) [ \"$2\" = -- ] && shift; printf '%s\\n' \"$2\" >> \"$dir/listed\"; echo \"Added '$2' to the plugin locations\" ;;\n"
                "  sync)\n"
                "    while [ -f \"$dir/hold\" ]; do sleep 0.05; done\n"
                "    if [ -f \"$dir/fail\" ]; then echo \"Error: Could not find 'libyabridge-vst2.so'\" >&2; exit 1; fi\n"
                "    echo 'Finished setting up 2 plugins using 2 copies' ;;\n"
                "esac\n", false, false, "\n"));
            ASSERT_TRUE (tool.setExecutePermission (true));
            // The old PATH stays behind the tool's folder because the script itself needs cat and
            // sleep. This comes before HostFixture::SetUp so that the controller never sees a PATH
            // without the tool.
            path = std::make_unique<ScopedVariable> ("PATH", dir + ":" + String (std::getenv ("PATH")));

            HostFixture::SetUp();
        }

        // The controller is destroyed while the PATH still leads to the script; only then does the
        // old PATH return.
        void TearDown() override
        {
            HostFixture::TearDown();
            path.reset();
        }

        // Reading also clears the record, so the next check sees only later calls. Call it after
        // syncsEnded, or a running sync may still add lines.
        StringArray takeCalls()
        {
            auto lines = StringArray::fromLines (calls.loadFileAsString().trimEnd());
            calls.deleteFile();
            lines.removeEmptyStrings();
            return lines;
        }

        /** Waits for the sync the last job started (the n-th to end since the start). */
        bool syncsEnded (int n)
        {
            // Successes and failures both count, and n is a total for the test: after an install
            // and an update it is 2, even if one of the syncs failed.
            return dispatchUntil ([&] { return countInLog ("Plug-ins synced for Linux hosts") + countInLog ("Plug-ins not synced") >= n
                                               && ! controller->getBridgeSync().isSyncing(); }, 30000);
        }
    };
}

//==============================================================================
TEST_F (FakeBridgeFixture, InstallUpdateAndUninstallAddTheFoldersOnceAndSync)
{
    controller->settings.options = false;
    ASSERT_TRUE (controller->isBridgeSyncOn()) << "on by default when the tool is there";
    // The settings end in a backslash, but the tool is expected to get the folder without a
    // closing slash.
    const auto vst2 = host (controller->settings.vst2x64PluginPath).trimCharactersAtEnd ("/");
    const auto vst3 = host (controller->settings.vst3x64PluginPath).trimCharactersAtEnd ("/");

    // The sync waits until the test has seen the status bar say so.
    toolFolder.getChildFile ("hold").create();
    TestStarter strip (*controller, JobThread::purchasedStrip);
    runJob (strip, [&] { strip.installClicked (requestFor ("S3-HARP")); });
    ASSERT_EQ (controller->installError, "");
    // runJob has returned although the script is still held, which shows that the job doesn't wait
    // for its sync.
    EXPECT_TRUE (controller->getStatusBar().isVisible());
    EXPECT_EQ (controller->getStatusBar().getText(), "Syncing plug-ins for Linux hosts");
    toolFolder.getChildFile ("hold").deleteFile();

    ASSERT_TRUE (syncsEnded (1));
    EXPECT_FALSE (controller->getStatusBar().isVisible());
    // The list comes first because its answer decides which folders still need an add; the sync
    // comes last so that it covers the new ones.
    const StringArray firstCalls { String ("list"), "add|--|" + vst2, "add|--|" + vst3, String ("sync") };
    EXPECT_EQ (takeCalls(), firstCalls)
        << "the folders that don't exist are left out";
    EXPECT_TRUE (logText().contains ("yabridgectl: Finished setting up 2 plugins using 2 copies"));

    auto history = historyPath();
    ASSERT_TRUE (history.isNotEmpty());
    TestStarter updates (*controller, JobThread::updatesStrip);
    runJob (updates, [&] { updates.updateClicked ("3.0", history); });
    ASSERT_EQ (controller->updateError, "");
    ASSERT_TRUE (syncsEnded (2));
    EXPECT_EQ (takeCalls(), StringArray ({ "list", "sync" })) << "listed folders are not added again";

    runJob (updates, [&] { updates.uninstallClicked (history); });
    ASSERT_EQ (controller->uninstallError, "");
    ASSERT_TRUE (syncsEnded (3));
    // Only the sync after an uninstall carries --prune, with which yabridgectl also removes what
    // is left over from plug-ins that are gone.
    EXPECT_EQ (takeCalls(), StringArray ({ "list", "sync|--prune" }));
    EXPECT_TRUE (dialogs.shown.isEmpty());
}

TEST_F (FakeBridgeFixture, UpdateAllSyncsOnceAtItsEnd)
{
    controller->settings.options = false;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    runJob (strip, [&] { strip.installClicked (requestFor ("S3-HARP")); });
    ASSERT_TRUE (syncsEnded (1));

    // an older release first, so that the updates view offers the newer one
    TestStarter updates (*controller, JobThread::updatesStrip);
    runJob (updates, [&] { updates.updateClicked ("3.0", historyPath()); });
    ASSERT_TRUE (syncsEnded (2));
    // Drops the calls of the install and the first update, so that the last check sees those of
    // updateAll alone.
    takeCalls();

    controller->setCurrentView (Orvelant::updatesView);
    controller->refresh();
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller->busyFlag; }));

    int upgrades = 0;
    for (auto* s : controller->getUpdatesStrips())
        if (auto* product = dynamic_cast<UpdatesProductStrip*> (s))
            upgrades += product->getKind() == UpdatesProductStrip::upgradeKind ? 1 : 0;
    // Without an upgrade on offer updateAll would have nothing to do, and the checks below would
    // fail for a misleading reason.
    ASSERT_GE (upgrades, 1);

    controller->updateAll();
    // The idle flag alone is not enough: updateAllItem must also be back at 0 before the run
    // counts as over.
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller->busyFlag && controller->updateAllItem == 0; }, 120000));
    EXPECT_EQ (Session::readHistoryReleaseId (historyPath()), "3.1");
    ASSERT_TRUE (syncsEnded (3));
    EXPECT_EQ (takeCalls(), StringArray ({ "list", "sync" }));
}

TEST_F (FakeBridgeFixture, AFailingSyncIsShownOnceAndTheInstallStands)
{
    controller->settings.options = false;
    toolFolder.getChildFile ("fail").create();

    TestStarter strip (*controller, JobThread::purchasedStrip);
    runJob (strip, [&] { strip.installClicked (requestFor ("S3-HARP")); });
    ASSERT_TRUE (syncsEnded (1));
    // The log line and the dialog are awaited separately, as the dialog may come after the line
    // that syncsEnded counts.
    ASSERT_TRUE (dispatchUntil ([&] { return dialogs.messages().size() == 1; }));

    // A failed sync is not a failed install: the error text stays empty and the history file
    // remains.
    EXPECT_EQ (controller->installError, "");
    EXPECT_TRUE (historyPath().isNotEmpty()) << "the install is recorded";
    EXPECT_TRUE (dialogs.messages()[0].contains ("could not be made available to Linux hosts")) << dialogs.messages()[0];
    EXPECT_TRUE (dialogs.messages()[0].contains ("Error: Could not find 'libyabridge-vst2.so'")) << "the tool's own words";
    EXPECT_TRUE (logText().contains ("yabridgectl: Error: Could not find 'libyabridge-vst2.so'"));

    // the same failure after the next job goes to the log only
    TestStarter updates (*controller, JobThread::updatesStrip);
    runJob (updates, [&] { updates.updateClicked ("3.0", historyPath()); });
    ASSERT_TRUE (syncsEnded (2));
    // "fail" still exists, so both syncs failed and were logged, while the dialog count stays at
    // one.
    EXPECT_EQ (countInLog ("Plug-ins not synced for Linux hosts"), 2);
    EXPECT_EQ (dialogs.messages().size(), 1);
}

TEST_F (FakeBridgeFixture, TheSettingTurnsTheSyncOffAndAStopEndsAHeldSync)
{
    controller->settings.options = false;
    controller->settings.bridgeSync = 0;
    EXPECT_FALSE (controller->isBridgeSyncOn());
    EXPECT_FALSE (controller->startBridgeSync (false));

    {
        // Built after bridgeSync became 0, so the box starts unticked. The block ends the dialog's
        // life before the sync is started below.
        SettingsDialog dialog (*controller);
        auto& box = dialog.getInstallTab().getBridgeSyncButton();
        EXPECT_TRUE (box.isEnabled());
        EXPECT_FALSE (box.getToggleState());
        EXPECT_EQ (box.getButtonText(), "Make installed Windows plug-ins available to Linux hosts (yabridgectl)");

        // Ticking the box without a notification leaves it to apply to carry the choice into the
        // settings.
        box.setToggleState (true, juce::dontSendNotification);
        ASSERT_TRUE (dialog.apply());
    }

    EXPECT_EQ (controller->settings.bridgeSync, 1);
    EXPECT_TRUE (controller->isBridgeSyncOn());

    // A sync that doesn't end is ended by the window's close, within a second.
    toolFolder.getChildFile ("hold").create();
    ASSERT_TRUE (controller->startBridgeSync (false));
    // The script records its call before it starts to hold, so from here on the process is known
    // to be running. "hold" is never removed, so the sync can't end by itself.
    ASSERT_TRUE (dispatchUntil ([&] { return calls.loadFileAsString().contains ("sync"); }, 10000));
    controller->beginClosing();
    EXPECT_FALSE (controller->getBridgeSync().isSyncing());
}

TEST_F (HostFixture, WithoutTheToolTheSettingIsGreyedAndSaysWhatToInstall)
{
    // Hides a yabridgectl installed elsewhere, such as in the user's home. One in these two
    // folders would still be found, which the next line rules out.
    ScopedVariable path ("PATH", "/usr/bin:/bin");
    ASSERT_FALSE (BridgeSync::isToolInstalled());
    EXPECT_FALSE (controller->isBridgeSyncOn());

    SettingsDialog dialog (*controller);
    auto& box = dialog.getInstallTab().getBridgeSyncButton();
    EXPECT_FALSE (box.isEnabled());
    EXPECT_FALSE (box.getToggleState());
    EXPECT_TRUE (box.getTooltip().contains ("install yabridge")) << box.getTooltip();

    // a Save keeps the user's earlier choice
    controller->settings.bridgeSync = 1;
    ASSERT_TRUE (dialog.apply());
    EXPECT_EQ (controller->settings.bridgeSync, 1);

    // and a job ends without calling anything
    controller->settings.options = false;
    TestStarter strip (*controller, JobThread::purchasedStrip);
    runJob (strip, [&] { strip.installClicked (requestFor ("S3-HARP")); });
    EXPECT_EQ (controller->installError, "");
    EXPECT_FALSE (controller->getStatusBar().isVisible());
    EXPECT_FALSE (logText().contains ("yabridgectl"));
}

//==============================================================================
namespace
{
    /** A listener on a private session bus (the test program runs under dbus-run-session):
        dbus-monitor records every call to the notification service. */
    struct NotifyFixture  : public HostFixture
    {
        File record = TestEnvironment::makeTempFolder ("notifications").getChildFile ("monitor.txt");
        PlatformProcess monitor;
        std::unique_ptr<ScopedVariable> threshold;

        void SetUp() override
        {
            // The skip ends SetUp before the base part has run, and the test body is left out.
            // TearDown still runs, with no controller and a store that was never started.
            if (String (std::getenv ("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
                GTEST_SKIP() << "needs a session bus: run under dbus-run-session";

            HostFixture::SetUp();
            controller->settings.options = false;
        }

        void TearDown() override
        {
            // One test never calls listen, so this may meet a monitor that was not started.
            monitor.kill();

            threshold.reset();
            HostFixture::TearDown();
        }

        // Must come before the job to be observed: the monitor records only what is sent once it
        // is listening, hence the wait before returning.
        void listen()
        {
            monitor.setOutputFile (record);
            ASSERT_TRUE (monitor.start ({ "dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.Notifications'" }));

            // Its own name comes and goes once it has become a monitor.
            ASSERT_TRUE (dispatchUntil ([&] { return record.loadFileAsString().contains ("NameLost"); }, 10000));
        }

        /** The Notify calls recorded so far, each as its string arguments joined by "|". */
        StringArray notifications()
        {
            StringArray calls;

            for (auto& line : StringArray::fromLines (record.loadFileAsString()))
            {
                // A Notify header opens a new entry, and the string lines after it are added
                // without their quotes. Arguments of other types, such as the number between the
                // first two strings, are passed over, which gives "Orvelant
                // Desktop|orvelant|Installation finished|S3-HARP".
                if (line.contains ("member=Notify"))
                    calls.add ({});
                else if (! calls.isEmpty() && line.trim().startsWith ("string \""))
                    calls.getReference (calls.size() - 1) << (calls[calls.size() - 1].isEmpty() ? "" : "|")
                                                           << line.trim().fromFirstOccurrenceOf ("\"", false, false).dropLastCharacters (1);
            }

            return calls;
        }

        void installWithThreshold (const String& milliseconds)
        {
            // The old value must be restored before the new one is set. With assignment alone,
            // going from "600000" to "0" would first set "0", then destroy the old object, whose
            // destructor would put back the value from before "600000" and lose the "0".
            threshold.reset();
            threshold = std::make_unique<ScopedVariable> ("ORVELANT_NOTIFY_AFTER_MS", milliseconds);
            TestStarter strip (*controller, JobThread::purchasedStrip);
            runJob (strip, [&] { strip.installClicked (requestFor ("S3-HARP")); });
            ASSERT_EQ (controller->installError, "");
        }
    };
}

TEST_F (NotifyFixture, ALongJobEndingInTheBackgroundIsNotified)
{
    listen();

    // Shorter than the threshold: nothing. (The next job's notification shows that this one
    // would have been recorded before it.)
    installWithThreshold ("600000");
    installWithThreshold ("0");

    ASSERT_TRUE (dispatchUntil ([&] { return notifications().size() >= 1; }, 10000));
    // Comparing the whole list, not just its first entry, proves that the install under the long
    // threshold sent nothing.
    EXPECT_EQ (notifications(), StringArray ("Orvelant Desktop|orvelant|Installation finished|S3-HARP"));
    EXPECT_TRUE (dialogs.shown.isEmpty()) << "no service answered, and nobody is told";
}

TEST_F (NotifyFixture, WithoutABusOrAServiceNothingHappens)
{
    // a bus without a notification service: the call fails, quietly
    installWithThreshold ("0");
    // The call's failure may reach the log after the job has ended, so it is awaited.
    ASSERT_TRUE (dispatchUntil ([&] { return logText().contains ("Notification not shown: "); }, 10000));

    // no bus at all: not even a try
    ScopedVariable bus ("DBUS_SESSION_BUS_ADDRESS", {});
    // Without a bus address, D-Bus libraries can fall back to a socket named "bus" in this folder,
    // so both variables have to go.
    ScopedVariable runtime ("XDG_RUNTIME_DIR", {});
    installWithThreshold ("0");
    EXPECT_TRUE (logText().contains ("No notification - no session bus: Installation finished"));
    EXPECT_TRUE (dialogs.shown.isEmpty());
}
