// The updates view against the store, with products installed into the test prefix by the engine.

#include <gtest/gtest.h>

#include "app/DialogDriver.h"
#include "app/Orvelant.h"
#include "app/OrvelantMainProgressBar.h"
#include "install/HistoryFile.h"
#include "install/JobStarter.h"
#include "install/JobThread.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "install/ProgressEvent.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/LabelStrip.h"
#include "ui/UpdateAllStrip.h"
#include "ui/UpdatesProductStrip.h"

using juce::String;
using juce::StringArray;

namespace juce
{
    // GoogleTest finds this overload through the namespace of the argument. The separator is " | "
    // because description lines contain commas of their own, which would blur where one entry
    // ends.
    inline void PrintTo (const StringArray& a, std::ostream* os)   { *os << "[" << a.joinIntoString (" | ") << "]"; }
}

namespace
{
    /** A starter that only starts jobs, as a strip of another view would. */
    struct Starter  : public JobStarter
    {
        // The kind tells the base class which view the job seems to come from: install() passes
        // purchasedStrip and moveTo() passes updatesStrip.
        Starter (Orvelant& c, int kind)  : JobStarter (c, kind) {}
    };

    // The text has to wrap to more than two lines in the strip, or there would be nothing for the
    // "More" button to reveal.
    const String longDescription =
        "Raven 1.9 - earlier release with a reworked early-reflection network, lower processor load on long tails, "
        "a freeze control and many preset fixes. Settings made with older releases load unchanged, and the "
        "experimental surround modes are offered in every supported plug-in format; they may still change.";

