/*
 * Drives the purchased view of the real main window against a local store server and checks what
 * the user sees: grouping, filtering, progress, queueing, stopping, error boxes and
 * installed-state marks. The fixture logs in and builds the view. The tests then click strip
 * buttons, keep the message loop running until a condition holds, and read the result from the
 * strips, the controller, the log and the folders below one Windows-style root. Settings,
 * controller and store are shared by a test's steps, so a change to the filter or the settings
 * shows only after the view is rebuilt or refreshed. A second fixture swaps the account to install
 * a very large library.
 */
#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/OrvelantMainProgressBar.h"
#include "install/JobQueue.h"
#include "install/JobThread.h"
#include "install/ProgressEvent.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "server/CatalogueEntry.h"
#include "server/Session.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/FilterBox.h"
#include "ui/InstallAllStrip.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/PurchasedProductStrip.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <zip.h>

#include <functional>
#include <iostream>
#include <regex>
#include <set>

using juce::String;
using juce::StringArray;

namespace
{
    /** The main window over the store, logged in as the demo user, showing the purchased view;
        plug-in folders, engine repository and stage area in folders of their own. */
    struct PurchasedViewTest  : public MainWindowFixture
    {
        // Members rather than constants, so that a derived fixture can set another account in its
        // constructor, before SetUp logs in with them.
        String userName = demoUser, password = demoPassword;

        void SetUp() override
        {
            // A fatal assertion in the base SetUp returns from that function only; the check after
            // it keeps this one from going on with a window that was not set up.
            MainWindowFixture::SetUp();

            if (HasFatalFailure())
                return;

            // Files left by an earlier test would be counted by filesBelow and histories, so the
            // root goes before the window opens and the folders are made afresh below.
            WinePaths::getDriveC().getChildFile ("PV").deleteRecursively();
            open (false);

            // The paths are stored in Windows form, as a user would enter them; toHost gives the
            // matching folder on this machine wherever a test touches the disk itself.
            auto& s = controller().settings;
            s.userName = userName;
            s.password = password;
            s.options = false;
            s.s4RepositoryPath = "c:\\PV\\Repo\\";
            s.stageAreaPath = "c:\\PV\\Stage\\";
            s.vst2x64PluginPath = "c:\\PV\\VST2\\";
            s.vst3x64PluginPath = "c:\\PV\\VST3\\";
            s.aaxx64PluginPath = "c:\\PV\\AAX\\";

            // The list points at the settings themselves, so the folders made are the ones the
            // controller will use.
            for (auto* path : { &s.s4RepositoryPath, &s.stageAreaPath, &s.vst2x64PluginPath, &s.vst3x64PluginPath, &s.aaxx64PluginPath })
                WinePaths::toHost (*path).createDirectory();

            // The order matters: connect first, where an empty string means success, then fetch
            // the purchased list, and only then build the view from it.
            ASSERT_EQ (controller().connect(), "");
            ASSERT_TRUE (controller().getSession().requestPurchasedList (s.userName, s.password, true, false).wasOk());
            controller().setCurrentView (Orvelant::purchasedView);
            controller().buildPurchasedView();
        }

        // Collects product strips in view order, skipping titles, separators and spacers. Strips
        // hidden by the filter are left out unless visibleOnly is false. The pointers are not
        // owned here; look strips up again after the view has been refreshed.
        juce::Array<PurchasedProductStrip*> products (bool visibleOnly = true)
        {
            juce::Array<PurchasedProductStrip*> list;

            for (auto* strip : (*controller().getStrips (Orvelant::purchasedView)))
                if (auto* p = dynamic_cast<PurchasedProductStrip*> (strip))
                    if (p->isVisible() || ! visibleOnly)
                        list.add (p);

            return list;
        }

        // Searches hidden strips too, so a filter does not matter. An unknown id throws, which
        // GoogleTest reports as a failure of the test, so callers can use the reference without a
        // check.
        PurchasedProductStrip& strip (const String& itemId)
        {
            for (auto* p : products (false))
                if (p->getItem().itemId == itemId)
                    return *p;

            throw std::runtime_error ("no strip for " + itemId.toStdString());
        }

        // Searches all levels and keeps bare names, so equal names in different folders are
        // counted separately. A folder that does not exist gives an empty list.
        StringArray filesBelow (const String& windowsFolder)
        {
            StringArray names;

            for (auto& f : WinePaths::toHost (windowsFolder).findChildFiles (juce::File::findFiles, true))
                names.add (f.getFileName());

            return names;
        }

        // The .orv files are the records an installation leaves. Given the root instead of the
        // repository, the search covers the stage and plug-in folders as well, which is how tests
        // show that a stopped install recorded nothing.
        StringArray histories (const String& folder)
        {
            StringArray names;

            for (auto& f : WinePaths::toHost (folder).findChildFiles (juce::File::findFiles, true, "*.orv"))
                names.add (f.getFileName());

            return names;
        }

        // The condition never holds, so this runs the message loop for the whole time; a plain
        // sleep would leave pending events undelivered.
        void idleFor (int ms)    { dispatchUntil ([] { return false; }, ms); }

