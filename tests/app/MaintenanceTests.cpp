// The settings dialog, the support dialog with its support data file, and the stage-area purge,
// driven through the main window as a user would.

#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/ScreenshotTaker.h"
#include "app/SupportDialog.h"
#include "platform/KnownFolders.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "settings/LogFile.h"
#include "settings/PasswordCipher.h"
#include "settings/SettingsFile.h"
#include "settings/SupportDataFile.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/OrvelantStrip.h"
#include "ui/SettingsDialog.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

using juce::File;
using juce::String;
using juce::StringArray;

namespace
{
    const String demoUser = "demo@orvelant.test", demoPassword = "Velvet-Heron-42";

    // Builds the array from a braced list that may mix literals with composed Strings, keeping the
    // order given, so an expected list can be written inside the comparison.
    StringArray strings (std::initializer_list<String> items)
    {
        StringArray result;

        for (auto& item : items)
            result.add (item);

        return result;
    }

    /** The main window over a program folder with the built skin, talking to a store on
        loopback, with a stage area of its own; dialogs are answered by the driver, folder
        choosers and opened addresses are recorded. */
    struct MaintenanceTest : public MainWindowFixture
    {
        File stage = TestEnvironment::makeTempFolder ("stage");
        // Initialised from stage, so it has to stay declared after it: members are built in
        // declaration order. The closing backslash matters, because the tests compare this text
        // directly with settings.stageAreaPath and with what the dialog's field returns.
        String stagePath = WinePaths::toWindows (stage) + "\\";
        // The answers still to be given by the chooser that answerFolders() installs; each call
        // takes the first one off.
        StringArray chosenFolders;

        void SetUp() override
        {
            // The base starts the store and writes a settings file through its own
            // writeSettings(), which is not virtual and so leaves out the stage area. Deleting
            // that file afterwards lets open() tell by the file's existence whether the test has
            // written settings itself.
            MainWindowFixture::SetUp();

            // Written by the test, or by open() with the stage area.
            resources.getChildFile ("orvelant.settings").deleteFile();
        }

        // Hides the base's function of the same name rather than overriding it. The stage area
        // goes in front of the extra elements, so a test passes just what differs, such as
        // "<CACHE>1</CACHE>".
        void writeSettings (const String& extra = {}, bool logFile = true)
        {
            MainWindowFixture::writeSettings ("<STAGEAREAPATH>" + stagePath + "</STAGEAREAPATH>" + extra, logFile);
        }

        // Opens without the start-up sequence, so nobody is logged in; a test whose actions reach
        // the store sets the user and password itself. Settings that differ from the default must
        // be written before this call, as an existing file is left as it is.
        void open()
        {
            if (! resources.getChildFile ("orvelant.settings").existsAsFile())
                writeSettings();

            MainWindowFixture::open (false);
        }

        /** Answers the folder choosers with these folders, checking each chooser's title. */
        void answerFolders (const String& expectedTitle, StringArray folders)
        {
            chosenFolders = folders;
            controller().folderChooser = [this, expectedTitle] (const String& title, const String&)
            {
                // The title is captured by value because the chooser outlives this call. When the
                // list has run out, chosenFolders[0] gives an empty string and remove (0) does
                // nothing, so a further request acts like a dismissed chooser.
                EXPECT_EQ (title, expectedTitle);
                auto next = chosenFolders[0];
                chosenFolders.remove (0);
                return next;
            };
        }

        /** The settings file as the program reads it at its next start. */
        SettingsBlock savedSettings()
        {
            // Loads into a fresh block, so the result shows what has reached the disk and owes
            // nothing to the controller's settings in memory.
            SettingsBlock block;
            SettingsFile::load (block, resources.getChildFile ("orvelant.settings"), [] {});
            return block;
        }

        // The scanner's paths of one kind, in the scanner's order. A path with a non-zero
        // repository value gets a suffix, for example "c:\Repo (repository)", so one comparison
        // checks the order and the repository mark together.
        StringArray searchPaths (int kind)
        {
            StringArray paths;

            for (auto* p : controller().getScanner().getSearchPaths())
                if (p->kind == kind)
                    paths.add (p->path + (p->repository != 0 ? " (repository)" : ""));

            return paths;
        }

        /** Opens the settings dialog from the menu and runs the answer in it. */
        void inSettingsDialog (std::function<void (SettingsDialog&, juce::DialogWindow&)> answer)
        {
            // The answer is queued before the menu command opens the dialog. The tests look at the
            // results straight after this function returns, and their answers capture locals by
            // reference, so the dialog has to be over by then.
            dialogs.then ([answer] (juce::DialogWindow& dialog)
            {
                answer (DialogDriver::content<SettingsDialog> (dialog), dialog);

                // Save or Cancel may have closed the dialog already. If not, it is closed here
                // with result 0; this also covers an ASSERT that fails in the answer, since it
                // returns from the lambda alone and would leave the dialog modal.
                if (dialog.isCurrentlyModal (false))
                    dialog.exitModalState (0);
            });

            content().handleMenuResult (MainContentComponent::settingsId);
        }

        // The counterpart of inSettingsDialog() for the support dialog: the answer is queued
        // first, then the dialog is opened by the click, and it is closed afterwards if the answer
        // left it open.
        void inSupportDialog (std::function<void (SupportDialog&, juce::DialogWindow&)> answer)
        {
            dialogs.then ([answer] (juce::DialogWindow& dialog)
            {
                answer (DialogDriver::content<SupportDialog> (dialog), dialog);

                if (dialog.isCurrentlyModal (false))
                    dialog.exitModalState (0);
            });

            // A Ctrl-click on the logo, as the user opens it.
            DialogDriver::clickAt (content().getHeader(), { 100, 20 }, juce::ModifierKeys::ctrlModifier);
        }
    };
}