    /** The demo catalogue, with a long description for one release, served from a copy. */
    juce::File makeCatalogue()
    {
        auto folder = TestEnvironment::makeTempFolder ("catalogue");
        // The copy is needed because catalogue.json is rewritten below and the demo catalogue must
        // stay as it is. EXPECT is used since ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE (StoreServer::getDemoCatalogue().copyDirectoryTo (folder));

        auto file = folder.getChildFile ("catalogue.json");
        auto catalogue = juce::JSON::parse (file);

        // Objects and arrays inside a var are shared by reference, so setting the property on the
        // nested release changes the tree that is written back below.
        for (auto& item : *catalogue["items"].getArray())
            if (item["itemId"] == "VELTA-RAVEN")
                for (auto& release : *item["releases"].getArray())
                    if (release["releaseId"] == "1.9")
                        release.getDynamicObject()->setProperty ("releaseLongDesc", longDescription);

        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (catalogue)));
        return folder;
    }

    /** A controller logged in to the store as the demo user, with its program folder, skin and a
        repository and stage area of its own in the prefix. */
    struct UpdatesViewTest  : public ::testing::Test
    {
        juce::File programFolder = TestEnvironment::makeTempFolder ("program");
        // Initialised from programFolder, so it has to stay declared after it.
        juce::File resources = programFolder.getChildFile ("Resources");
        StoreServer store;
        DialogDriver dialogs;
        std::unique_ptr<Orvelant> controller;
        // A Windows path with its trailing backslash, because the tests append file names to it
        // directly.
        const String repository = "c:\\UpdatesRepo\\";

        void SetUp() override
        {
            auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            ASSERT_TRUE (builtSkin.copyDirectoryTo (resources.getChildFile ("Skin")));
            // The store has to run before the settings file is written, since its base address
            // goes into the URL setting.
            ASSERT_TRUE (store.start (makeCatalogue()));

            WinePaths::toHost (repository).createDirectory();
            WinePaths::toHost ("c:\\UpdatesStage\\").createDirectory();

            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
                                  "<S4REPOSITORYPATH>" + repository + "</S4REPOSITORYPATH>"
                                  "<STAGEAREAPATH>c:\\UpdatesStage\\</STAGEAREAPATH><OPTIONS>1</OPTIONS>"
                                  "</SETTINGS></ORVELANT>");
            // The controller is created from the program folder after the skin and the settings
            // file have been put there. A fatal failure in any step of SetUp keeps the test body
            // from running.
            controller = std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));
            controller->settings.userName = "demo@orvelant.test";
            controller->settings.password = "Velvet-Heron-42";
            controller->setBounds (0, 0, 1400, 900);
            // The controller reports errors as text, so an empty string means success here and in
            // installError and updateError.
            ASSERT_EQ (controller->connect(), "");
            ASSERT_TRUE (controller->getSession().requestPurchasedList (controller->settings.userName,
                                                                        controller->settings.password, true, true).wasOk());
            ASSERT_TRUE (controller->getSession().requestPurchasedList (controller->settings.userName,
                                                                        controller->settings.password, false, false).wasOk());
        }

        void TearDown() override
        {
            // The controller goes first, while the store it talks to is still running. After a
            // failed SetUp the pointer may be empty, which reset() accepts.
            controller.reset();
            store.stop();
        }

        /** Installs a purchased product as its strip would (the installation queue runs to its end). */
        void install (const String& itemId)
        {
            JobStarter::InstallRequest request;

            for (auto* entry : controller->getSession().getPurchasedViewList())
                if (entry->itemId == itemId)
                    request = { entry->itemId, entry->grantMaskNum, 2, entry->releaseMasterId, entry->itemTypeFlag };

            // If no purchased entry matches, the request keeps its empty item id and the test
            // stops here instead of starting a job for nothing. A fatal failure leaves this helper
            // only, and the calling test goes on.
            ASSERT_EQ (request.itemId, itemId);
            Starter starter (*controller, JobThread::purchasedStrip);
            starter.installClicked (request);
            ASSERT_EQ (controller->installError, "") << itemId;
        }

        /** Moves an installed product to another release, alone (without its options). */
        void moveTo (const String& historyPath, const String& releaseId)
        {
            Starter starter (*controller, JobThread::updatesStrip);
            // With options on, an update could also move the options of the product, while the
            // tests need one known release changed. The setting is turned on again below because
            // the later update-all runs with it.
            controller->settings.options = false;
            starter.updateClicked (releaseId, historyPath);
            // The starter is a local object that the running job reports to, so the wait also
            // keeps it alive until the job is over.
            ASSERT_TRUE (dispatchUntil ([&] { return starter.getJobState() == JobStarter::idle; }, 120000));
            controller->settings.options = true;
            settle();
            ASSERT_EQ (controller->updateError, "");
            // The release is read back from the file, so the move is proven on disk and not just
            // by the absence of an error.
            ASSERT_EQ (HistoryFile::readReleaseId (historyPath), releaseId);
        }

        /** Lets the messages that a finished job posted (rebuilds, refreshes) run. */
        void settle()
        {
            // This condition is never true, so messages run for the whole 600 ms. Waiting for
            // busyFlag alone could end at once, before a posted rebuild has had the chance to set
            // it.
            dispatchUntil ([] { return false; }, 600);
            dispatchUntil ([&] { return ! controller->busyFlag; }, 60000);
        }

        /** The history file of an installed product, found through the last scan. */
        String historyOf (const String& masterId)
        {
            // The leading backslash makes the whole file name match, so an id that merely ends the
            // same way is not taken. The history file lies beside the descriptor: VELTA_RAVEN.S2S
            // gives VELTA_RAVEN.orv. Before the first scan there is nothing to find and the result
            // is empty.
            for (auto& path : controller->getScanner().getProductFiles())
                if (path.containsIgnoreCase ("\\" + masterId + ".S2S"))
                    return path.upToLastOccurrenceOf (".", false, false) + ".orv";

            return {};
        }

        // The view is chosen before the refresh because strips are built for the current view. The
        // refresh must be complete when it returns, which the flag confirms, so callers can read
        // the strips right away.
        void showUpdatesView()
        {
            controller->setCurrentView (Orvelant::updatesView);
            controller->refresh();
            ASSERT_FALSE (controller->busyFlag);
        }

        /** The product strips of the view by name, "" when there is none. */
        UpdatesProductStrip* strip (const String& name)
        {
            // The list mixes headings and product strips, so the cast skips whatever is not a
            // product. A rebuild deletes the strips, so a pointer from here must be fetched again
            // after any refresh, update or uninstall.
            for (auto* s : controller->getUpdatesStrips())
                if (auto* p = dynamic_cast<UpdatesProductStrip*> (s))
                    if (p->getEntry().name == name)
                        return p;

            return nullptr;
        }

        /** The view top to bottom: headings by their text, product strips as kind:name. */
        StringArray outline()
        {
            StringArray rows;

            for (auto* s : controller->getUpdatesStrips())
            {
                // The number in front is the kind: 3 for an available update, 2 for an installed
                // release, 1 for a re-install and 0 for a manual product. Labels that are not
                // headers are left out.
                if (auto* p = dynamic_cast<UpdatesProductStrip*> (s))
                    rows.add (String (p->getKind()) + ":" + p->getEntry().name);
                else if (auto* label = dynamic_cast<LabelStrip*> (s); label != nullptr && s->stripKind == StripKind::Header)
                    rows.add (label->getText());
            }

            return rows;
        }

        String logText()    { return controller->getLogFile().getFile().loadFileAsString(); }

        void saveScreenshot (const String& name)
        {
            auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("screenshots").getChildFile (name);
            file.getParentDirectory().createDirectory();
            // A FileOutputStream opens an existing file at its end, so without the delete a second
            // run would append its image to the old one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            auto image = controller->createComponentSnapshot ({ 0, 0, controller->getWidth(),
                                                                juce::jmin (controller->getHeight(), 2000) });
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    };

    /** The popup's release entries: text and whether it can be chosen. */
    StringArray popupReleases (UpdatesComboBox& box)
    {
        // The menu is filled by rebuild(), so it has to run before the items are read. Only the
        // text before the first space is kept, which is the release id, and "(disabled)" is added
        // for an entry that cannot be chosen.
        box.rebuild();
        StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            if (! it.getItem().isSeparator && it.getItem().itemID != UpdatesComboBox::uninstallId)
                items.add (it.getItem().text.upToFirstOccurrenceOf (" ", false, false)
                           + (it.getItem().isEnabled ? "" : " (disabled)"));

        return items;
    }
}