        String logText()    { return controller().getLogFile().getFile().loadFileAsString(); }
        // Reads the log again on each poll, since a line may be written some time after the action
        // that causes it.
        bool logged (const String& text)    { return dispatchUntil ([&] { return logText().contains (text); }); }

        // The strip's own state is not enough: the controller can still be busy, for instance with
        // another strip's job. Where a queued job is expected to follow, wait for the strip's
        // state alone. The limit is in milliseconds.
        bool idle (PurchasedProductStrip& s, int limit = 120000)
        {
            return dispatchUntil ([&] { return s.getJobState() == JobStarter::idle && ! controller().busyFlag; }, limit);
        }

        // Writes a PNG beside the folder that holds the test program. The old file is deleted
        // first because a FileOutputStream appends to an existing file.
        void saveScreenshot (const String& name)
        {
            auto image = window->createComponentSnapshot (window->getLocalBounds());
            auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
                            .getSiblingFile (name);
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        /** A view strip's kind as a letter: I install-all, L label, S separator, P product, _ spacer. */
        String shape()
        {
            // Hidden strips add nothing, and neither does a visible strip of an unlisted class.
            // The spacer is recognised by stripKind before the later casts, so a spacer that is
            // also a LabelStrip still counts as "_" and not as "L".
            String s;

            for (auto* strip : (*controller().getStrips (Orvelant::purchasedView)))
            {
                if (! strip->isVisible())
                    continue;

                if (dynamic_cast<InstallAllStrip*> (strip) != nullptr)          s << "I";
                else if (strip->stripKind == StripKind::Spacer)                 s << "_";
                else if (dynamic_cast<LabelStrip*> (strip) != nullptr)          s << "L";
                else if (dynamic_cast<LineSeparator*> (strip) != nullptr)       s << "S";
                else if (dynamic_cast<PurchasedProductStrip*> (strip) != nullptr) s << "P";
            }

            return s;
        }
    };
}

//==============================================================================
TEST_F (PurchasedViewTest, GroupsFilterAndTheCommonWidth)
{
    // the demo user's records, by group
    std::map<String, StringArray> byFlag;

    // The expected groups come from the session's list and not from the strips, so the view is
    // checked against its source. Reading a flag with no records adds an empty entry, which the
    // sums and loops below count as zero.
    for (auto* e : controller().getSession().getPurchasedViewList())
        byFlag[e->itemTypeFlag].add (e->itemId);

    // Without records in the first and last group the checks on order and shape below would prove
    // little.
    ASSERT_FALSE (byFlag["A"].isEmpty());
    ASSERT_FALSE (byFlag["3"].isEmpty());
    auto shown = products();
    EXPECT_EQ (shown.size(), byFlag["A"].size() + byFlag["4"].size() + byFlag["N"].size() + byFlag["3"].size());

    // titles in group order, each product strip of its group's class
    StringArray titles;

    // Label strips without text are not titles and are passed over.
    for (auto* s : (*controller().getStrips (Orvelant::purchasedView)))
        if (auto* label = dynamic_cast<LabelStrip*> (s))
            if (label->getText().isNotEmpty())
                titles.add (label->getText());

    StringArray expectedTitles;

    // The pairs stand in display order, and a group without records is expected to have no title.
    // With records for A and 3 only, the result is "VELTA", "SORVEX LIBRARIES".
    for (auto [flag, title] : { std::pair { "A", "VELTA" }, { "4", "VELTA LIBRARIES" }, { "N", "SORVEX" }, { "3", "SORVEX LIBRARIES" } })
        if (! byFlag[flag].isEmpty())
            expectedTitles.add (title);

    EXPECT_EQ (titles, expectedTitles);
    // Install-all strip, separator, first title, separator; the products of the first group
    // follow.
    EXPECT_TRUE (shape().startsWith ("ISLS")) << shape();
    EXPECT_TRUE (shape().endsWith ("PS")) << shape();
    EXPECT_TRUE (shape().contains ("P____L")) << "four spacers between groups: " << shape();

    for (auto* p : shown)
    {
        auto flag = p->getItem().itemTypeFlag;
        EXPECT_EQ (dynamic_cast<PurchasedProductStripVelta*> (p) != nullptr, flag == "A");
        EXPECT_EQ (dynamic_cast<PurchasedProductStripVeltaLib*> (p) != nullptr, flag == "4");
        EXPECT_EQ (dynamic_cast<PurchasedProductStripSorvex*> (p) != nullptr, flag == "N");
        // The format box shows for all of group N, and for group A unless the item id contains
        // "INSTALLER-"; the two library groups have none.
        EXPECT_EQ (p->getComboBox().isVisible(), flag == "N" || (flag == "A" && ! p->getItem().itemId.containsIgnoreCase ("INSTALLER-")))
            << p->getItem().itemId;
        // Strips prefer different widths but are all laid out at the common width, starting at the
        // left margin.
        EXPECT_EQ (p->getWidth(), controller().getCommonWidth (Orvelant::purchasedView));
        EXPECT_EQ (p->getX(), controller().getMargins (Orvelant::purchasedView).left);
    }

    const auto fullWidth = controller().getCommonWidth (Orvelant::purchasedView);
    int widestVelta = 0, widestOther = 0;

    // The conditional picks which of the two maxima to update: group A feeds widestVelta, the
    // other three groups feed widestOther. They are kept apart because the two behave differently
    // once a filter hides strips.
    for (auto* p : shown)
        (p->getItem().itemTypeFlag == "A" ? widestVelta : widestOther) = juce::jmax (p->getItem().itemTypeFlag == "A" ? widestVelta : widestOther, p->getPreferredWidth());

    EXPECT_EQ (fullWidth, juce::jmax (widestVelta, widestOther));

    // the filter narrows the view; a group without a match keeps its title and separator
    controller().filterText = "hArP";
    // Setting filterText does not rebuild anything by itself, so the view is built again by hand.
    // The mixed case shows that matching ignores case.
    controller().buildPurchasedView();
    ASSERT_EQ (products().size(), 1);
    EXPECT_EQ (products()[0]->getItem().itemId, "S3-HARP");
    EXPECT_TRUE (shape().startsWith ("ISLS")) << shape();
    // The last group still has its title and separator, then its one match, then the closing
    // separator.
    EXPECT_TRUE (shape().endsWith ("LSPS")) << shape();

    // hidden Velta strips still widen the view; hidden libraries do not
    EXPECT_EQ (controller().getCommonWidth (Orvelant::purchasedView), juce::jmax (widestVelta, products()[0]->getPreferredWidth()));

    // a wide view centres the strips, a narrow one keeps margins of 30
    auto margins = controller().getMargins (Orvelant::purchasedView);
    auto available = window->getContent().getViewport().getMaximumVisibleWidth();

    // (the layout measures the width before the vertical scroll bar goes with the shorter view)
    auto scrollBar = window->getContent().getViewport().getScrollBarThickness();

    // With 1000 pixels available and a common width of 800 the margin is (1000 - 800) / 2 = 100. A
    // scroll bar 8 pixels wide shifts that by half its width, 4, and the extra 1 allows for
    // rounding.
    if (available >= controller().getCommonWidth (Orvelant::purchasedView))
        EXPECT_NEAR (margins.left, (available - controller().getCommonWidth (Orvelant::purchasedView)) / 2, scrollBar / 2 + 1);
    else
        EXPECT_EQ (margins.left, 30);

    // a filter that matches nothing says so, instead of four titles over nothing; the width stays
    controller().filterText = "Zyxwvut";
    controller().buildPurchasedView();
    EXPECT_EQ (shape(), "L");
    auto* notice = dynamic_cast<LabelStrip*> (controller().getStrips (Orvelant::purchasedView)->getFirst());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getText(), "No purchased product matches \"Zyxwvut\"");
    // No product strip is visible now, so the width can only come from the hidden Velta strips.
    EXPECT_EQ (controller().getCommonWidth (Orvelant::purchasedView), widestVelta);