//==============================================================================
TEST_F (MaintenanceTest, SettingsDialogShowsTheSettingsOnBothTabs)
{
    // The numbers are item ids: FORMAT 4 has to show as "VST3 x64" and ENGINETYPE 2 as
    // "Troubleshooting" further down. No TRASH element is written, which is why that option is
    // expected to be off. The plug-in path is long so that it is wider than the list.
    writeSettings ("<CACHE>1</CACHE><FORMAT>4</FORMAT><ENGINETYPE>2</ENGINETYPE><X86ENABLED>1</X86ENABLED>"
                   "<PLUGINPATH VALUE=\"c:\\Users\\Long\\Path\\To\\A\\Folder\\Of\\Plug-ins\\That\\Needs\\Sideways\\Scrolling\\Because\\It\\Is\\Long\"/>");
    open();
    content().setSize (1100, 700);

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow& dialog)
    {
        EXPECT_EQ (dialog.getName(), "Settings");
        EXPECT_EQ (d.getTabs().getTabNames(), StringArray ({ "Search paths", "Installation" }));
        EXPECT_EQ (d.getTabs().getCurrentTabIndex(), 0);

        auto& search = d.getSearchTab();
        EXPECT_TRUE (search.getUserList().getPaths().contains ("c:\\Users\\Long\\Path\\To\\A\\Folder\\Of\\Plug-ins\\That\\Needs\\Sideways\\Scrolling\\Because\\It\\Is\\Long"));
        EXPECT_TRUE (search.getFactoryList().getPaths().contains ("c:\\Program Files\\Common Files\\VST3"));
        // Factory paths can be looked at but not edited: the list is disabled and its add button
        // hidden, whereas the user's list offers the button.
        EXPECT_FALSE (search.getFactoryList().getListBox().isEnabled());
        EXPECT_FALSE (search.getFactoryList().getAddButton().isVisible());
        EXPECT_EQ (search.getUserList().getAddButton().getTooltip(), "Add new");

        // Long paths scroll sideways.
        auto& list = search.getUserList().getListBox();
        EXPECT_GT (list.getViewport()->getViewedComponent()->getWidth(), list.getWidth());
        list.selectRow (0);
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("settings-search-paths.png")));

        d.getTabs().setCurrentTabIndex (1);
        auto& install = d.getInstallTab();
        // getText() returns the Windows form that the settings keep. The editor inside the chooser
        // shows the host's form of the same folder, so the two texts differ.
        EXPECT_EQ (install.getChooser (InstallTab::stageArea).getText(), stagePath);
        EXPECT_TRUE (install.getOption (InstallTab::x86Enabled).getToggleState());
        EXPECT_FALSE (install.getOption (InstallTab::trash).getToggleState());
        EXPECT_EQ (install.getFormatBox().getText(), "VST3 x64");
        EXPECT_EQ (install.getEngineTypeBox().getText(), "Troubleshooting");

        StringArray formats;
        for (int i = 0; i < install.getFormatBox().getNumItems(); ++i)
            formats.add (install.getFormatBox().getItemText (i) + "=" + String (install.getFormatBox().getItemId (i)));
        // The list order is not the order of the ids, and it is the id that settings.format keeps:
        // selecting id 6 is saved as format 6 in the next test. Items can change places without
        // harm to stored settings, but an id has to keep its meaning.
        EXPECT_EQ (formats, StringArray ({ "VST2 x64=2", "VST2 x86=1", "VST3 x64=4", "AAX x64=6", "AAX x86=5" }));

        // The folder fields line up.
        auto& stageEditor = install.getChooser (InstallTab::stageArea).getEditor();
        EXPECT_EQ (stageEditor.getScreenX(), install.getChooser (InstallTab::aaxPresets).getEditor().getScreenX());

        // Switching to the tab gives the stage area's field the keys.
        EXPECT_TRUE (dispatchUntil ([&] { return stageEditor.hasKeyboardFocus (true); }, 3000));
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("settings-installation.png")));

        DialogDriver::click (d.getCancelButton());
        EXPECT_FALSE (dialog.isCurrentlyModal (false));
    });

    // The settings dialog itself is the one entry, so opening, switching tabs and cancelling
    // raised no message box.
    EXPECT_EQ (dialogs.shown.size(), 1);
}