//==============================================================================
TEST_F (UpdatesViewTest, InstalledProductsUpdatesAndUpdateAll)
{
    for (auto* itemId : { "S3-HARP", "VELTA-KESTREL", "VELTA-RAVEN" })
        install (itemId);

    // a first scan finds what the engine placed
    showUpdatesView();
    EXPECT_TRUE (logText().contains ("Orvelant::refreshUserStateFull() - scanning products: *.S2S"));
    // historyOf() searches the files of the last scan, so these paths can be taken only after the
    // view has been shown once.
    auto harp = historyOf ("S3_CONCERTHARP"), kestrel = historyOf ("VELTA_KESTREL"), raven = historyOf ("VELTA_RAVEN");
    ASSERT_TRUE (harp.isNotEmpty() && kestrel.isNotEmpty() && raven.isNotEmpty()) << controller->getScanner().getProductFiles().joinIntoString ("\n");

    // older releases can be updated, Raven's 1.9 too: releases compare as versions, 1.10 is newer
    moveTo (harp, "3.0");
    moveTo (kestrel, "2.0");
    moveTo (raven, "1.9");

    // a descriptor of a product the user doesn't own, and one of an owned product never installed here
    WinePaths::toHost (repository + "VELTA_NOVA.S2S").replaceWithText ("ORVELANT-DESCRIPTOR 1\r\n");
    // Neither descriptor gets a history file. Grand Piano is owned and therefore becomes a
    // re-install, while Nova is not owned and becomes a manual product.
    WinePaths::toHost (repository + "S4_GRANDPIANO.S2S").replaceWithText ("ORVELANT-DESCRIPTOR 1\r\n");
    // (no forced walk from here on: a walk instead of the cache would drop the added descriptors)
    controller->getScanner().setRandomSource ([n = 0]() mutable { return n++ % Scanner::forcedScanOdds; });
    // The two files were written behind the scanner's back, so they are added to the cache by
    // hand, with "+" in front of each path. The next refresh loads the cache and would not see
    // them otherwise.
    controller->getScanner().updateCache ({ "+" + repository + "VELTA_NOVA.S2S", "+" + repository + "S4_GRANDPIANO.S2S" });
    showUpdatesView();
    EXPECT_EQ (controller->getStatusBar().getText(), "Getting data from the server");
    EXPECT_TRUE (logText().contains ("Scanner::loadCache() - cache file found - scanning skipped"));

    auto rows = outline();
    // Eight rows are the least this set can give: the updates heading with 3 products, then two
    // manual headings with one product each.
    ASSERT_GE (rows.size(), 8) << rows.joinIntoString ("\n");
    EXPECT_EQ (rows[0], "3 Updates Available ");
    EXPECT_EQ (rows[1], "3:Concert Harp S3");
    EXPECT_EQ (rows[2], "3:Kestrel");
    EXPECT_EQ (rows[3], "3:Raven");
    // indexOf() compares whole rows, so the shorter manual heading is not mistaken for the longer
    // one that begins with the same words.
    EXPECT_LT (rows.indexOf ("Manual Updates Only (Please Re-Install)"), rows.indexOf ("1:Grand Piano S4"));
    EXPECT_LT (rows.indexOf ("Manual Updates Only"), rows.indexOf ("0:Nova"));
    EXPECT_LT (rows.indexOf ("Manual Updates Only (Please Re-Install)"), rows.indexOf ("Manual Updates Only"));

    // an older release offers "Update"
    auto* harpStrip = strip ("Concert Harp S3");
    ASSERT_NE (harpStrip, nullptr);
    EXPECT_EQ (harpStrip->getActionImageName(), "update.png");
    EXPECT_EQ (harpStrip->getActionButton().getTooltip(), "Product will be updated to selected version.");
    EXPECT_EQ (harpStrip->getVersionBox().getSelectedReleaseId(), "3.1");
    // The installed release stays in the list but cannot be chosen, as it would change nothing.
    EXPECT_EQ (popupReleases (harpStrip->getVersionBox()), StringArray ({ "3.1", "3.0 (disabled)" }));

    // releases newest first by version; the newest is chosen
    auto* ravenStrip = strip ("Raven");
    ASSERT_NE (ravenStrip, nullptr);
    EXPECT_EQ (ravenStrip->getActionImageName(), "update.png");
    // Compared as text, 1.9 would come before 1.10 and be preselected, so this shows that the
    // parts are compared as numbers.
    EXPECT_EQ (ravenStrip->getVersionBox().getSelectedReleaseId(), "1.10");
    EXPECT_TRUE (ravenStrip->getActionButton().isEnabled());
    EXPECT_EQ (popupReleases (ravenStrip->getVersionBox()), StringArray ({ "1.10", "1.9 (disabled)", "1.8" }));
    // The synchronous notification runs the strip's change handling inside this call, so the new
    // image and tooltip can be checked on the next lines.
    ravenStrip->getVersionBox().setSelectedId (UpdatesComboBox::uninstallId, juce::sendNotificationSync);
    EXPECT_EQ (ravenStrip->getActionImageName(), "uninstall.png");
    EXPECT_EQ (ravenStrip->getActionButton().getTooltip(), "Product will be uninstalled.");

    // the long description (release 1.9): two lines and "More" until it is pressed
    ravenStrip->getVersionBox().setSelectedId (2, juce::sendNotificationSync);
    // Id 2 is the second release in the popup, 1.9, the one that makeCatalogue() gave the long
    // text. Without more than two lines the checks below would prove nothing.
    ASSERT_GT (ravenStrip->getDescriptionLines().size(), 2);
    auto collapsed = ravenStrip->getPreferredHeight();
    EXPECT_EQ (ravenStrip->getShownLines().size(), 2);
    EXPECT_TRUE (ravenStrip->getShownLines()[1].endsWith (" ... "));
    EXPECT_TRUE (ravenStrip->getMoreButton().isVisible());
    // triggerClick() only posts the click, so messages must run before the expanded state can be
    // seen.
    ravenStrip->getMoreButton().triggerClick();
    dispatchUntil ([&] { return ravenStrip->isExpanded(); });
    EXPECT_FALSE (ravenStrip->getMoreButton().isVisible());
    EXPECT_EQ (ravenStrip->getShownLines(), ravenStrip->getDescriptionLines());
    EXPECT_GT (ravenStrip->getPreferredHeight(), collapsed);
    // The preferred height alone would change even if nobody moved the strips. The actual height
    // shows that the view took it over.
    EXPECT_EQ (ravenStrip->getHeight(), ravenStrip->getPreferredHeight()) << "the view was laid out again";

    saveScreenshot ("updates-view.png");

    // update-all: every upgrade strip in turn, numbered, then back to 0
    auto* all = dynamic_cast<UpdateAllStrip*> (controller->getUpdatesStrips().getFirst());
    ASSERT_NE (all, nullptr);
    all->getButton().triggerClick();
    // This first wait is essential: updateAllItem is 0 before the run as well as after it, so the
    // next wait alone could succeed before the posted click has started anything.
    ASSERT_TRUE (dispatchUntil ([&] { return logText().contains ("Update all - item 1: " + harp); }, 60000))
        << logText().fromLastOccurrenceOf ("<Update All>", true, false).substring (0, 3000);
    // Both conditions are needed, because the counter returning to 0 does not mean that the last
    // refresh has finished.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->updateAllItem == 0 && ! controller->busyFlag; }, 240000));

    auto log = logText();
    EXPECT_TRUE (log.contains ("Update all - item 2: " + kestrel));
    EXPECT_FALSE (log.contains ("Update all - item 4"));      // Raven is item 3 or an option of an earlier one
    EXPECT_EQ (HistoryFile::readReleaseId (harp), "3.1");
    EXPECT_EQ (HistoryFile::readReleaseId (kestrel), "2.1");
    EXPECT_EQ (HistoryFile::readReleaseId (raven), "1.10");
    EXPECT_FALSE (controller->updateAllStepFlag);

    rows = outline();
    EXPECT_FALSE (rows.contains ("3 Updates Available ")) << rows.joinIntoString ("\n");
    // The updates have just rewritten the history files, so all three products move from the
    // updates list into today's bucket.
    EXPECT_EQ (rows[0], "Updates Installed Today");
    EXPECT_TRUE (rows.contains ("2:Concert Harp S3") && rows.contains ("2:Kestrel") && rows.contains ("2:Raven"));

    // a current product downgrades; its own release, 1.10, is preselected and no choice
    ravenStrip = strip ("Raven");
    // The update-all run rebuilt the strips, so the earlier pointer no longer counts and the strip
    // is looked up again.
    ASSERT_NE (ravenStrip, nullptr);
    EXPECT_EQ (ravenStrip->getActionImageName(), "downgrade.png");
    EXPECT_FALSE (ravenStrip->getActionButton().isEnabled()) << "1.10 is selected and installed";
    EXPECT_EQ (popupReleases (ravenStrip->getVersionBox()), StringArray ({ "1.10 (disabled)", "1.9", "1.8" }));
    // Id 2 is 1.9 once more, now older than the installed 1.10, which turns the same choice into a
    // downgrade and enables the button.
    ravenStrip->getVersionBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ravenStrip->getActionImageName(), "downgrade.png");
    EXPECT_EQ (ravenStrip->getActionButton().getTooltip(), "Product will be downgraded to selected version.");
    EXPECT_TRUE (ravenStrip->getActionButton().isEnabled());

    // headings follow the history files' times
    auto now = juce::Time::getCurrentTime();
    // Month 6 is July, counted from 0. A time in the previous year puts Kestrel into a bucket
    // headed by the year alone, whatever day the test runs on.
    WinePaths::toHost (kestrel).setLastModificationTime (juce::Time (now.getYear() - 1, 6, 1, 12, 0));
    // The callback is called directly instead of posting the message, so the strips are already
    // rebuilt when the outline is read.
    controller->actionListenerCallback ("refresh_update_strips");
    EXPECT_TRUE (outline().contains ("Updates Installed in " + String (now.getYear() - 1)));

    // uninstall from the strip: the files go, the cache follows and the product leaves the view
    ravenStrip = strip ("Raven");
    ASSERT_NE (ravenStrip, nullptr);
    ravenStrip->getVersionBox().setSelectedId (UpdatesComboBox::uninstallId, juce::sendNotificationSync);

    // it asks first, naming the product and its folder in host form: Escape keeps it, Return removes it
    dialogs.then ([] (juce::DialogWindow& d) { DialogDriver::press (d, juce::KeyPress (juce::KeyPress::escapeKey)); });
    ravenStrip->pressAction();
    // The dialog has been shown and answered by the time pressAction() returns, since its handler
    // was queued before the press.
    ASSERT_EQ (dialogs.shown.size(), 1);
    EXPECT_EQ (dialogs.shown[0].lines[0], "Uninstall Raven?");
    EXPECT_EQ (dialogs.shown[0].lines[2], "Its files are removed from "
                                              + WinePaths::toHost (HistoryFile::folderOf (raven)).getFullPathName());
    EXPECT_TRUE (WinePaths::toHost (raven).existsAsFile());
    // Escape must not have started a job. It also leaves the strip in place, so the same pointer
    // serves for the second press.
    EXPECT_EQ (ravenStrip->getJobState(), JobStarter::idle);

    dialogs.then ([] (juce::DialogWindow& d) { DialogDriver::press (d, juce::KeyPress (juce::KeyPress::returnKey)); });
    ravenStrip->pressAction();
    ASSERT_EQ (dialogs.shown.size(), 2);
    // The uninstall runs as a job, so the end is recognised by the missing strip together with an
    // idle controller.
    ASSERT_TRUE (dispatchUntil ([&] { return strip ("Raven") == nullptr && ! controller->busyFlag; }, 120000));
    EXPECT_FALSE (WinePaths::toHost (raven).exists());
    EXPECT_FALSE (WinePaths::toHost (raven.upToLastOccurrenceOf (".", false, false) + ".S2S").exists());
    // The paths are compared without regard to case, so an entry left in the cache with other
    // capitals would still be found.
    EXPECT_FALSE (controller->getScanner().getProductFiles().contains (raven.upToLastOccurrenceOf (".", false, false) + ".S2S", true));
    EXPECT_NE (strip ("Concert Harp S3"), nullptr);
    EXPECT_EQ (dialogs.shown.size(), 2) << "the confirmations only: " << dialogs.messages().joinIntoString ("\n---\n");
}