    // no records of the four groups: no strip at all
    controller().filterText = {};
    controller().buildPurchasedView();
    // Clearing the filter brings back as many products as were shown before the first one was set.
    EXPECT_EQ (products().size(), shown.size());
}

TEST_F (PurchasedViewTest, TheViewIsRebuiltOutOfSightAndShowsAgainWithItsFocusKept)
{
    // Strips are built and laid out while the view is out of sight (a round trip to the X server
    // per strip otherwise): the view shows again after each way of rebuilding it.
    ASSERT_TRUE (controller().isShowing());
    ASSERT_FALSE (products().isEmpty());

    // The last way removes the strips first, so the view is also rebuilt from nothing. After each
    // way isShowing is asked of a strip, which holds only if all its parents are visible as well.
    for (auto& rebuild : std::vector<std::function<void()>> {
             [&] { controller().buildPurchasedView(); },
             [&] { controller().layOutView(); },
             [&] { controller().refresh(); },
             [&] { controller().clearStrips(); controller().buildPurchasedView(); controller().layOutView(); } })
    {
        rebuild();
        EXPECT_TRUE (controller().isVisible());
        ASSERT_FALSE (products().isEmpty());
        EXPECT_TRUE (products().getFirst()->isShowing());
    }

    // A strip that holds the keyboard focus keeps it through a layout (the view stays in sight).
    auto& button = products().getFirst()->getInstallButton();
    // A component must want the focus before grabKeyboardFocus can give it. The false passed to
    // hasKeyboardFocus asks about the button itself and not its children.
    button.setWantsKeyboardFocus (true);
    button.grabKeyboardFocus();
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    controller().layOutView();
    EXPECT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_TRUE (controller().isVisible());
}