// Fills the fields with differently ended paths, saves, and then checks four results in turn: the
// settings in memory, the scanner's search paths, the file on disk and the header.
TEST_F (MaintenanceTest, SaveAppliesEveryFieldWithOneTrailingBackslash)
{
    open();

    // Saving refreshes the view, which asks the store as the logged-in user.
    controller().settings.userName = "demo@orvelant.test";
    controller().settings.password = "Velvet-Heron-42";
    auto factoryBefore = searchPaths (FactoryVst3);
    auto plug = TestEnvironment::makeTempFolder ("Plug");
    auto plugPath = WinePaths::toWindows (plug);

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& install = d.getInstallTab();
        d.getSearchTab().getUserList().setPaths ({ "c:\\Mine" });

        install.getChooser (InstallTab::vst2x64).setText (plugPath);          // no separator
        install.getChooser (InstallTab::vst2x86).setText ("c:\\Plug86\\");    // one already
        install.getChooser (InstallTab::vst3x64).setText (" c:\\Plug3\\\\");  // blanks and two
        // An empty field has to stay empty. Adding the separator regardless would store "\", which
        // names the root of a drive.
        install.getChooser (InstallTab::vst3x86).setText ({});
        install.getChooser (InstallTab::s4Repository).setText ("c:\\Repo");
        // A forward slash at the end counts as a separator too and is replaced, so "c:\Presets/"
        // is expected back as "c:\Presets\" and not as "c:\Presets/\".
        install.getChooser (InstallTab::aaxPresets).setText ("c:\\Presets/");
        // Clicks toggle, so the results depend on the starting values: the trash option goes from
        // off to on, and optimizePurchasedView from on to off.
        DialogDriver::click (install.getOption (InstallTab::trash));
        DialogDriver::click (install.getOption (InstallTab::optimizePurchasedView));
        install.getFormatBox().setSelectedId (6);
        install.getEngineTypeBox().setSelectedId (3);

        DialogDriver::click (d.getSaveButton());
    });

    // Saving also refreshes the view from the store. An empty list therefore shows that the paths
    // were accepted and that the refresh raised no message either.
    EXPECT_TRUE (dialogs.messages().isEmpty()) << dialogs.messages().joinIntoString (" | ");

    for (auto* s : { &controller().settings })
    {
        EXPECT_EQ (s->vst2x64PluginPath, plugPath + "\\");
        EXPECT_EQ (s->vst2x86PluginPath, "c:\\Plug86\\");
        EXPECT_EQ (s->vst3x64PluginPath, "c:\\Plug3\\");
        EXPECT_EQ (s->vst3x86PluginPath, "");
        EXPECT_EQ (s->s4RepositoryPath, "c:\\Repo\\");
        EXPECT_EQ (s->aaxPresetsPath, "c:\\Presets\\");
        EXPECT_EQ (s->stageAreaPath, stagePath);
        EXPECT_TRUE (s->trash);
        EXPECT_FALSE (s->optimizePurchasedView);
        EXPECT_EQ (s->format, 6);
        EXPECT_EQ (s->engineType, 3);
    }

    // The user's list, then the plug-in folders, then the repository; factory entries stay.
    EXPECT_EQ (searchPaths (UserDefined), strings ({ "c:\\Mine", plugPath, "c:\\Plug86", "c:\\Plug3", "c:\\Repo (repository)" }));
    EXPECT_EQ (searchPaths (FactoryVst3), factoryBefore);

    // Saved at once, as the next start reads it.
    auto saved = savedSettings();
    EXPECT_EQ (saved.vst2x64PluginPath, plugPath + "\\");
    EXPECT_EQ (saved.vst3x86PluginPath, "");
    EXPECT_TRUE (saved.trash);
    EXPECT_EQ (saved.engineType, 3);
    // One entry from the user's list, three from the filled plug-in fields and one for the
    // repository make five; the empty VST3 x86 field contributes none.
    ASSERT_EQ (saved.pluginPaths.size(), 5);
    EXPECT_EQ (saved.pluginPaths[0].folder, "c:\\Mine");

    // The header took the change over: TRASH on shows the purge button.
    EXPECT_TRUE (content().getButton (MainContentComponent::purgeButton).isVisible());
}

TEST_F (MaintenanceTest, EmptyRepositoryPathKeepsTheDialogOpenAndChangesNothing)
{
    open();
    // The file's text, the search paths and a copy of the settings are taken before the dialog
    // opens. The copy has to be a value: a reference would change along with the settings and the
    // comparisons at the end would prove nothing.
    auto settingsText = resources.getChildFile ("orvelant.settings").loadFileAsString();
    auto userPaths = searchPaths (UserDefined);
    auto before = controller().settings;

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow& dialog)
    {
        auto& install = d.getInstallTab();
        // Valid edits are made on both tabs next to the one invalid field. If Save applied fields
        // one by one and checked the repository path on the way, some of these edits would show up
        // in the comparisons after the dialog.
        d.getSearchTab().getUserList().setPaths ({ "c:\\New" });
        install.getChooser (InstallTab::vst2x64).setText ("c:\\Changed");
        // Blanks alone count as an empty path, so the text has to be trimmed before it is checked.
        install.getChooser (InstallTab::s4Repository).setText ("  ");
        DialogDriver::click (install.getOption (InstallTab::legacyMode));

        DialogDriver::click (d.getSaveButton());
        EXPECT_TRUE (dialog.isCurrentlyModal (false));
        EXPECT_EQ (dialogs.messages(), StringArray ("Invalid S4 repository path"));
        DialogDriver::click (d.getCancelButton());
    });

    auto& s = controller().settings;
    EXPECT_EQ (s.vst2x64PluginPath, before.vst2x64PluginPath);
    EXPECT_EQ (s.s4RepositoryPath, before.s4RepositoryPath);
    EXPECT_EQ (s.legacyMode, before.legacyMode);
    EXPECT_EQ (searchPaths (UserDefined), userPaths);
    EXPECT_EQ (resources.getChildFile ("orvelant.settings").loadFileAsString(), settingsText);
}