//==============================================================================
namespace
{
    /** The action messages the controller posts, while it does not handle them itself. */
    struct Recorder  : public juce::ActionListener
    {
        explicit Recorder (Orvelant& c)  : controller (c)
        {
            // The controller listens to its own messages. It is taken off the list so that a
            // message such as the one for the login dialog is recorded and not acted on.
            controller.removeActionListener (&controller);
            controller.addActionListener (this);
        }

        ~Recorder() override
        {
            // Puts the controller back as its own listener, so the recorder must go before the
            // controller does. The tests limit it with a block.
            controller.removeActionListener (this);
            controller.addActionListener (&controller);
        }

        void actionListenerCallback (const String& m) override   { messages.add (m); }

        Orvelant& controller;
        StringArray messages;
    };

    /** A descriptor and a history file of the library at a release, as an install leaves them. */
    String placeHarp (const String& folder, const String& releaseId)
    {
        auto descriptor = folder + "S3_CONCERTHARP.S2S";
        WinePaths::toHost (descriptor).replaceWithText ("ORVELANT-DESCRIPTOR 1\r\n");
        // The release id sits in the first of the detail items, the place where the history is
        // read. Changing 3.0 to 3.1 here is enough to turn an upgrade into an installed product.
        WinePaths::toHost (folder + "S3_CONCERTHARP.orv")
            .replaceWithText ("{\"itemId\":\"S3-HARP\",\"detail\":{\"items\":[{\"releaseId\":\"" + releaseId
                              + "\"}],\"targetMasterId\":\"S3_CONCERTHARP\"}}");
        return descriptor;
    }
}