TEST_F (PurchasedViewTest, ProgressEventsMoveTheBarAndTheStatusLine)
{
    auto& raven = strip ("VELTA-RAVEN");
    EXPECT_FALSE (raven.getDownloadBar().isVisible());

    // Sizes are in bytes: 5 * 1048576 of 10 * 1048576 gives 50 percent and "5 of 10 MB". The event
    // goes through the strip's job channel, as a job's own would, so the test waits for the
    // message loop to handle it.
    raven.getJobChannel().sendActionMessage (ProgressEvent::make (1, "c:\\PV\\Stage\\a.zip", 5.0f * 1048576.0f, 10.0f * 1048576.0f, 0.0));
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getDownloadBar().isVisible(); }));
    EXPECT_DOUBLE_EQ (raven.getDownloadBar().getPercent(), 50.0);
    EXPECT_EQ (raven.getStatusText(), "5 of 10 MB");

    // with a speed: the time left follows
    raven.getJobChannel().sendActionMessage (ProgressEvent::make (1, "c:\\PV\\Stage\\a.zip", 5.0f * 1048576.0f, 10.0f * 1048576.0f, 0.0, 1048576.0));
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getStatusText() != "5 of 10 MB"; }));
    EXPECT_EQ (raven.getStatusText(), "5 of 10 MB - 1.0 MB/s - 5 s left");
    raven.getJobChannel().sendActionMessage (ProgressEvent::make (1, "c:\\PV\\Stage\\a.zip", 5.0f * 1048576.0f, 10.0f * 1048576.0f, 0.0));
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getStatusText() == "5 of 10 MB"; })) << "an unknown speed is not shown";

    // a cancelled or failed download hides the bar and keeps the line
    for (auto phase : { 3, 4 })
    {
        // The bar is shown again for each phase, since otherwise the second round would find it
        // already hidden and prove nothing. The zero sizes in the event must not replace the text
        // "5 of 10 MB".
        raven.getDownloadBar().setVisible (true);
        raven.getJobChannel().sendActionMessage (ProgressEvent::make (phase, "c:\\PV\\Stage\\a.zip", 0.0f, 0.0f, 0.0));
        ASSERT_TRUE (dispatchUntil ([&] { return ! raven.getDownloadBar().isVisible(); })) << phase;
        EXPECT_EQ (raven.getStatusText(), "5 of 10 MB");
    }

    EXPECT_TRUE (logged ("Download error - installation stopped"));
}

TEST_F (PurchasedViewTest, InstallQueueDequeueAndTheBarThroughTheStrips)
{
    // The download has to last long enough for the bar to be seen at two different percentages and
    // for a speed to be measured.
    store.setProviderFault ("primary", StoreServer::ProviderFault::paced);
    auto& raven = strip ("VELTA-RAVEN");
    auto& harp = strip ("S3-HARP");
    auto& brass = strip ("S3-BRASS");

    // Selected by id without a change notification; the text is checked next because the rest of
    // the test relies on this id meaning VST3.
    raven.getComboBox().setSelectedId (4, juce::dontSendNotification);     // "VST3 x64"
    ASSERT_EQ (raven.getComboBox().getText(), "VST3 x64");
    DialogDriver::click (raven.getInstallButton());
    ASSERT_EQ (raven.getJobState(), JobStarter::running);
    EXPECT_FALSE (raven.getComboBox().isEnabled());

    // clicked meanwhile: waits; a queued strip clicked again leaves the queue
    DialogDriver::click (harp.getInstallButton());
    DialogDriver::click (brass.getInstallButton());
    EXPECT_EQ (harp.getJobState(), JobStarter::queued);
    EXPECT_EQ (brass.getJobState(), JobStarter::queued);
    DialogDriver::click (brass.getInstallButton());
    EXPECT_EQ (brass.getJobState(), JobStarter::idle);
    // The running job is not counted and the brass has left, so only the harp remains.
    EXPECT_EQ (controller().getJobQueue().size(), 1);

    // the bar moves with "Engine 2.3.1 - A of B MB" while the engine's 6 MiB binary comes in, and
    // once a second of it has come, the speed and the time left follow, in the strip and the
    // status bar
    const std::regex megabytes ("[A-Za-z][^-]* [0-9][0-9.]* - [0-9]+ of [1-9][0-9]* MB( - .*)?");
    const std::regex withSpeed ("[A-Za-z][^-]* [0-9][0-9.]* - [0-9]+ of [1-9][0-9]* MB - [0-9.]+ [KM]B/s - [0-9]+ (s|min) left");
    std::set<int> percents;
    StringArray lines;
    String statusBarText;

    // The condition also gathers evidence on each poll. A percentage is recorded only while the
    // bar is visible over a megabyte line; insert reports a value as new once, so the first
    // screenshot is taken at the second distinct one. The wait ends when two percentages were seen
    // and the status bar text was caught alongside a speed.
    ASSERT_TRUE (dispatchUntil ([&]
    {
        const auto percent = (int) raven.getDownloadBar().getPercent();
        const auto line = raven.getStatusText();
        // Kept only for the failure message, so that a timeout shows which lines did appear.
        lines.addIfNotAlreadyThere (line);

        if (raven.getDownloadBar().isVisible() && std::regex_match (line.toStdString(), megabytes)
             && percents.insert (percent).second && percents.size() == 2)
            saveScreenshot ("purchased-install.png");

        if (statusBarText.isEmpty() && raven.getDownloadBar().isVisible() && std::regex_match (line.toStdString(), withSpeed))
        {
            statusBarText = controller().getStatusBar().getText();
            saveScreenshot ("purchased-install-speed.png");
        }

        return percents.size() >= 2 && statusBarText.isNotEmpty();
    }, 60000)) << "the bar never moved over megabytes with a speed: " << lines.joinIntoString (", ");

    EXPECT_TRUE (statusBarText.contains ("B/s - ") && statusBarText.endsWith (" left")) << statusBarText;

    EXPECT_TRUE (raven.getDownloadBar().isHighlighted());

    // Only the strip's state is awaited here. The idle helper also wants the controller free, and
    // the queued harp is due to start straight after this job.
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getJobState() == JobStarter::idle; }, 120000));
    ASSERT_EQ (controller().installError, "") << logText();
    ASSERT_TRUE (dispatchUntil ([&] { return harp.getJobState() == JobStarter::running; })) << "the queued strip starts by itself";
    ASSERT_TRUE (idle (harp));
    EXPECT_EQ (controller().installError, "");

    EXPECT_FALSE (filesBelow ("c:\\PV\\VST3\\").isEmpty()) << "Raven went to the VST3 folder";
    EXPECT_EQ (histories ("c:\\PV\\Repo\\").size(), 1) << "the harp's history; the brass never ran";
    EXPECT_EQ (brass.getJobState(), JobStarter::idle);

    // the view built again keeps the format the user installed in
    controller().refresh();
    // The strip is looked up again because the refresh builds the view anew.
    EXPECT_EQ (strip ("VELTA-RAVEN").getComboBox().getText(), "VST3 x64");
}