TEST_F (MaintenanceTest, UserListAddsRemovesAndRefusesDuplicates)
{
    open();
    // Puts a path into the scanner that the dialog's list will not contain once it is emptied
    // below. That separates "searched already", which gives a message, from "in this list
    // already", which is ignored silently.
    controller().getScanner().addSearchPath ("c:\\Known", true, UserDefined, true, 0);

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& list = d.getSearchTab().getUserList();
        list.setPaths ({});

        // The expected paths are the whole list after the case, and messages is the running total
        // since the dialog opened, not the number for that case.
        struct Case { String chosen; StringArray expected; int messages; };
        // The cases build on one another and must stay in order. The first adds a row; the second
        // is a silent duplicate; the third and fourth each raise one message, taking the total to
        // 1 and then 2; the last adds a second row and leaves the total at 2.
        const Case cases[] = {
            { "c:\\Plug",                                 { "c:\\Plug" },                   0 },
            { "C:\\PLUG",                                 { "c:\\Plug" },                   0 },   // only the case differs
            { "C:\\program files\\common files\\vst3",    { "c:\\Plug" },                   1 },   // a factory path
            { "c:\\KNOWN",                                { "c:\\Plug" },                   2 },   // searched already
            { "z:\\tmp\\Other",                           { "c:\\Plug", "z:\\tmp\\Other" }, 2 } };

        for (auto& c : cases)
        {
            answerFolders ("Add product search path", { c.chosen });
            DialogDriver::click (list.getAddButton());
            EXPECT_EQ (list.getPaths(), c.expected) << c.chosen;
            EXPECT_EQ (dialogs.messages().size(), c.messages) << c.chosen;
            // The last row is selected after an addition and still is after a refusal: row 0 while
            // the list holds one path, row 1 once the fifth case has added the second.
            EXPECT_EQ (list.getListBox().getSelectedRow(), list.getPaths().size() - 1) << c.chosen;
        }

        EXPECT_EQ (dialogs.messages()[0], "This folder has already been added");

        // A dismissed chooser adds nothing.
        answerFolders ("Add product search path", { "" });
        DialogDriver::click (list.getAddButton());
        EXPECT_EQ (list.getPaths().size(), 2);

        list.getListBox().selectRow (0);
        // Removes the selected row, which is "c:\Plug", and leaves the path behind it in the list.
        DialogDriver::click (list.getRemoveButton());
        EXPECT_EQ (list.getPaths(), StringArray ("z:\\tmp\\Other"));

        // Saving also turns the four plug-in folders into search paths. With these fields emptied,
        // what remains afterwards is the list's own path and the repository.
        d.getInstallTab().getChooser (InstallTab::vst2x64).setText ({});
        d.getInstallTab().getChooser (InstallTab::vst2x86).setText ({});
        d.getInstallTab().getChooser (InstallTab::vst3x64).setText ({});
        d.getInstallTab().getChooser (InstallTab::vst3x86).setText ({});
        DialogDriver::click (d.getSaveButton());
    });

    // "c:\Known" has gone from the scanner, because saving replaces the user-defined paths instead
    // of adding to them. The repository setting ends in a backslash and the search path does not,
    // hence normalisePath() on the expected side.
    EXPECT_EQ (searchPaths (UserDefined), strings ({ "z:\\tmp\\Other", Scanner::normalisePath (controller().settings.s4RepositoryPath) + " (repository)" }));

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& list = d.getSearchTab().getUserList();
        EXPECT_EQ (list.getPaths()[0], "z:\\tmp\\Other");
        DialogDriver::click (list.getRemoveAllButton());
        EXPECT_TRUE (list.getPaths().isEmpty());
        DialogDriver::click (d.getCancelButton());
    });

    EXPECT_EQ (searchPaths (UserDefined).size(), 2);   // Cancel keeps them
}

TEST_F (MaintenanceTest, FolderChooserButtonPutsTheFolderWithASeparator)
{
    open();

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& chooser = d.getInstallTab().getChooser (InstallTab::vst3x64);
        String startedAt;

        // Installed directly instead of through answerFolders(), because the test also needs the
        // second argument: the folder the chooser starts in, which has to be the field's present
        // text.
        controller().folderChooser = [&] (const String& title, const String& initial)
        {
            EXPECT_EQ (title, "Select directory");
            startedAt = initial;
            return String ("z:\\opt\\VST3");
        };

        chooser.setText ("c:\\Old\\");
        DialogDriver::click (chooser.getBrowseButton());
        EXPECT_EQ (startedAt, "c:\\Old\\");
        EXPECT_EQ (chooser.getText(), "z:\\opt\\VST3\\");

        // An empty result stands for a dismissed chooser and must leave the field as it was.
        controller().folderChooser = [] (const String&, const String&) { return String(); };
        DialogDriver::click (chooser.getBrowseButton());
        EXPECT_EQ (chooser.getText(), "z:\\opt\\VST3\\");
        DialogDriver::click (d.getCancelButton());
    });

    // Multi-folder fields collect folders, each once.
    PathChooser multi (controller(), "Folders", 60, true);
    // Each folder gets its separator and is joined to the others with a semicolon. "C:\a" equals
    // "c:\A" when case is ignored, so the third call adds nothing and two folders remain.
    multi.applyChosenFolder ("c:\\A");
    multi.applyChosenFolder ("c:\\B");
    multi.applyChosenFolder ("C:\\a");
    EXPECT_EQ (multi.getText(), "c:\\A\\;c:\\B\\");

    // The host's folder comes back in the prefix's Windows form.
    EXPECT_EQ (WinePaths::toWindows (WinePaths::getDriveC().getChildFile ("Plug")), "c:\\Plug");
    // Wine maps drive Z to the root of the host's file system, so a folder outside drive C can
    // still be given a Windows path.
    EXPECT_EQ (WinePaths::toWindows (File ("/opt/vst")), "z:\\opt\\vst");
}