TEST_F (UpdatesViewTest, AFailedExchangeIsShownAndALoginErrorLeadsBackToTheLogin)
{
    placeHarp (repository, "3.0");
    store.setAnswerFault ("/getOrvelantMap", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    // Set to false beforehand, so that finding it true afterwards proves that the refresh set it.
    controller->settings.status = false;

    {
        Recorder recorder (*controller);
        EXPECT_EQ (controller->refreshUserStateFull ("*.S2S", true), "STATUS500");
        // Action messages arrive later through the message loop. Without this pause the empty
        // recorder would prove nothing.
        dispatchUntil ([] { return false; }, 200);

        EXPECT_EQ (dialogs.messages(), StringArray ({ getStatusDescription ("STATUS500") }));
        EXPECT_TRUE (logText().contains ("User state request error: STATUS500"));
        EXPECT_TRUE (controller->settings.status) << "the user stays logged in";
        EXPECT_TRUE (controller->getUpdatesStrips().isEmpty());
        EXPECT_TRUE (recorder.messages.isEmpty());
    }

    store.setAnswerFault ("/getOrvelantMap", StoreServer::AnswerFault::failureEnvelope, "STATUS600");

    {
        // A new recorder starts with an empty list, so the login message can only come from this
        // second failure.
        Recorder recorder (*controller);
        EXPECT_EQ (controller->refreshUserStateFull ("*.S2S", true), "STATUS600");
        EXPECT_TRUE (dispatchUntil ([&] { return recorder.messages.contains ("show_login_dialog_reset"); }));
        // The driver keeps its messages for the whole test: one from STATUS500 and one from
        // STATUS600.
        EXPECT_EQ (dialogs.messages().size(), 2);
    }

    // the server answers again: the product is there
    store.resetFaults();
    EXPECT_EQ (controller->refreshUserStateFull ("*.S2S", true), "");
    EXPECT_NE (strip ("Concert Harp S3"), nullptr);
}

TEST_F (UpdatesViewTest, RefreshUpdateStripsOnlyOnTheUpdatesView)
{
    placeHarp (repository, "3.0");
    showUpdatesView();
    auto* before = strip ("Concert Harp S3");
    ASSERT_NE (before, nullptr);
    EXPECT_EQ (before->getKind(), (int) UpdatesProductStrip::upgradeKind);

    // another view: nothing changes, the step flag stays
    controller->setCurrentView (Orvelant::purchasedView);
    controller->updateAllStepFlag = true;
    // A SafePointer turns null when its component is deleted, so it can tell a kept strip from a
    // rebuilt one, where a plain pointer would dangle.
    juce::Component::SafePointer<UpdatesProductStrip> kept (before);
    controller->actionListenerCallback ("refresh_update_strips");
    EXPECT_EQ (kept.getComponent(), before);
    EXPECT_TRUE (controller->updateAllStepFlag);

    // the updates view: rebuilt from the results held (no request), with the history read again
    WinePaths::toHost (repository + "S3_CONCERTHARP.orv")
        .replaceWithText ("{\"itemId\":\"S3-HARP\",\"detail\":{\"items\":[{\"releaseId\":\"3.1\"}]}}");
    // Cleared just before the rebuild, so the empty log at the end shows that the strips came from
    // results already held.
    store.clearRequestLog();
    controller->setCurrentView (Orvelant::updatesView);
    controller->actionListenerCallback ("refresh_update_strips");
    EXPECT_EQ (kept.getComponent(), nullptr);
    EXPECT_FALSE (controller->updateAllStepFlag);
    ASSERT_NE (strip ("Concert Harp S3"), nullptr);
    // The offer is still 3.1 and the history now says 3.1 too, so the new strip is no longer an
    // upgrade.
    EXPECT_EQ (strip ("Concert Harp S3")->getKind(), (int) UpdatesProductStrip::installedKind);
    EXPECT_TRUE (store.getRequestLog().isEmpty());
}

TEST_F (UpdatesViewTest, DownloadProgressOnTheStrip)
{
    placeHarp (repository, "3.0");
    showUpdatesView();
    auto* harp = strip ("Concert Harp S3");
    ASSERT_NE (harp, nullptr);
    EXPECT_FALSE (harp->getDownloadBar().isVisible());

    const float mb = 1048576.0f;
    // The event goes through the same channel a job would use and is delivered later, hence the
    // wait. 5 of 10 units of 1048576 bytes give exactly 50 percent and the text "5 of 10 MB ".
    harp->getJobChannel().sendActionMessage (ProgressEvent::make (1, "c:/UpdatesStage/a.zip", 5 * mb, 10 * mb, 0.0));
    ASSERT_TRUE (dispatchUntil ([&] { return harp->getDownloadBar().isVisible(); }));
    EXPECT_EQ (harp->getDownloadBar().getPercent(), 50.0);
    EXPECT_EQ (harp->getStatusText(), "5 of 10 MB ");
    EXPECT_TRUE (logText().contains ("5 of 10 MB \n"));

    // An event with 4 in place of 1 reports the failed download: the bar disappears although the
    // byte counts are unchanged.
    harp->getJobChannel().sendActionMessage (ProgressEvent::make (4, "c:/UpdatesStage/a.zip", 5 * mb, 10 * mb, 0.0));
    ASSERT_TRUE (dispatchUntil ([&] { return ! harp->getDownloadBar().isVisible(); }));
    EXPECT_EQ (harp->getStatusText(), "5 of 10 MB ") << "a failure leaves the last line";
    EXPECT_TRUE (logText().contains ("Download error - installation stopped\n"));
}