TEST_F (PurchasedViewTest, TheFilterRowStaysAboveTheStripsAndANewFilterStartsAtTheTop)
{
    auto& content = window->getContent();
    auto& viewport = content.getViewport();
    auto* box = dynamic_cast<FilterBox*> (content.getFilterBox());
    ASSERT_NE (box, nullptr);
    // Low enough that the list does not fit, which the scrolling below depends on.
    window->setSize (1100, 600);
    box->setVisible (true);
    idleFor (50);

    // scrolled to the bottom: the box has its own row; no strip is drawn under it
    viewport.setViewPosition (0, controller().getHeight());
    ASSERT_GT (viewport.getViewPositionY(), 0) << "the list is longer than the window";
    EXPECT_LE (box->getBottom(), viewport.getY());
    // The - 1 lets the box start exactly at the header's lower edge: with the header ending at 80,
    // a y of 80 passes and 79 does not.
    EXPECT_GT (box->getY(), content.getHeader().getBottom() - 1);
    EXPECT_EQ (viewport.getHeight(), content.getHeight() - viewport.getY());
    saveScreenshot ("purchased-scrolled-1100.png");

    // typing a filter while scrolled: the matches start at the top of the view
    DialogDriver::type (box->getEditor(), "harp");
    idleFor (50);
    EXPECT_EQ (controller().filterText, "harp");
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    ASSERT_EQ (products().size(), 1);
    EXPECT_TRUE (viewport.getViewArea().contains (products()[0]->getBounds())) << "the match is in sight";

    // without the filter the viewport takes the row back
    box->setVisible (false);
    EXPECT_EQ (viewport.getY(), content.getHeader().getBottom());
}