TEST_F (MaintenanceTest, RescanForgetsTheProductCache)
{
    // cache is the setting written to the file; shown is whether the rescan button is then
    // expected to be visible.
    struct Case { bool cache; bool shown; };

    for (auto c : { Case { true, true }, Case { false, false } })
    {
        writeSettings (String ("<CACHE>") + (c.cache ? "1" : "0") + "</CACHE>");
        open();

        auto& scanner = controller().getScanner();
        // The lambda carries its own counter and returns 0, 1, 0, 1 and so on, which makes the
        // scanner's random decisions the same in each run.
        scanner.setRandomSource ([n = 0] () mutable { return n++ % 2; });   // no forced scan
        scanner.scan();
        scanner.saveCache();
        auto cacheFile = WinePaths::toHost (controller().settings.cacheFile);
        ASSERT_TRUE (cacheFile.existsAsFile());
        // The cache file has been written in both rounds, as the line before asserts, but loading
        // it succeeds just when the CACHE setting is on.
        EXPECT_EQ (scanner.loadCache(), c.cache);

        inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
        {
            auto& rescan = d.getInstallTab().getRescanButton();
            EXPECT_EQ (rescan.isVisible(), c.shown);

            if (c.shown)
            {
                // The button works at once, without Save: it deletes the file, clears the chunk
                // descriptor and disables itself against a second click. The Cancel that follows
                // does not bring the cache back, which the loadCache() after the dialog confirms.
                EXPECT_TRUE (rescan.isEnabled());
                DialogDriver::click (rescan);
                EXPECT_FALSE (rescan.isEnabled());
                EXPECT_FALSE (cacheFile.exists());
                EXPECT_EQ (controller().settings.chunkDescriptor, "");
            }

            DialogDriver::click (d.getCancelButton());
        });

        // Without the cache the next refresh's scan walks the folders.
        EXPECT_FALSE (scanner.loadCache());
        // Closing the window writes the settings, so it has to happen before the next round's
        // writeSettings(). Left open, the old window would be replaced during the next open() and
        // could write its CACHE value over the new one.
        window.reset();
    }
}

// Two stage areas are in play: the saved one and one typed into the dialog but not saved. The
// purge has to empty the typed one, while the temporary folder is made again under the saved one.
TEST_F (MaintenanceTest, PurgeFromTheDialogUsesTheEditedPathAndTheSavedTemporaryFolder)
{
    open();
    auto edited = TestEnvironment::makeTempFolder ("edited");

    // The first four folders are those the purge removes; "Keep" stands for anything else in the
    // stage area and has to survive. create() makes the missing parent folders along with the
    // file.
    for (auto* name : { "VELTA", "OrvelantTemp", "ENGINE", "UPDATE", "Keep" })
        edited.getChildFile (name).getChildFile ("a.zip").create();

    auto savedTemporary = stage.getChildFile ("OrvelantTemp");
    // Removed beforehand so that its presence at the end can come from nothing but the purge. It
    // must still be absent after the cancelled attempt.
    savedTemporary.deleteRecursively();

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& install = d.getInstallTab();
        install.getChooser (InstallTab::stageArea).setText (WinePaths::toWindows (edited));   // typed without "\"

        // The reply is queued before the click that raises the question. The first round answers
        // Cancel and checks that nothing was touched; the second answers OK.
        dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::cancel));
        DialogDriver::click (install.getPurgeButton());
        EXPECT_TRUE (edited.getChildFile ("VELTA/a.zip").existsAsFile());
        EXPECT_FALSE (savedTemporary.exists());

        dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
        DialogDriver::click (install.getPurgeButton());
        DialogDriver::click (d.getCancelButton());
    });

    // In order: the settings dialog, the cancelled question, the confirmed question and the
    // closing report. That is why the texts are looked up at index 2 and 3.
    ASSERT_EQ (dialogs.shown.size(), 4);
    EXPECT_EQ (dialogs.shown[2].lines, strings ({ "WARNING: Stage area will be purged", "", "PATH: " + edited.getFullPathName() }));
    EXPECT_EQ (dialogs.shown[3].lines, strings ({ "Stage area purged:", edited.getFullPathName() }));

    for (auto* name : { "VELTA", "OrvelantTemp", "ENGINE", "UPDATE" })
        EXPECT_FALSE (edited.getChildFile (name).exists()) << name;

    EXPECT_TRUE (edited.getChildFile ("Keep/a.zip").existsAsFile());
    EXPECT_TRUE (savedTemporary.isDirectory());
    EXPECT_EQ (controller().settings.stageAreaPath, stagePath);   // the edit was not saved
}

TEST_F (MaintenanceTest, FoldersAreShownInHostFormWithTheWindowsFormAsTooltip)
{
    open();
    // Set as the last step of the answer. It shows that the dialog really opened and that the
    // checks ran through to the end, since a failing ASSERT in there leaves the lambda but not the
    // test.
    bool checked = false;

    inSettingsDialog ([&] (SettingsDialog& d, juce::DialogWindow&)
    {
        auto& factory = d.getSearchTab().getFactoryList();
        ASSERT_GT (factory.getNumRows(), 0);
        // The list keeps Windows paths and translates them for display, so getPaths(),
        // getRowText() and the tooltip describe the same folder in two notations.
        const auto windowsPath = factory.getPaths()[0];
        EXPECT_TRUE (windowsPath.startsWithIgnoreCase ("c:\\"));
        EXPECT_EQ (factory.getRowText (0), WinePaths::toHost (windowsPath).getFullPathName());
        EXPECT_TRUE (factory.getRowText (0).startsWith (WinePaths::getDriveC().getFullPathName())) << factory.getRowText (0);
        EXPECT_EQ (factory.getTooltipForRow (0), "Windows path: " + windowsPath);

        // the installers' own terms are explained; the field shows the folder as this computer
        // names it, the tooltip the Windows form the program keeps
        auto& install = d.getInstallTab();
        auto stageTip = install.getChooser (InstallTab::stageArea).getTooltip();
        EXPECT_TRUE (stageTip.startsWith ("Stage area: ")) << stageTip;
        EXPECT_TRUE (stageTip.endsWith ("Windows path: " + stagePath)) << stageTip;
        // The separator at the end is translated as well: the backslash that closes stagePath
        // appears as a slash in the host's form.
        EXPECT_EQ (install.getChooser (InstallTab::stageArea).getEditor().getText(), stage.getFullPathName() + "/");
        EXPECT_TRUE (install.getChooser (InstallTab::s4Repository).getTooltip().startsWith ("S4 repository: "));

        // the fields are high enough for a line with descenders, and all of them are inside the tab
        const auto line = OrvelantStrip::getLineHeight (controller().getLoadedFont (Orvelant::textFont));

        // Each editor needs four pixels more than a line of text. The fields have to end above the
        // purge button and the button within the tab; the two conditions together keep the whole
        // column visible, whatever the font's height.
        for (int i = 0; i < InstallTab::numFolders; ++i)
        {
            EXPECT_GE (install.getChooser (i).getEditor().getHeight(), line + 4) << i;
            EXPECT_LE (install.getChooser (i).getBottom(), install.getPurgeButton().getY()) << i;
        }

        EXPECT_LE (install.getPurgeButton().getBottom(), install.getHeight());
        checked = true;
    });

    EXPECT_TRUE (checked);
}