TEST_F (PurchasedViewTest, StripsShowWhatIsInstalledAndTheUpdatesTabCountsOlderReleases)
{
    auto& content = window->getContent();
    // The scanner has to know the fixture's folders before the refresh, since the installed
    // release is read from what it finds there.
    controller().getScanner().addPluginPathSettingSearchPaths();    // the folders the fixture set
    controller().refresh();
    // A pointer and not a reference, because it is set anew after each refresh.
    auto* raven = &strip ("VELTA-RAVEN");
    EXPECT_EQ (raven->getInstalledText(), "");
    EXPECT_EQ (raven->getUpdateMark(), "");

    raven->getComboBox().setSelectedId (4, juce::dontSendNotification);     // "VST3 x64"
    DialogDriver::click (raven->getInstallButton());
    ASSERT_TRUE (idle (*raven));
    ASSERT_EQ (controller().installError, "") << logText();

    // the strip says so at once, and again after a refresh that reads the disk
    const auto latest = raven->getItem().releaseId;
    EXPECT_EQ (raven->getStatusText(), "Installation finished");
    EXPECT_EQ (raven->getInstalledText(), "Installed " + latest + " - VST3 x64");
    EXPECT_EQ (raven->getUpdateMark(), "Up to date");

    // From here on the text must come from the disk, since the strip that ran the job is no longer
    // the one asked.
    controller().refresh();
    raven = &strip ("VELTA-RAVEN");
    EXPECT_EQ (raven->getInstalledText(), "Installed " + latest + " - VST3 x64");
    EXPECT_EQ (raven->getUpdateMark(), "Up to date");
    EXPECT_EQ (content.getUpdateCount(), 0);
    EXPECT_TRUE (content.getUpdateBadgeBounds().isEmpty());
    EXPECT_EQ (strip ("S3-HARP").getInstalledText(), "") << "not installed: no line";

    // an older release on disk: the mark and the tab's count say an update is there
    auto historyFiles = WinePaths::toHost ("c:\\PV\\").findChildFiles (juce::File::findFiles, true, "*.orv");
    // Only Raven was installed, so a single history may exist, and the edit below cannot hit
    // another product's.
    ASSERT_EQ (historyFiles.size(), 1);
    auto history = juce::JSON::parse (historyFiles[0]);
    // A missing property yields an empty var, whose getArray is null, so an unexpected layout
    // fails the assertion below instead of crashing. Arrays and objects in a var are shared by
    // reference, so the change made through this pointer is part of history when it is written
    // back.
    auto* items = history.getProperty ("detail", {}).getProperty ("items", {}).getArray();
    ASSERT_TRUE (items != nullptr && ! items->isEmpty());
    // Only the release changes: the strip must then show 0.9 with the same format as before and
    // offer the newer release.
    items->getReference (0).getDynamicObject()->setProperty ("releaseId", "0.9");
    ASSERT_TRUE (historyFiles[0].replaceWithText (juce::JSON::toString (history, true)));

    controller().refresh();
    raven = &strip ("VELTA-RAVEN");
    EXPECT_EQ (raven->getInstalledText(), "Installed 0.9 - VST3 x64");
    EXPECT_EQ (raven->getUpdateMark(), "Update available");
    EXPECT_EQ (content.getUpdateCount(), 1);
    EXPECT_FALSE (content.getUpdateBadgeBounds().isEmpty());
    auto tab = content.getButton (MainContentComponent::updatesTab).getBounds();
    auto badge = content.getUpdateBadgeBounds();
    EXPECT_TRUE (badge.getX() >= tab.getRight() && badge.getCentreY() == tab.getCentreY()) << "beside the tab, not over its caption";
    EXPECT_EQ (content.getButton (MainContentComponent::updatesTab).getTooltip(), "1 update available");
    saveScreenshot ("purchased-installed-states.png");
}

TEST_F (PurchasedViewTest, StopDuringADownloadLeavesNothingInThePluginFolders)
{
    // Slows the download so that the stop arrives while it is still running.
    store.setProviderFault ("primary", StoreServer::ProviderFault::slow);
    auto& raven = strip ("VELTA-RAVEN");
    raven.getComboBox().setSelectedId (4, juce::dontSendNotification);

    DialogDriver::click (raven.getInstallButton());
    ASSERT_TRUE (dispatchUntil ([&] { return raven.getDownloadBar().isVisible(); }, 60000));
    DialogDriver::click (raven.getInstallButton());     // the stop button now

    ASSERT_TRUE (idle (raven, 20000)) << "the stop ends the job promptly";
    EXPECT_EQ (controller().installError, "ASTATUS100");
    EXPECT_TRUE (logged ("Stopping installation"));
    // Comparing the whole list also shows that no other box came up.
    EXPECT_EQ (dialogs.messages(), StringArray ("Installation stopped"));

    for (auto* folder : { "c:\\PV\\VST2\\", "c:\\PV\\VST3\\", "c:\\PV\\AAX\\" })
        EXPECT_TRUE (filesBelow (folder).isEmpty()) << folder;

    // Searches the whole root, so a history in the stage area or the repository would fail this as
    // well.
    EXPECT_TRUE (histories ("c:\\PV\\").isEmpty());
}

TEST_F (PurchasedViewTest, StopWhileACopyErrorIsOpenEndsPromptly)
{
    // the descriptor's place is taken by a folder: the copy fails as on a locked file
    auto blocked = WinePaths::toHost ("c:\\PV\\Repo\\S3_CONCERTHARP.S2S");
    // Creating a file inside also creates the folder, and keeps it from being empty, so it cannot
    // simply be replaced by the descriptor.
    blocked.getChildFile ("keep").create();
    auto& harp = strip ("S3-HARP");
    bool copyErrorShown = false;

    // Registered before the click because the box opens while the job runs. The handler acts with
    // the box still open and notes the heading, so the test can tell that the stop came during a
    // copy error and not earlier.
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        copyErrorShown = DialogDriver::content<OrvelantMessageEx> (box).getGivenLines()[0].startsWith ("COPY ERROR");
        DialogDriver::click (harp.getInstallButton());      // Stop, with the question still open
    });

    auto started = juce::Time::getMillisecondCounter();
    DialogDriver::click (harp.getInstallButton());
    ASSERT_TRUE (idle (harp, 30000));
    EXPECT_TRUE (copyErrorShown);
    // The counter is an unsigned 32-bit value, so the difference stays right even if it wraps
    // round in between.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u);
    EXPECT_EQ (controller().installError, "ASTATUS100");
    EXPECT_TRUE (histories ("c:\\PV\\").isEmpty());
}

TEST_F (PurchasedViewTest, ACorruptArchiveAsksAndTheCountdownRetriesByItself)
{
    // All three providers get the fault; with a single good one left, the install could fetch a
    // sound archive from there and never ask.
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::corruptZip);

    // the first box is left alone: its countdown presses Retry; the next is cancelled
    dialogs.then ([] (juce::DialogWindow&) {});
    // Handlers are used in the order they were added, one for each box.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::cancel));

    auto& harp = strip ("S3-HARP");
    DialogDriver::click (harp.getInstallButton());
    // The limit has to cover the countdown of the first box as well as the downloads.
    ASSERT_TRUE (idle (harp, 60000));

    ASSERT_GE (dialogs.shown.size(), 2);
    EXPECT_EQ (dialogs.shown[0].lines[0], "UNZIP ERROR: downloaded file is corrupted");
    EXPECT_EQ (dialogs.shown[1].lines[0], "UNZIP ERROR: downloaded file is corrupted") << "asked again after the timed retry";
    EXPECT_EQ (store.getRequestLog().size() > 0, true);
    EXPECT_NE (controller().installError, "");
    EXPECT_TRUE (histories ("c:\\PV\\").isEmpty());
}

TEST_F (PurchasedViewTest, InstallAllInstallsEveryShownProductAndAStopCancelsTheRest)
{
    // the S3 libraries only
    controller().filterText = " S3";
    controller().buildPurchasedView();
    auto shown = products();
    // The second half needs one strip running and another one waiting.
    ASSERT_GE (shown.size(), 2);

    auto* heading = dynamic_cast<InstallAllStrip*> ((*controller().getStrips (Orvelant::purchasedView))[0]);
    ASSERT_NE (heading, nullptr);
    DialogDriver::click (heading->getButton());
    // Waits for the start first. The next condition, not busy with an empty queue, is also true
    // before anything has begun and would end the wait at once.
    ASSERT_TRUE (dispatchUntil ([&] { return controller().busyFlag; }));
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag && controller().getJobQueue().size() == 0; }, 180000));
    EXPECT_EQ (histories ("c:\\PV\\Repo\\").size(), shown.size());
    EXPECT_FALSE (controller().installAllFlag);

    // again, slowly, and stopped in the first download: the waiting strips drop their installs
    for (auto& f : WinePaths::toHost ("c:\\PV\\Repo\\").findChildFiles (juce::File::findFiles, false, "*.orv"))
        f.deleteFile();

    // the archives the first round kept in the stage area would be reused without a download
    for (auto& f : WinePaths::toHost ("c:\\PV\\Stage\\").findChildFiles (juce::File::findFiles, true, "*.zip"))
        f.deleteFile();

    store.setProviderFault ("primary", StoreServer::ProviderFault::slow);
    DialogDriver::click (heading->getButton());
    ASSERT_TRUE (dispatchUntil ([&] { return shown[0]->getJobState() == JobStarter::running; }));
    EXPECT_EQ (shown[1]->getJobState(), JobStarter::queued);
    // Stops the first job only; the strips still queued must return to idle without being clicked.
    DialogDriver::click (shown[0]->getInstallButton());

    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }, 30000));
    for (auto* p : shown)
        EXPECT_EQ (p->getJobState(), JobStarter::idle) << p->getItem().itemId;

    EXPECT_EQ (controller().getJobQueue().size(), 0);
    EXPECT_FALSE (controller().installAllFlag);
    EXPECT_TRUE (histories ("c:\\PV\\Repo\\").isEmpty());
}

TEST_F (PurchasedViewTest, AnInstallerThatNeedsWineTellsTheUserWhichPackageToInstall)
{
    // No Wine on the program's PATH: the installer products say which Debian package is missing,
    // in the box the user sees, with OPTIONS off and on, and nothing of them is placed.
    auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // An empty folder rather than no PATH at all, because program lookup may fall back to default
    // folders when the variable is unset.
    auto emptyFolder = TestEnvironment::makeTempFolder ("path without wine");
    // The environment belongs to the whole process, so the program under test sees this PATH too.
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);
    auto& s = controller().settings;
    s.tavlinSWSettingsPath = "c:\\PV\\Tavlin\\";

    for (auto options : { false, true })
    {
        SCOPED_TRACE (options ? "options" : "direct");
        // Boxes from the previous round would otherwise end the wait below at once and be counted
        // again.
        dialogs.shown.clear();
        s.options = options;
        // (with OPTIONS the press runs the whole queue and the view is built again afterwards)
        DialogDriver::click (strip ("INSTALLER-TAVLINSYSTEMWIDE").getInstallButton());
        ASSERT_TRUE (dispatchUntil ([&] { return ! dialogs.shown.isEmpty() && ! controller().busyFlag; }));
        // The strip is looked up again, since the one clicked may be gone after the rebuild.
        ASSERT_TRUE (idle (strip ("INSTALLER-TAVLINSYSTEMWIDE")));

        ASSERT_EQ (dialogs.messages().size(), 1) << dialogs.messages().joinIntoString (" | ");
        auto shown = dialogs.messages()[0];
        EXPECT_TRUE (shown.contains ("Wine is not installed")) << shown;
        EXPECT_TRUE (shown.contains ("install the Debian packages \"wine\"")) << shown;
        EXPECT_TRUE (histories ("c:\\PV\\").isEmpty());
        // SetUp does not create this folder, so if it exists, the installer product has placed
        // something.
        EXPECT_FALSE (WinePaths::toHost ("c:\\PV\\Tavlin\\").exists());
    }

    setenv ("PATH", savedPath.toRawUTF8(), 1);
}