//==============================================================================
TEST_F (MaintenanceTest, SupportDialogLinesRevealsAndLogSwitch)
{
    // The log starts switched off, so the one click on the switch further down turns it on and the
    // log file has to appear because of it.
    writeSettings ({}, false);
    open();
    EXPECT_FALSE (controller().settings.logFile);

    auto& session = controller().getSession();
    auto serverLine = "Orvelant Desktop server: " + store.getBaseAddress();

    inSupportDialog ([&] (SupportDialog& d, juce::DialogWindow& dialog)
    {
        auto H = controller().getHeaderHeight();
        EXPECT_EQ (dialog.getName(), "Support (Orvelant Desktop 2.6.037)") << "the program's version, not the framework's";
        EXPECT_EQ (d.getHeight(), H + 400);
        // The server line sets the width, with 30 pixels on either side and a minimum of 300. A
        // text 200 pixels wide would give 260 and is raised to 300; one of 400 pixels gives 460.
        EXPECT_EQ (d.getWidth(), juce::jmax (controller().getFont (Orvelant::textFont).getStringWidth (serverLine) + 60, 300));
        EXPECT_EQ (d.getButton (SupportDialog::serverButton).getButtonText(), serverLine);
        EXPECT_EQ (d.getButton (SupportDialog::serverButton).getBounds(),
                   juce::Rectangle<int> (30, H + 47, controller().getFont (Orvelant::textFont).getStringWidth (serverLine), 20));
        EXPECT_EQ (d.getButton (SupportDialog::supportFileButton).getBounds(), juce::Rectangle<int> (30, H + 286, 200, 20));
        // The button starts 105 pixels left of the middle and 45 above the bottom edge; at the
        // minimum width of 300 that is x = 45.
        EXPECT_EQ (d.getOkButton().getBounds(), juce::Rectangle<int> (d.getWidth() / 2 - 105, d.getHeight() - 45, 100, 20));
        EXPECT_FALSE (d.getLogSwitch().getToggleState());
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("support-dialog.png")));

        // Without a server list the server line does nothing.
        DialogDriver::click (d.getButton (SupportDialog::serverButton));

        // The fixture's addressOpener records each click in opened, so this order has to match the
        // list compared after the dialog. None of these buttons closes the dialog.
        for (int b : { SupportDialog::showSettingsButton, SupportDialog::revealLogButton, SupportDialog::revealStageAreaButton,
                       SupportDialog::revealFrameworkButton, SupportDialog::userManualButton, SupportDialog::helpDeskButton })
            DialogDriver::click (d.getButton (b));

        EXPECT_TRUE (dialog.isCurrentlyModal (false));

        // The log switch saves and closes; the log starts when the dialog has gone.
        DialogDriver::click (d.getLogSwitch());
        EXPECT_FALSE (dialog.isCurrentlyModal (false));
    });

    // Files and folders are handed over in the host's form, the two web addresses unchanged. There
    // are six entries for six buttons, so the click on the server line added none.
    EXPECT_EQ (opened, strings ({ resources.getChildFile ("orvelant.settings").getFullPathName(),
                                      WinePaths::toHost (LogFile::getLogFolder()).getFullPathName(),
                                      stage.getFullPathName(),
                                      WinePaths::toHost (controller().settings.system64Path).getFullPathName(),
                                      SupportDialog::userManualAddress, SupportDialog::helpDeskAddress }));
    EXPECT_TRUE (controller().settings.logFile);
    EXPECT_TRUE (savedSettings().logFile);
    EXPECT_TRUE (controller().getLogFile().getFile().existsAsFile());
    EXPECT_FALSE (session.getComputerIdentification().isEmpty());
}

// Plants each secret in places the archive collects from, has the dialog build the archive, and
// then reads every entry back to check its name, its order and its text.
TEST_F (MaintenanceTest, SupportArchiveHoldsTheEntriesInOrderAndNoSecret)
{
    open();
    auto& s = controller().settings;
    s.userName = demoUser;
    s.password = demoPassword;
    s.token = "tok-5f1e9a77c3";
    s.hash = "hash-0b8d4e21aa";
    controller().saveSettings();
    // Enciphering the same text again gives what the file holds. The assertion below proves that
    // the secret really is in a file about to be archived; without it, finding no secret later
    // would mean nothing.
    auto enciphered = PasswordCipher().encipherText (demoPassword);
    ASSERT_TRUE (resources.getChildFile ("orvelant.settings").loadFileAsString().contains (enciphered));

    // The log has seen every secret; the temporary folder holds a copy of the settings.
    controller().log ("login with " + demoPassword + " gave {\"token\":\"" + s.token + "\",\"hash\":\"" + s.hash + "\"}");
    auto temporary = WinePaths::toHost (s.getTemporaryFolder());
    // A file in a sub-folder is collected too, but under its bare name: "sub/notes.txt" is
    // expected as "/Temp/notes.txt".
    temporary.getChildFile ("sub").createDirectory();
    temporary.getChildFile ("sub/notes.txt").replaceWithText ("note");
    temporary.getChildFile (".DS_Store").replaceWithText ("finder");
    // This copy contains the enciphered password under another file name, so masking has to reach
    // the collected files as well and not just the settings entry itself.
    resources.getChildFile ("orvelant.settings").copyFileTo (temporary.getChildFile ("copy.settings"));
    stage.getChildFile ("VELTA/x/a.zip").create();

    auto crashDumps = WinePaths::toHost (SupportDataFile::getCrashDumpFolder());
    crashDumps.createDirectory();
    crashDumps.getChildFile ("orvelant.dmp").replaceWithText ("dump");
    crashDumps.getChildFile (".DS_Store").replaceWithText ("finder");

    // Entries that are there only when their files are.
    resources.getChildFile ("orvelant.servers").replaceWithText ("<ORVELANT><SERVERS/></ORVELANT>");
    resources.getChildFile ("orvelant.cache").replaceWithText ("cache");

    auto desktop = WinePaths::toHost (KnownFolders::getDesktop());
    // With the desktop folder gone, the dialog has to create it, and the search below can find no
    // archive but the new one.
    desktop.deleteRecursively();

    inSupportDialog ([&] (SupportDialog& d, juce::DialogWindow& dialog)
    {
        DialogDriver::click (d.getButton (SupportDialog::supportFileButton));
        EXPECT_FALSE (dialog.isCurrentlyModal (false));
    });

    auto archives = desktop.findChildFiles (File::findFiles, false, "OrvelantSupport-*.zip");
    ASSERT_EQ (archives.size(), 1);

    // The user is told where the file is, as the host's file manager shows it.
    EXPECT_EQ (dialogs.messages(), StringArray (String (SupportDialog::savedText) + "\n" + archives[0].getFullPathName()));
    EXPECT_TRUE (archives[0].getFullPathName().startsWith ("/"));
    EXPECT_TRUE (archives[0].getFileName().matchesWildcard ("OrvelantSupport-\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?.zip", false));

    // A standard tool finds the archive sound: structure and every entry's checksum.
    juce::ChildProcess unzip;
    ASSERT_TRUE (unzip.start (strings ({ "unzip", "-t", archives[0].getFullPathName() })));
    // Reading the output to its end comes before asking for the exit code: it waits for the tool
    // to finish and keeps it from blocking on a full pipe. The -t option checks the entries
    // without extracting them.
    auto unzipOutput = unzip.readAllProcessOutput();
    EXPECT_EQ (unzip.getExitCode(), 0u) << unzipOutput;
    EXPECT_TRUE (unzipOutput.contains ("No errors detected")) << unzipOutput;

    juce::ZipFile zip (archives[0]);
    StringArray names;
    std::map<String, String> texts;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto name = zip.getEntry (i)->filename;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        ASSERT_NE (in, nullptr) << name;
        auto text = in->readEntireStreamAsString();

        // Every entry is searched for each of the four secrets, the password both in plain and in
        // enciphered form, so a new kind of entry is covered without a change here.
        for (auto& secret : { demoPassword, s.token, s.hash, enciphered })
            EXPECT_FALSE (text.contains (secret)) << name << " holds " << secret;

        names.add (name);
        texts[name] = text;
    }

    // The order of the table; the files of one folder come in the order the search finds them,
    // without ".DS_Store" (except among crash dumps) and without their sub-folders.
    auto group = [&] (const String& prefix)
    {
        StringArray found;
        for (auto& n : names)
            if (n.startsWith (prefix))
                found.add (n);
        return found;
    };

    // The three groups are taken from the archive itself. The comparison with names therefore
    // fixes where each block stands among the other entries and leaves the order inside a block
    // open; what the blocks contain is checked after sorting.
    auto temps = group ("/Temp/"), logs = group ("/Logs/"), dumps = group ("/CrashDumps/");
    StringArray expected { "stagearea.files" };
    expected.addArray (temps);
    expected.addArray (logs);
    expected.addArray (dumps);
    expected.addArray ({ "orvelant.settings", "orvelant.servers", "orvelant.cache", "orvelant.info", "system_report.nfo" });
    EXPECT_EQ (names, expected);

    temps.sort (false);
    dumps.sort (false);
    // The system report turns up twice, here and as the last entry of the archive, so it has to be
    // written into the temporary folder before that folder's files are collected.
    EXPECT_EQ (temps, StringArray ({ "/Temp/copy.settings", "/Temp/notes.txt", "/Temp/system_report.nfo" }));
    EXPECT_EQ (dumps, StringArray ({ "/CrashDumps/.DS_Store", "/CrashDumps/orvelant.dmp" }));
    EXPECT_TRUE (logs.contains ("/Logs/" + controller().getLogFile().getFile().getFileName()));

    EXPECT_TRUE (texts["stagearea.files"].contains ("VELTA\\x\\a.zip\n"));
    // Paths in this listing are relative to the stage area and keep Windows separators, so the
    // folder's own location does not appear.
    EXPECT_FALSE (texts["stagearea.files"].contains (stagePath));
    EXPECT_TRUE (texts["orvelant.settings"].contains ("<PASSWORD> ******** </PASSWORD>")) << texts["orvelant.settings"];
    EXPECT_TRUE (texts["orvelant.settings"].contains (demoUser));
    EXPECT_TRUE (texts["orvelant.info"].startsWith ("OS: "));
    EXPECT_TRUE (texts["system_report.nfo"].contains ("[Operating system]"));
    EXPECT_EQ (texts["/CrashDumps/orvelant.dmp"], "dump");

    // The helper files are gone from the program's folder; the report stays in the temporary folder.
    EXPECT_FALSE (programFolder.getChildFile ("orvelant.info").exists());
    EXPECT_FALSE (programFolder.getChildFile ("stagearea.files").exists());
    EXPECT_TRUE (temporary.getChildFile ("system_report.nfo").existsAsFile());
}