//==============================================================================
namespace
{
    /** The studio account, which owns the big sample library. */
    struct BigLibraryTest  : public PurchasedViewTest
    {
        // GoogleTest runs the constructor before SetUp, so the inherited login already uses this
        // account.
        BigLibraryTest()
        {
            userName = "studio@orvelant.test";
            password = "Studio-Kestrel-7";
        }
    };
}

TEST_F (BigLibraryTest, AZip64LibraryOfMoreThan65535FilesInstallsWhole)
{
    // The demo library's archive has more entries than the classic end record can count.
    auto archive = StoreServer::getDemoCatalogue().getChildFile ("archives/S3-TUTTI-1.0.zip");
    // The archive is opened directly with libzip as the reference for the comparison below,
    // independently of the program's own unpacking.
    int code = 0;
    auto* zip = zip_open (archive.getFullPathName().toRawUTF8(), ZIP_RDONLY, &code);
    ASSERT_NE (zip, nullptr) << code;
    const auto entries = zip_get_num_entries (zip, 0);
    // The classic end record holds the number of entries in 16 bits, so 65535 is the largest count
    // it can express.
    EXPECT_GT (entries, 65535);

    juce::MemoryBlock tail;
    archive.loadFileAsData (tail);
    // The search is for the locator's four signature bytes in hexadecimal. The group size of 0
    // leaves out the spaces that would break up the pattern.
    EXPECT_NE (juce::String::toHexString (tail.getData(), (int) tail.getSize(), 0).lastIndexOf ("504b0607"), -1)
        << "a zip64 end locator";

    auto& tutti = strip ("S3-TUTTI");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    DialogDriver::click (tutti.getInstallButton());
    // Waits until the job has left idle, so that the wait for idle below cannot succeed before the
    // install has started. That one allows ten minutes.
    ASSERT_TRUE (dispatchUntil ([&] { return tutti.getJobState() != JobStarter::idle; }));
    ASSERT_TRUE (idle (tutti, 600000));
    std::cout << "S3-TUTTI, " << entries << " entries: installed in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s" << std::endl;
    ASSERT_EQ (controller().installError, "") << logText().getLastCharacters (2000);
    EXPECT_TRUE (dialogs.messages().isEmpty()) << dialogs.messages().joinIntoString ("\n");

    // Every entry's file, byte for byte, and nothing else beside the history.
    auto repository = WinePaths::toHost ("c:\\PV\\Repo\\");
    int compared = 0, different = 0;
    juce::HeapBlock<char> buffer (1 << 16);

    for (zip_int64_t i = 0; i < entries; ++i)
    {
        // libzip returns the name as UTF-8 with this flag, converting it if the archive stores
        // another encoding.
        juce::String name (juce::CharPointer_UTF8 (zip_get_name (zip, (zip_uint64_t) i, ZIP_FL_ENC_GUESS)));

        // Names ending in a slash are folders and have no content to compare.
        if (name.endsWithChar ('/'))
            continue;

        juce::MemoryBlock expected;

        if (auto* entry = zip_fopen_index (zip, (zip_uint64_t) i, 0))
        {
            // Reads in pieces of 65536 bytes. zip_fread gives 0 at the end and -1 on an error, and
            // either ends the loop.
            for (zip_int64_t got; (got = zip_fread (entry, buffer.get(), 1 << 16)) > 0;)
                expected.append (buffer.get(), (size_t) got);

            zip_fclose (entry);
        }

        juce::MemoryBlock placed;
        // A missing file leaves placed empty, which differs from any entry with content. A missing
        // file whose entry is empty passes here but is caught by the file count below.
        repository.getChildFile (name).loadFileAsData (placed);
        ++compared;

        // The counter goes up only for a mismatch, and only the first five are named, so a wholly
        // wrong install does not flood the output.
        if (placed != expected && ++different <= 5)
            ADD_FAILURE() << name << " differs";
    }

    // Closed only after the loop, which still reads names and contents through it.
    zip_close (zip);
    EXPECT_EQ (different, 0);
    // Also requires that the archive has no folder entries, since those are skipped above without
    // being counted.
    EXPECT_EQ (compared, (int) entries);

    auto below = repository.findChildFiles (juce::File::findFiles, true);
    // With 70000 entries, 70001 files are expected: a missing one, a stray temporary file or a
    // second history would each change the number.
    EXPECT_EQ (below.size(), compared + 1) << "the files and the history";
    EXPECT_EQ (histories ("c:\\PV\\Repo\\"), StringArray ("S3_TUTTIENSEMBLE.orv"));
}