TEST_F (MaintenanceTest, SupportArchiveThatCantBeWrittenIsReported)
{
    open();

    // A file where the desktop folder should be.
    auto desktop = WinePaths::toHost (KnownFolders::getDesktop());
    desktop.deleteRecursively();
    // A plain file under the folder's name makes it impossible to create the folder or to write
    // anything into it, which forces the failure.
    desktop.replaceWithText ("in the way");

    inSupportDialog ([&] (SupportDialog& d, juce::DialogWindow&)
    {
        DialogDriver::click (d.getButton (SupportDialog::supportFileButton));
    });

    EXPECT_EQ (dialogs.messages(), StringArray (SupportDialog::saveFailedText));
    // Clears the obstacle so that a desktop folder can be created at this place again.
    desktop.deleteFile();
}

// Goes through three choices in a row, each starting from the state the last one left: a server
// that fails with a working one to go back to, a server that answers, and a failure with no
// working server left.
TEST_F (MaintenanceTest, ChoosingAServerWritesItOnlyAfterASuccessfulRefresh)
{
    StoreServer second;
    ASSERT_TRUE (second.start (StoreServer::getDemoCatalogue()));
    StoreServer gone;
    ASSERT_TRUE (gone.start (StoreServer::getDemoCatalogue()));
    // The address is read while the store is running; once it has stopped, this is a well-formed
    // loopback address where nobody answers.
    auto goneAddress = gone.getBaseAddress();
    gone.stop();

    writeSettings();
    resources.getChildFile ("orvelant.servers").replaceWithText (
        "<ORVELANT><SERVERS><SERVER NAME=\"Main\" URL=\"" + store.getBaseAddress() + "\"/>"
        "<SERVER NAME=\"Second\" URL=\"" + second.getBaseAddress() + "\"/>"
        "<SERVER NAME=\"Gone\" URL=\"" + goneAddress + "\"/></SERVERS></ORVELANT>");
    open();

    auto& s = controller().settings;
    s.userName = demoUser;
    s.password = demoPassword;
    // Reads the file anew at each call, so it gives the stored address even while settings.url
    // already holds another one.
    auto urlInFile = [&] { return savedSettings().url; };

    // Chooses a menu item by its result number, counted from 1 in the order of the servers file,
    // so 3 is "Gone". The expected menu marks the server in use with " *" and has to be passed
    // once that is no longer "Main".
    auto choose = [&] (int item, StringArray expectedMenu = { "Main *", "Second", "Gone" })
    {
        inSupportDialog ([&, item, expectedMenu] (SupportDialog& d, juce::DialogWindow& dialog)
        {
            StringArray menu;
            // Stands in for showing the menu: it notes the items with their ticks and returns the
            // choice. menu may be captured by reference because the click below runs this while
            // the enclosing answer is still active.
            d.showMenu = [&menu, item] (const juce::PopupMenu& m, juce::Component&)
            {
                for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
                    menu.add (it.getItem().text + (it.getItem().isTicked ? " *" : ""));

                return item;
            };

            const auto storedBefore = urlInFile();
            // The busy flag must be cleared again before the second click, which would otherwise
            // be ignored like the first and leave the menu empty.
            controller().busyFlag = true;
            DialogDriver::click (d.getButton (SupportDialog::serverButton));
            EXPECT_TRUE (menu.isEmpty());           // busy: ignored
            controller().busyFlag = false;

            DialogDriver::click (d.getButton (SupportDialog::serverButton));
            EXPECT_EQ (menu, expectedMenu);
            EXPECT_FALSE (dialog.isCurrentlyModal (false));

            // Chosen, but not yet stored.
            EXPECT_EQ (urlInFile(), storedBefore);
        });
    };

    // A server that doesn't answer: the login fails, the old server stays in use and in the file.
    choose (3);
    EXPECT_EQ (dialogs.messages().size(), 1);
    EXPECT_EQ (s.url, store.getBaseAddress());
    // The failed choice has been undone everywhere: the setting, the effective address and the
    // changed mark all speak for the first store again, so a later save cannot write the server
    // that failed.
    EXPECT_EQ (controller().getServerChoice().getEffectiveAddress(), store.getBaseAddress());
    EXPECT_FALSE (controller().getServerChoice().isServerChanged());
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_EQ (urlInFile(), store.getBaseAddress());

    // One that does: logged in there, and stored once the refresh has ended.
    second.clearRequestLog();
    choose (2);
    // The count runs over the whole test, so it is still the one message from the failed choice:
    // this change of server raised none.
    EXPECT_EQ (dialogs.messages().size(), 1);
    EXPECT_EQ (s.url, second.getBaseAddress());
    EXPECT_EQ (urlInFile(), second.getBaseAddress());
    EXPECT_FALSE (controller().getServerChoice().isServerChanged());

    // The request log was cleared before the choice, so a login found here was made by the switch
    // to this server.
    bool loggedIn = false;
    for (auto& r : second.getRequestLog())
        loggedIn = loggedIn || r.path.endsWith ("/setOrvelantLogin");
    EXPECT_TRUE (loggedIn);

    // The network gone: the chosen server and the one in use both fail, each says so, and the
    // program is not left busy (every click would be ignored until a restart).
    second.stop();
    store.stop();
    const auto shownBefore = dialogs.messages().size();
    choose (1, { "Main", "Second *", "Gone" });
    // One message is for "Main", the server chosen, and one for "Second", which the program goes
    // back to and which has stopped as well. Both the setting and the file still name "Second"
    // afterwards.
    EXPECT_EQ (dialogs.messages().size(), shownBefore + 2) << dialogs.messages().joinIntoString ("\n");
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_EQ (s.url, second.getBaseAddress());
    EXPECT_EQ (urlInFile(), second.getBaseAddress());
}
