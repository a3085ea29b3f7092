/*
 * Drives the main window through its start-up, login, tabs, menus, keys and message boxes, against
 * a store on loopback. A test queues its answers with dialogs.then() before the action that opens
 * the dialogs; they are used up in order, while the call that opened a box is still waiting. The
 * outcome is then read from the recorded dialogs, the window title, the controller's settings and
 * session, the log and the store's request log. Work that goes on after a call has returned is
 * awaited with dispatchUntil(), mostly on busyFlag and startUpFlag.
 */
#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/OrvelantAbout.h"
#include "app/OrvelantMainProgressBar.h"
#include "app/ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "settings/SettingsFile.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/HandLabel.h"
#include "ui/InstalledHereStrip.h"
#include "ui/ServerUnreachableStrip.h"
#include "ui/SearchBoxStrip.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

using juce::String;
using juce::StringArray;

namespace
{
    const String demoUser = "demo@orvelant.test", demoPassword = "Velvet-Heron-42";
    // The title while nobody is logged in. With a user it becomes this text, " - " and the user's
    // address, so the title serves as a test of the login state.
    const String baseTitle = "Orvelant Desktop (2.6.037)";

    /** The main window over a program folder with the built skin, its settings pointing at a
        store on loopback, its log on; dialogs are answered by the driver. */
    struct ShellTest : public MainWindowFixture
    {
        // Raised by the window's onQuit hook. Tests wait for it to leave 0 where the program would
        // end, and compare it with 1 where a second quit would be wrong.
        int quits = 0;

        void SetUp() override
        {
            MainWindowFixture::SetUp();

            // Written by the test, or by open() with the defaults.
            resources.getChildFile ("orvelant.settings").deleteFile();
        }

        /** A remembered login of the user: STATUS on, the password enciphered as the file keeps it. */
        void rememberLogin (const String& user, const String& password, const String& extraSettings = {})
        {
            // The extra settings are raw XML elements, such as <CACHE>0</CACHE>. They are written
            // before the base adds the login, and since the file then exists, open() leaves it
            // alone.
            writeSettings (extraSettings);
            MainWindowFixture::rememberLogin (user, password);
        }

        // Hides the base's open(). Default settings are written only if the test has made no file
        // of its own, so writeSettings() or rememberLogin() must come before this call to have an
        // effect.
        void open (bool runStartUp)
        {
            if (! resources.getChildFile ("orvelant.settings").existsAsFile())
                writeSettings();

            MainWindowFixture::open (runStartUp);
            // The base call makes the window, so the hook can't be set any earlier. A quit raised
            // inside the base call would not be counted here.
            window->onQuit = [this] { ++quits; };
        }

        /** The log's lines about clicks (without their time stamps); the refreshes they start log more. */
        StringArray clickLines()
        {
            StringArray lines;

            for (auto& l : StringArray::fromLines (logText().trim()))
            {
                // Keeps what follows the first tab, so a time stamp, a tab and "<Refresh> option
                // selected" give "<Refresh> option selected". A line without a tab becomes empty
                // and matches none of the prefixes below.
                auto text = l.fromFirstOccurrenceOf ("\t", false, false);

                if (text.startsWith ("MainContentComponent::") || text.startsWith ("Header::")
                     || text.startsWith ("Click ignored") || text.startsWith ("<"))
                    lines.add (text);
            }

            return lines;
        }

        bool startUpDone()
        {
            // Neither flag is enough alone: busyFlag can be down between two steps of the
            // start-up, and the updates tab is enabled only when the start-up has ended. The
            // result is false if the wait runs out, so callers assert it.
            return dispatchUntil ([this] { return ! controller().startUpFlag && ! controller().busyFlag
                                                  && content().getButton (MainContentComponent::updatesTab).isEnabled(); });
        }
    };
}

//==============================================================================
TEST_F (ShellTest, FirstStartAsksForCredentialsAndLogsIn)
{
    auto shot = screenshotFile ("login-dialog.png");

    // An invalid address first: the form tells and stays; then the demo user, typed with blanks.
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& form = DialogDriver::content<OrvelantLogin> (dialog);
        EXPECT_EQ (dialog.getName(), "Enter your credentials");
        EXPECT_EQ (form.getWidth(), 350);
        EXPECT_EQ (form.getHeight(), 210);
        EXPECT_EQ (dialog.getBackgroundColour(), juce::Colour (0xfff0f0f0));
        EXPECT_FALSE (dialog.isResizable());
        EXPECT_EQ (form.getPasswordEditor().getPasswordCharacter(), (juce::juce_wchar) '*');
        EXPECT_EQ (window->getName(), baseTitle);
        EXPECT_FALSE (controller().settings.status);

        // The address has a dot where the @ belongs, which is what the form has to refuse.
        DialogDriver::type (form.getEmailEditor(), "demo.orvelant.test");
        DialogDriver::type (form.getPasswordEditor(), demoPassword);
        // The password has 15 characters but the editor shows 8 stars.
        EXPECT_EQ (form.getPasswordEditor().getDisplayedText(), "********") << "the mask doesn't tell the length";
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (dialog, shot));
        // The refusal opens a message box on top of the form. The second queued answer closes it
        // while this click is still being handled, so the lines below already see the form alone
        // again.
        DialogDriver::click (form.getLoginButton());

        // The message was answered; the form is still up.
        EXPECT_TRUE (dialog.isCurrentlyModal (false));
        // Emptied first, or the new address would be typed onto the refused one.
        form.getEmailEditor().setText ({}, false);
        DialogDriver::type (form.getEmailEditor(), "  " + demoUser + " ");
        // Return in the e-mail field logs in like the button does; the password typed before the
        // refusal is still in its editor.
        form.getEmailEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    });
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));   // the e-mail message, in between

    open (true);

    // Closing is refused while the start-up runs... but the dialog has already cleared the flag.
    ASSERT_TRUE (startUpDone());
    // One dialog for two attempts: the refused address left the same form up instead of opening
    // another.
    ASSERT_EQ (dialogs.loginDialogs(), 1);
    EXPECT_EQ (dialogs.messages(), StringArray (String ("Not a valid E-mail address\n\nExample: ") + OrvelantLogin::sampleAddress));
    EXPECT_TRUE (shot.existsAsFile());

    EXPECT_EQ (controller().settings.userName, demoUser);       // stored without the blanks
    EXPECT_EQ (controller().settings.password, demoPassword);
    EXPECT_EQ (window->getName(), baseTitle + " - " + demoUser);
    EXPECT_TRUE (controller().getSession().getVendorLabel().startsWith ("Brenholt Audio - "));
    EXPECT_TRUE (controller().settings.token.isNotEmpty());
    EXPECT_FALSE (controller().getStatusBar().isVisible());
    EXPECT_EQ (quits, 0);

    // The settings menu names the user.
    juce::PopupMenu::MenuItemIterator items (content().getSettingsMenu());
    // The iterator stands before the first item until next() is called, so getItem() is valid only
    // after this has returned true.
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Logout (" + demoUser + ")");

    auto log = logText();
    EXPECT_TRUE (log.contains ("TokenServerTask::smartExecute() - request new token"));
    EXPECT_TRUE (log.contains ("Session::requestOrvelantVendor()"));
    EXPECT_FALSE (log.contains (demoPassword));

    // The header shows the label.
    dispatchUntil ([] { return false; }, 100);
    auto headerShot = screenshotFile ("header-after-login.png");
    ASSERT_TRUE (ScreenshotTaker::saveSnapshot (*window, headerShot));
    // The area runs from (240, 10) to (540, 40) and so takes in the label's place. The same area
    // is taken again after the label has been cleared, leaving the label as the intended
    // difference.
    auto withLabel = content().getHeader().createComponentSnapshot ({ 240, 10, 300, 30 });
    controller().getSession().clearVendorLabel();
    auto withoutLabel = content().getHeader().createComponentSnapshot ({ 240, 10, 300, 30 });

    bool differs = false;

    // Both loops test the flag, so the search ends at the first pixel that differs.
    for (int y = 0; y < withLabel.getHeight() && ! differs; ++y)
        for (int x = 0; x < withLabel.getWidth() && ! differs; ++x)
            differs = withLabel.getPixelAt (x, y) != withoutLabel.getPixelAt (x, y);

    EXPECT_TRUE (differs) << "the vendor label is drawn at (246, 18)";
}

TEST_F (ShellTest, ClosingTheLoginDialogEndsTheProgram)
{
    dialogs.then ([] (juce::DialogWindow& dialog) { dialog.closeButtonPressed(); });
    open (true);

    // Waits for the quit and not for startUpDone(), since this start-up ends without a login and
    // has no reason to enable the tabs.
    ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }));
    EXPECT_EQ (dialogs.loginDialogs(), 1);
    EXPECT_TRUE (controller().settings.token.isEmpty());   // no login was tried
}

// Two dialogs in a row share one set of settings: the first finds the user and switches the
// remembering off, the second shows what that left behind.
TEST_F (ShellTest, EscapeInTheFormClosesItAndRememberMeOffForgetsTheUser)
{
    writeSettings ("<USERNAME>" + demoUser + "</USERNAME>");

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& form = DialogDriver::content<OrvelantLogin> (dialog);
        EXPECT_EQ (form.getEmailEditor().getText(), demoUser);   // remembered
        EXPECT_TRUE (form.getRememberButton().getToggleState());

        // The click changes the setting at once, not when the form is closed; the next line reads
        // it while the dialog is still open.
        DialogDriver::click (form.getRememberButton());
        EXPECT_FALSE (controller().settings.rememberMe);
        form.getEmailEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        // With "Remember me" off the form starts empty and so do the settings.
        auto& form = DialogDriver::content<OrvelantLogin> (dialog);
        EXPECT_EQ (form.getEmailEditor().getText(), "");
        EXPECT_EQ (controller().settings.userName, "");
        form.getEmailEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });

    // The start-up is left out so that the dialogs come only from the two direct calls below, each
    // of which returns once its dialog has closed.
    open (false);
    controller().showLoginDialog();
    // The result is 0 when the form is left without a login.
    EXPECT_EQ (controller().showLoginDialog(), 0);
    EXPECT_EQ (dialogs.loginDialogs(), 2);
}

//==============================================================================
TEST_F (ShellTest, ClosingWhileTheStartUpWaitsForTheServerQuitsPromptly)
{
    // A remembered login makes the start-up go to the server by itself, so no dialog stands
    // between opening the window and the request that hangs.
    rememberLogin (demoUser, demoPassword);

    // The server takes the login and never answers; the user gives up and closes the window.
    store.setAbuse ("/setOrvelantLogin", StoreServer::Abuse::silent);
    bool triedToClose = false;
    juce::uint32 pressedAt = 0;
    // Owns the poll timer. It is declared after the two variables the callback writes to, so if an
    // ASSERT leaves the test early the timer is destroyed before they are.
    std::unique_ptr<juce::Timer> closer;

    // juce::Timer needs a subclass for its callback; this one passes each tick to a function that
    // can be set from the test body.
    struct Poll : public juce::Timer
    {
        std::function<void()> f;
        void timerCallback() override { f(); }
    };

    // The plain pointer is kept for setting f, which the Timer pointer in closer doesn't offer;
    // closer remains the owner.
    auto* poll = new Poll();
    closer.reset (poll);
    poll->f = [&]
    {
        // True once the store has logged a request whose path ends in "Login". Closing earlier
        // would only interrupt the version check and not the login that gets no answer.
        auto loginSent = [this]
        {
            for (auto& request : store.getRequestLog())
                if (request.path.endsWith ("Login"))
                    return true;

            return false;
        };

        // The version check comes first; the title changes once the login request is out.
        if (! triedToClose && window != nullptr && controller().startUpFlag && loginSent())
        {
            // Set before anything else is done, so that further ticks can't press the close button
            // a second time.
            triedToClose = true;
            EXPECT_EQ (window->getName(), baseTitle + " - " + demoUser);
            EXPECT_TRUE (controller().getStatusBar().isVisible());
            EXPECT_EQ (controller().getStatusBar().getText(), "Connecting to the server");
            EXPECT_FALSE (content().getButton (MainContentComponent::updatesTab).isEnabled());
            // Taken right before the press, so the time measured is that of the closing alone and
            // not of the start-up before it.
            pressedAt = juce::Time::getMillisecondCounter();
            window->closeButtonPressed();
        }
    };
    // Has to run before open(true): the start-up waits inside that call, and the ticks are what
    // gets the window closed meanwhile.
    poll->startTimer (5);

    open (true);
    // The limit of 10 seconds only keeps a hanging login from blocking the test; the time that
    // counts is checked below against 1500 ms.
    ASSERT_TRUE (dispatchUntil ([&] { return triedToClose && ! controller().startUpFlag; }, 10000));
    const auto took = juce::Time::getMillisecondCounter() - pressedAt;
    // Stops the timer, whose callback refers to local variables of this test.
    closer.reset();

    EXPECT_EQ (quits, 1);
    EXPECT_LT (took, 1500u) << "the login was stopped, not waited for";
    EXPECT_TRUE (dialogs.shown.isEmpty()) << "no refusal, no error box, no login dialog: "
                                          << dialogs.messages().joinIntoString (" | ");
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_FALSE (controller().getStatusBar().isVisible());

    // Nothing is fetched after the close.
    dispatchUntil ([] { return false; }, 200);

    // A path ending in "Version" comes from the update check and one ending in "Login" from the
    // login. Any other would mean that the start-up went on loading after the close.
    for (auto& request : store.getRequestLog())
        EXPECT_TRUE (request.path.endsWith ("Login") || request.path.endsWith ("Version")) << request.path;

    store.setAbuse ("/setOrvelantLogin", StoreServer::Abuse::none);
}

TEST_F (ShellTest, RefusedRememberedLoginsGoBackToTheLoginDialog)
{
    // The code is the status the store is expected to give for this login; the message box must
    // show that status's text.
    struct Case { const char* user; const char* password; const char* code; };
    const Case cases[] = { { "demo@orvelant.test",       "changed-on-the-server", "STATUS600" },
                           { "closed@orvelant.test",     "whatever",              "STATUS603" },
                           { "unverified@orvelant.test", "Unverified-1",          "STATUS609" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        rememberLogin (c.user, c.password);
        // The record of dialogs would otherwise run on from case to case, and the counts of one
        // login dialog and one message below would fail in the second pass.
        dialogs.shown.clear();

        String titleDuringLogin;
        // The title has to be read while the message box is up: by the end of the pass the demo
        // user has logged in and the title names that one instead.
        dialogs.then ([&] (juce::DialogWindow& dialog)
        {
            titleDuringLogin = window->getName();
            // pressButton() makes an answer function; here it is called at once with the dialog
            // instead of being queued.
            DialogDriver::pressButton (OrvelantMessageEx::ok) (dialog);
        });
        dialogs.then (DialogDriver::logIn (demoUser, demoPassword));

        open (true);
        // The vendor label arrives after the login itself, so waiting for it keeps the checks from
        // running between the two.
        ASSERT_TRUE (dispatchUntil ([&] { return dialogs.loginDialogs() == 1 && ! controller().busyFlag
                                                 && controller().getSession().getVendorLabel().isNotEmpty(); }));

        EXPECT_EQ (titleDuringLogin, baseTitle + " - " + c.user);
        EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription (c.code)));
        EXPECT_EQ (window->getName(), baseTitle + " - " + demoUser);
        EXPECT_TRUE (content().getButton (MainContentComponent::updatesTab).isEnabled());
        EXPECT_FALSE (controller().startUpFlag);

        // The old window goes before the next pass writes new settings, and open() then starts
        // from a window that doesn't exist yet.
        window.reset();
    }
}

// Three answers for one start-up: a login that is refused, OK on the refusal, and the second login
// dialog closed. That last step ends the program, so the test waits for the quit.
TEST_F (ShellTest, WrongPasswordInTheDialogBringsTheDialogBack)
{
    dialogs.then (DialogDriver::logIn ("locked@orvelant.test", "x"));
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    dialogs.then ([] (juce::DialogWindow& dialog) { dialog.closeButtonPressed(); });

    open (true);
    ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }));

    EXPECT_EQ (dialogs.loginDialogs(), 2);
    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS600")));
    // The refused user must not stay in the title.
    EXPECT_EQ (window->getName(), baseTitle);
}

TEST_F (ShellTest, AnUnreachableServerIsSaidOnceAndRetryLogsInWhenItIsBack)
{
    // A product installed on this computer: its descriptor and history file in the VST3 folder.
    auto vst3 = WinePaths::toHost ("c:\\UR\\VST3\\");
    // Removes what an interrupted run may have left, as any other product found there would add
    // rows to the lists compared below.
    vst3.deleteRecursively();
    ASSERT_TRUE (vst3.createDirectory());
    vst3.getChildFile ("VELTA-RAVEN.S2S").replaceWithText ("descriptor");
    // The row's "1.10" comes from the releaseId in this history file, since the store can't be
    // asked for it.
    vst3.getChildFile ("VELTA-RAVEN.orv").replaceWithText ("{\"itemId\":\"VELTA-RAVEN\",\"detail\":{\"items\":[{\"releaseId\":\"1.10\"}]}}");

    // The store is gone: its port is closed.
    rememberLogin (demoUser, demoPassword, "<VST3X64PLUGINPATH>c:\\UR\\VST3\\</VST3X64PLUGINPATH><CACHE>0</CACHE>");
    // Read before the store stops. The settings hold the address with this port, so the store has
    // to come back on the same one for Retry to find it.
    const auto port = store.getPort();
    store.stop();

    dialogs.then ([this] (juce::DialogWindow& dialog)
    {
        // The help-desk link below the text is drawn whole ("p" of "https" included).
        auto& box = DialogDriver::content<OrvelantMessageEx> (dialog);
        // Stays 0 if the box has no link label, which makes the height check below fail rather
        // than pass unnoticed.
        int linkHeight = 0;

        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<HandLabel*> (child))
                linkHeight = label->getHeight();

        EXPECT_GE (linkHeight, OrvelantStrip::getInkHeight (controller().getLoadedFont (Orvelant::linkFont)));
        EXPECT_TRUE (ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("message-cannot-connect.png")));
        DialogDriver::pressButton (OrvelantMessageEx::ok) (dialog);
    });

    open (true);
    ASSERT_TRUE (startUpDone());

    // Looks the strip up anew on each call, so no pointer is held over a refresh that may replace
    // the strips. A null result means that the view shows no notice, and the end of the test waits
    // for just that.
    auto notice = [this] (int view) -> ServerUnreachableStrip*
    {
        for (auto* strip : *controller().getStrips (view))
            if (auto* n = dynamic_cast<ServerUnreachableStrip*> (strip))
                return n;

        return nullptr;
    };

    // Gives one line per row, made of name, release and folder, so that a whole view is compared
    // at once: "VELTA-RAVEN 1.10 c:\UR\VST3\".
    auto installedHere = [this] (int view)
    {
        StringArray rows;

        for (auto* strip : *controller().getStrips (view))
            if (auto* row = dynamic_cast<InstalledHereStrip*> (strip))
                rows.add (row->getName() + " " + row->getRelease() + " " + row->getFolder());

        return rows;
    };

    // The failed login: one box, then the home view says so; the user is not shown as logged in.
    const auto noAnswer = getStatusDescription ("STATUS700");
    EXPECT_EQ (dialogs.messages(), StringArray (noAnswer));
    EXPECT_FALSE (noAnswer.contains ("related to you are")) << "the box reads as English";
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_EQ (window->getName(), baseTitle);
    EXPECT_FALSE (controller().getStatusBar().isVisible());
    EXPECT_FALSE (controller().busyFlag);
    ASSERT_NE (notice (Orvelant::homeView), nullptr);
    EXPECT_EQ (notice (Orvelant::homeView)->getHeading(), "The server can't be reached");
    EXPECT_TRUE (notice (Orvelant::homeView)->getRetryButton().isShowing());
    ASSERT_TRUE (ScreenshotTaker::saveSnapshot (*window, screenshotFile ("unreachable-home.png")));

    // Each view the user opens: one box, and the purchased and updates views list what is
    // installed here.
    for (auto tab : { MainContentComponent::purchasedTab, MainContentComponent::updatesTab, MainContentComponent::searchTab })
    {
        // Clearing the record before each click makes the message check count the boxes of that
        // click alone, so a second box for the same failure would show.
        dialogs.shown.clear();
        DialogDriver::click (content().getButton (tab));
        ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }));
        // Read back from the controller, as the strips are asked for by view and the loop runs
        // over tabs.
        auto view = controller().getCurrentView();
        SCOPED_TRACE (view);

        EXPECT_EQ (dialogs.messages(), StringArray (noAnswer));
        ASSERT_NE (notice (view), nullptr);

        // The search view is not a list of the user's products, so it carries the notice but no
        // rows of installed ones.
        if (tab == MainContentComponent::searchTab)
            EXPECT_TRUE (installedHere (view).isEmpty());
        else
            EXPECT_EQ (installedHere (view), StringArray ("VELTA-RAVEN 1.10 c:\\UR\\VST3\\"));

        auto name = tab == MainContentComponent::purchasedTab ? "purchased" : tab == MainContentComponent::updatesTab ? "updates" : "search";
        ASSERT_TRUE (ScreenshotTaker::saveSnapshot (*window, screenshotFile (String ("unreachable-") + name + ".png")));
    }

    // Retry while the server is still away: one box again, still the notice.
    dialogs.shown.clear();
    // The loop above ended in the search view, so this click changes the view and loads it. Its
    // own box is dropped from the record before Retry is pressed.
    DialogDriver::click (content().getButton (MainContentComponent::purchasedTab));
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }));
    dialogs.shown.clear();
    DialogDriver::click (notice (Orvelant::purchasedView)->getRetryButton());
    // Right after the click busyFlag may not have been raised yet, and waiting for it alone could
    // end too soon. The recorded box shows that the attempt has really been made.
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag && ! dialogs.shown.isEmpty(); }));
    EXPECT_EQ (dialogs.messages(), StringArray (noAnswer));
    ASSERT_NE (notice (Orvelant::purchasedView), nullptr);
    EXPECT_EQ (window->getName(), baseTitle);

    // The server is back: Retry logs in and shows the user's products, without a box.
    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue(), port));
    dialogs.shown.clear();
    DialogDriver::click (notice (Orvelant::purchasedView)->getRetryButton());
    // The notice going away is the sign of success; after a failed attempt it would still be
    // there, with busyFlag down as well.
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag && notice (Orvelant::purchasedView) == nullptr; }));
    EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
    EXPECT_EQ (window->getName(), baseTitle + " - " + demoUser);
    EXPECT_TRUE (controller().settings.token.isNotEmpty());
    // The rows found on this computer only fill in for the store's list, so they must be gone once
    // that list is shown.
    EXPECT_TRUE (installedHere (Orvelant::purchasedView).isEmpty());
    EXPECT_GT (controller().getStrips (Orvelant::purchasedView)->size(), 3);
    EXPECT_FALSE (controller().isServerUnreachable());
    vst3.deleteRecursively();
}

// The start-up has to succeed first, with strips in the home view and no box shown, so that what
// is seen afterwards comes from the product request alone.
TEST_F (ShellTest, AFailedProductInfoRequestGoesBackWithOneBox)
{
    rememberLogin (demoUser, demoPassword);
    open (true);
    ASSERT_TRUE (startUpDone());
    ASSERT_TRUE (dialogs.shown.isEmpty());
    ASSERT_FALSE (controller().getStrips (Orvelant::homeView)->isEmpty());

    // The server goes away between the home view and the click on a product.
    store.stop();
    controller().openProductInfo ("VELTA-RAVEN");
    ASSERT_TRUE (dispatchUntil ([&] { return ! dialogs.shown.isEmpty() && ! controller().busyFlag; }));
    // A further 200 ms in which a second box for the same failure could still turn up; without
    // them the count of one would prove little.
    dispatchUntil ([] { return false; }, 200);

    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS700")));
    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);
    // Opening the product is undone completely: the view is the home view again and no step back
    // is left in the history.
    EXPECT_TRUE (controller().viewHistory.isEmpty());
    // Set by the first notice found and kept while the remaining strips are gone through, so the
    // notice's place in the list doesn't matter.
    bool noticeShown = false;

    for (auto* strip : *controller().getStrips (Orvelant::homeView))
        noticeShown = noticeShown || dynamic_cast<ServerUnreachableStrip*> (strip) != nullptr;

    EXPECT_TRUE (noticeShown);
}

TEST_F (ShellTest, VendorFailureIsShownButTheLoginStands)
{
    rememberLogin (demoUser, demoPassword);
    // The vendor request alone fails, while the login is answered normally. The store sends
    // STATUS500, yet the box is expected to show the text of ASTATUS105.
    store.setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::failureEnvelope, "STATUS500");

    open (true);
    ASSERT_TRUE (startUpDone());

    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("ASTATUS105")));
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    // The token is what the login brought, so its presence shows that the failed vendor request
    // didn't undo it.
    EXPECT_TRUE (controller().settings.token.isNotEmpty());
}

//==============================================================================
TEST_F (ShellTest, LogoutForgetsTheLabelAndAsksAgain)
{
    rememberLogin (demoUser, demoPassword);
    open (true);
    ASSERT_TRUE (startUpDone());
    ASSERT_TRUE (controller().getSession().getVendorLabel().isNotEmpty());

    // The updates view fetched everything the demo user owns.
    controller().setCurrentView (Orvelant::updatesView);
    controller().refresh();
    // A condition for the later check: if the list were empty already, finding 0 items after the
    // logout would say nothing.
    ASSERT_FALSE (controller().getSession().getAllItemsList().isEmpty());

    // The start values are ones that the checks below refuse, so the test fails if the dialog's
    // answer is never run. Empty strings and 0 would pass by themselves.
    String labelWhenAsked = "unset", passwordWhenAsked = "unset", tokenWhenAsked = "unset", passwordInFile = "unset";
    int itemsWhenAsked = -1;
    // The state is copied while the login dialog is up, the only moment between the two users: the
    // login at the end of this answer fills the same fields again.
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        labelWhenAsked = controller().getSession().getVendorLabel();
        passwordWhenAsked = DialogDriver::content<OrvelantLogin> (dialog).getPasswordEditor().getText();
        tokenWhenAsked = controller().settings.token;
        SettingsBlock saved;
        // Read from the file and not from the controller, because the password could be gone from
        // memory and still be on disk.
        SettingsFile::load (saved, resources.getChildFile ("orvelant.settings"), [] {});
        passwordInFile = saved.password;
        // Neither size can be negative, so a sum of 0 means that both lists are empty.
        itemsWhenAsked = controller().getSession().getAllItemsList().size()
                       + controller().getSession().getPurchasedViewList().size();
        DialogDriver::logIn ("studio@orvelant.test", "Studio-Kestrel-7") (dialog);
    });

    // Takes the place of the pop-up menu and returns the chosen item's id, so the click below runs
    // the logout without a menu on the screen.
    content().showMenu = [] (const juce::PopupMenu&, juce::Component&) { return (int) MainContentComponent::logoutId; };
    DialogDriver::click (content().getButton (MainContentComponent::settingsButton));

    ASSERT_TRUE (dispatchUntil ([&] { return dialogs.loginDialogs() == 1 && ! controller().busyFlag; }));
    EXPECT_EQ (labelWhenAsked, "");
    EXPECT_EQ (passwordWhenAsked, "") << "logout forgets the password";
    EXPECT_EQ (tokenWhenAsked, "");
    EXPECT_EQ (itemsWhenAsked, 0) << "nothing of the previous user is kept";
    EXPECT_EQ (passwordInFile, "") << "nor does the settings file keep it";

    // The updates view, refreshed after the login, sorts by what the new user owns.
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().getSession().getAllItemsList().isEmpty() && ! controller().busyFlag; }));
    StringArray owned;

    // The list is reduced to ids so that it can be searched, and printed if a check fails. One
    // product of the new user must be in it and one of the previous user's must not.
    for (auto* entry : controller().getSession().getAllItemsList())
        owned.add (entry->itemId);

    EXPECT_TRUE (owned.contains ("VELTA-NOVA")) << owned.joinIntoString (" ");
    EXPECT_FALSE (owned.contains ("S3-HARP")) << owned.joinIntoString (" ");
    EXPECT_EQ (window->getName(), baseTitle + " - studio@orvelant.test");
    EXPECT_TRUE (logText().contains ("<Logout> menu option selected"));

    juce::PopupMenu::MenuItemIterator items (content().getSettingsMenu());
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Logout (studio@orvelant.test)");
}

TEST_F (ShellTest, TabsSwitchViewsAndBusyClicksAreIgnored)
{
    open (false);
    auto& purchased = content().getButton (MainContentComponent::purchasedTab);
    auto& home = content().getButton (MainContentComponent::homeTab);
    auto homeImage = controller().getSkinImage ("home_on.png");

    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (content().getButton (MainContentComponent::updatesTab).isEnabled());   // until the start-up ends
    EXPECT_EQ (home.getNormalImage().getWidth(), homeImage.getWidth());

    // The tab row is centred, 5 pixels apart, in the middle of the header's height.
    auto& search = content().getButton (MainContentComponent::searchTab);
    auto& updates = content().getButton (MainContentComponent::updatesTab);
    EXPECT_EQ (purchased.getX(), home.getRight() + 5);
    EXPECT_EQ (home.getY(), (controller().getHeaderHeight() - home.getHeight()) / 2);
    // Equal margins mean that the left edge and the right edge add up to the width. The tolerance
    // of 1 is for an odd remainder: a row of 601 in 1000 starts at 199 and ends at 800, which adds
    // up to 999.
    EXPECT_NEAR (home.getX() + updates.getRight(), content().getWidth(), 1);
    EXPECT_EQ (updates.getX(), search.getRight() + 5);

    // Empties the log, so that the lines compared at the end come only from the three clicks
    // below.
    controller().getLogFile().getFile().replaceWithText ({});

    // Raised by hand to stand for a running flow; nothing else would lower it again, so the test
    // does so after the click.
    controller().busyFlag = true;
    DialogDriver::click (purchased);
    controller().busyFlag = false;
    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);

    DialogDriver::click (home);                         // the current view: nothing happens
    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);

    // A scroll position and a history entry are put in place on purpose. Changing the view by a
    // tab must drop both, with (-1, -1) meaning that no position is saved.
    controller().savedScrollPosition = { 10.0, 20.0 };
    controller().viewHistory.add ({ Orvelant::searchView, "42", { 1.0, 2.0 } });
    DialogDriver::click (purchased);
    EXPECT_EQ (controller().getCurrentView(), Orvelant::purchasedView);
    EXPECT_TRUE (controller().viewHistory.isEmpty());
    EXPECT_EQ (controller().savedScrollPosition, juce::Point<double> (-1.0, -1.0));
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_EQ (purchased.getNormalImage().getWidth(), controller().getSkinImage ("purchased_on.png").getWidth());

    auto lines = clickLines();

    // Three clicks, three buttonClicked() lines. The busy one is followed by its refusal, the one
    // on the current view by nothing, and only the last by the name of the button.
    EXPECT_EQ (lines, StringArray ({ "MainContentComponent::buttonClicked()", "Click ignored (busy)",
                                     "MainContentComponent::buttonClicked()",
                                     "MainContentComponent::buttonClicked()", "<Purchased> button clicked" }));
}

TEST_F (ShellTest, PurchasedTabTogglesTheFilterBox)
{
    open (false);
    auto box = std::make_unique<juce::Component>();
    box->setSize (300, 30);
    // The box is handed over to the content in the next line; this pointer is only for looking at
    // it afterwards.
    auto* filter = box.get();
    content().setFilterBox (std::move (box));

    EXPECT_EQ (filter->getY(), controller().getHeaderHeight() + 10) << "a row of its own under the header";
    // Centred: in a content 1000 wide a box of 300 starts at 350.
    EXPECT_EQ (filter->getX(), (content().getWidth() - 300) / 2);

    auto& purchased = content().getButton (MainContentComponent::purchasedTab);
    // The first click changes to the purchased view and shows the box. Further clicks come while
    // that view is current and only switch the box off and on.
    DialogDriver::click (purchased);
    EXPECT_TRUE (filter->isVisible());
    EXPECT_EQ (content().getViewport().getY(), filter->getBottom() + 10) << "the strips start below the filter row";
    DialogDriver::click (purchased);
    EXPECT_FALSE (filter->isVisible());
    EXPECT_EQ (content().getViewport().getY(), controller().getHeaderHeight()) << "the row goes with the box";
    DialogDriver::click (purchased);
    EXPECT_TRUE (filter->isVisible());
    // Leaves the box visible beforehand, so that hiding it is the doing of the view change and not
    // of the toggle.
    DialogDriver::click (content().getButton (MainContentComponent::homeTab));
    EXPECT_FALSE (filter->isVisible());
}

TEST_F (ShellTest, HeaderClicks)
{
    open (false);
    auto& header = content().getHeader();
    int supportRequests = 0;
    // Counts the requests, so the test can tell the call itself from its line in the log.
    header.onSupportRequested = [&] { ++supportRequests; };
    controller().getLogFile().getFile().replaceWithText ({});

    // The height stays at 20 and only x varies: 100 lies in the part of the header that reacts, 40
    // and 240 lie on either side of it.
    auto clickAt = [&] (int x, juce::ModifierKeys mods = {}) { DialogDriver::clickAt (header, { x, 20 }, mods); };

    clickAt (40);
    clickAt (240);
    // Clicks beside the active part must not even be logged, which is why the log was emptied
    // first.
    EXPECT_EQ (logText(), "");

    controller().busyFlag = true;
    clickAt (100);
    clickAt (100, juce::ModifierKeys::ctrlModifier);    // support even while busy
    controller().busyFlag = false;
    clickAt (100);

    EXPECT_EQ (supportRequests, 1);
    auto lines = clickLines();

    // The Ctrl click was made while busyFlag was up and still reached support, whereas the plain
    // click before it was refused. The third, with the flag down, refreshes.
    EXPECT_EQ (lines, StringArray ({ "Header::mouseDown()", "Click ignored (busy)",
                                     "Header::mouseDown()", "<Support> option selected",
                                     "Header::mouseDown()", "<Refresh> option selected" }));
    EXPECT_FALSE (controller().busyFlag);
}

TEST_F (ShellTest, PurgeButtonPlaceAndPurge)
{
    auto stage = TestEnvironment::makeTempFolder ("stage");
    // The setting holds a path in Windows form that ends in a backslash, while the boxes below are
    // expected to show the host's form.
    auto stagePath = WinePaths::toWindows (stage) + "\\";
    writeSettings ("<STAGEAREAPATH>" + stagePath + "</STAGEAREAPATH>");
    open (false);

    auto& purge = content().getButton (MainContentComponent::purgeButton);
    auto& settingsButton = content().getButton (MainContentComponent::settingsButton);
    auto settingsWidth = controller().getSkinImage ("settings.png").getWidth();
    auto purgeWidth = controller().getSkinImage ("purge.png").getWidth();

    // A stage area of the user's own and TRASH off: no purge button, the status bar moves right.
    EXPECT_FALSE (purge.isVisible());
    // Without the purge button the bar starts 220 to the left of the settings button's width. With
    // it, the bar moves left by the button's width and 5 more for the gap, hence the 225 below.
    EXPECT_EQ (controller().getStatusBar().getX(), content().getWidth() - settingsWidth - 220);
    EXPECT_EQ (settingsButton.getX(), content().getWidth() - settingsWidth - 11);

    controller().settings.trash = true;
    // The test sets the field directly, so the layout is run by hand to take the new value into
    // account.
    content().resized();
    ASSERT_TRUE (purge.isVisible());
    EXPECT_EQ (purge.getRight(), settingsButton.getX() - 5);
    EXPECT_EQ (controller().getStatusBar().getX(), content().getWidth() - settingsWidth - purgeWidth - 225);

    // Each folder gets a file in it; create() makes the missing parent folders as well. "Keep" is
    // the one that the purge has no business with.
    for (auto* name : { "VELTA", "OrvelantTemp", "S4LIB", "Keep" })
        stage.getChildFile (name).getChildFile ("x").create();

    // Cancel deletes nothing; OK deletes the work folders and makes the temporary folder again.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::cancel));
    DialogDriver::click (purge);
    EXPECT_TRUE (stage.getChildFile ("VELTA").isDirectory());

    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    DialogDriver::click (purge);

    // the folder in host form, and a word once it is done
    const auto hostStage = stage.getFullPathName();
    // The cancelled question, the question answered with OK, and the report. Cancel gives no
    // report of its own.
    ASSERT_EQ (dialogs.shown.size(), 3);
    EXPECT_EQ (dialogs.shown[1].lines, StringArray (String ("WARNING: Stage area will be purged"), String(), "PATH: " + hostStage));
    EXPECT_EQ (dialogs.shown[2].lines, StringArray (String ("Stage area purged:"), hostStage));
    EXPECT_FALSE (stage.getChildFile ("VELTA").exists());
    EXPECT_FALSE (stage.getChildFile ("S4LIB").exists());
    EXPECT_TRUE (stage.getChildFile ("Keep").getChildFile ("x").exists());
    EXPECT_TRUE (stage.getChildFile ("OrvelantTemp").isDirectory());
    // The folder is there but its file isn't, so it was deleted and made again and not merely
    // skipped.
    EXPECT_FALSE (stage.getChildFile ("OrvelantTemp").getChildFile ("x").exists());

    // An empty path gives the hint about the settings and no question, so no answer needs to be
    // queued for a choice here.
    controller().purgeStageArea ({});
    EXPECT_EQ (dialogs.messages().joinIntoString ("|"), "WARNING: Stage area will be purged\n\nPATH: " + hostStage
                                                         + "|WARNING: Stage area will be purged\n\nPATH: " + hostStage
                                                         + "|Stage area purged:\n" + hostStage
                                                         + "|Stage area is not defined - check settings");
}

//==============================================================================
TEST_F (ShellTest, ActionMessages)
{
    open (false);

    // Queued refreshes and unknown messages are dropped while a flow runs.
    controller().busyFlag = true;
    controller().sendActionMessage ({});
    controller().sendActionMessage ("something");
    // Action messages are delivered later by the message loop. These 50 ms let them arrive while
    // the flag is still up, or nothing would have been tested.
    dispatchUntil ([] { return false; }, 50);
    EXPECT_TRUE (controller().busyFlag);

    // A search refreshes the view (here the home view, for a user the store knows).
    controller().busyFlag = false;
    // The refresh started by the search needs a login, so the user is put into the settings first.
    controller().settings.userName = demoUser;
    controller().settings.password = demoPassword;
    controller().sendActionMessage ("SEARCH:abc");
    dispatchUntil ([] { return false; }, 50);
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_FALSE (controller().getStatusBar().isVisible());

    // A refresh error that is a login error leads back to the login dialog; others keep STATUS.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    // The first argument is only the beginning of the log line; the status code is added to it,
    // and the box shows the text that belongs to the code.
    controller().handleRefreshError ("Purchased list request error: ", "STATUS700");
    EXPECT_TRUE (controller().settings.status);
    EXPECT_TRUE (logText().contains ("\tPurchased list request error: STATUS700\r\n"));

    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    dialogs.then ([] (juce::DialogWindow& dialog) { dialog.closeButtonPressed(); });
    // STATUS603 is a login error, so its box is followed by the login dialog. Closing that one
    // ends the program, which is what the wait below looks for.
    controller().handleRefreshError ("Home/chart list request error: ", "STATUS603");
    ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }));
    EXPECT_EQ (dialogs.loginDialogs(), 1);
    EXPECT_FALSE (controller().settings.status);
    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS700"), getStatusDescription ("STATUS603")));
}

TEST_F (ShellTest, StatusBarSweeps)
{
    open (false);
    auto& bar = controller().getStatusBar();

    controller().showStatus ("Connecting to the server");
    EXPECT_TRUE (bar.isVisible());
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getValue(), 0);

    controller().showStatus ({});      // keeps the text
    EXPECT_EQ (bar.getText(), "Connecting to the server");

    // The ticks are made by hand. No messages are dispatched in between, so the running timer
    // can't add any of its own and the count is exact.
    for (int i = 0; i < 100; ++i)
        bar.timerCallback();

    EXPECT_EQ (bar.getValue(), 100);
    // The sweep includes both ends: 100 ticks lead from 0 to 100, and the next one starts again at
    // 0.
    bar.timerCallback();
    EXPECT_EQ (bar.getValue(), 0);

    controller().hideStatus();
    EXPECT_FALSE (bar.isVisible());
    EXPECT_FALSE (bar.isTimerRunning());
}

//==============================================================================
namespace
{
    // One row of the table below: the buttons offered, what the user does, and the result the box
    // must return. The action runs while the box is open and has to close it.
    struct BoxCase
    {
        const char* name;
        // The button flags joined with |, in the same values that the box returns for a single
        // button.
        int flags;
        std::function<void (juce::DialogWindow&)> act;
        // Can differ from the button pressed, and is 0 when the box is left without choosing one.
        int expected;
    };
}

TEST_F (ShellTest, MessageBoxButtonsKeysAndResults)
{
    open (false);
    using M = OrvelantMessageEx;
    // Makes an answer that presses the key with the code given. The code is captured by value, as
    // the answer runs long after this call has returned.
    auto key = [] (int code) { return [code] (juce::DialogWindow& d) { DialogDriver::press (*d.getContentComponent(), juce::KeyPress (code)); }; };
    auto shiftCtrl = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);

    // Escape counts as Cancel if there is one and as OK if that is the only button; otherwise it
    // gives 0, as the close button does. Two results differ from their button: OK with Shift and
    // Ctrl held gives shiftCtrl, and a timed Retry pressed by the user gives the plain retry.
    const BoxCase cases[] = {
        { "OK",                      M::ok,                 DialogDriver::pressButton (M::ok),        M::ok },
        { "Return on OK",            M::ok | M::cancel,     key (juce::KeyPress::returnKey),           M::ok },
        { "Escape on OK alone",      M::ok,                 key (juce::KeyPress::escapeKey),           M::ok },
        { "Escape on Cancel",        M::ok | M::cancel,     key (juce::KeyPress::escapeKey),           M::cancel },
        { "Cancel",                  M::retry | M::cancel,  DialogDriver::pressButton (M::cancel),    M::cancel },
        { "Retry",                   M::retry | M::cancel,  DialogDriver::pressButton (M::retry),     M::retry },
        { "Escape without Cancel",   M::retry,              key (juce::KeyPress::escapeKey),           0 },
        { "close button",            M::ok | M::cancel,     [] (juce::DialogWindow& d) { d.closeButtonPressed(); }, 0 },
        { "Shift and Ctrl on OK",    M::ok,                 DialogDriver::pressButton (M::ok, shiftCtrl), M::shiftCtrl },
        { "user on timed Retry",     M::timedRetry | M::cancel, DialogDriver::pressButton (M::timedRetry), M::retry },
    };

    for (auto& c : cases)
    {
        // Queued first, because showMessageBox() returns only when the box has been closed.
        dialogs.then (c.act);
        EXPECT_EQ (controller().showMessageBox ({ "A question" }, c.flags), c.expected) << c.name;
    }
}

TEST_F (ShellTest, TimedRetryCountsDownAndPressesItself)
{
    open (false);
    StringArray captions;

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& box = DialogDriver::content<OrvelantMessageEx> (dialog);
        auto& retry = *box.getButton (OrvelantMessageEx::timedRetry);
        EXPECT_TRUE (box.isTimerRunning());
        // The caption before any tick, which makes the first of the seven entries compared at the
        // end.
        captions.add (retry.getButtonText());

        // The ticks of the one-second timer, one after the other.
        for (int tick = 1; tick <= 6 && dialog.isCurrentlyModal (false); ++tick)
        {
            box.timerCallback();
            captions.add (retry.getButtonText());
        }
    });

    auto result = controller().showMessageBox ({ "Unzip error" }, OrvelantMessageEx::timedRetry | OrvelantMessageEx::cancel);
    // The result tells a retry by the clock from one by the user, which is reported as plain
    // retry.
    EXPECT_EQ (result, OrvelantMessageEx::timedRetry);
    // The start and the first tick both show 5, ticks two to five go down to 1, and the sixth
    // leaves the caption as it is.
    EXPECT_EQ (captions, StringArray ({ "Retry (5)", "Retry (5)", "Retry (4)", "Retry (3)", "Retry (2)", "Retry (1)", "Retry (1)" }));
}

TEST_F (ShellTest, MessageBoxLayout)
{
    open (false);
    auto* font = controller().getLoadedFont (Orvelant::textFont);
    ASSERT_NE (font, nullptr);

    String wide;
    // Grows the text until it is wider than 400, so that the text and not the smallest width of
    // 350 decides the second case, whatever the font's measures are.
    while (font->getStringWidth (wide) <= 400)
        wide << "wide words ";

    struct Case { StringArray lines; int flags; int width; };
    // The width is 350 at least, or else the longest line or the button row plus 40. Four buttons
    // take 4 * 110 - 10 = 430, as no gap follows the last one, and the box is 470 wide.
    const Case cases[] = {
        { { "Short" },                    OrvelantMessageEx::ok,                            350 },
        { { "Short", wide },              OrvelantMessageEx::ok,                            font->getStringWidth (wide) + 40 },
        { { "a" },                        OrvelantMessageEx::ok | OrvelantMessageEx::retry
                                           | OrvelantMessageEx::timedRetry | OrvelantMessageEx::cancel, 4 * 110 - 10 + 40 },
    };

    for (auto& c : cases)
    {
        dialogs.then ([&] (juce::DialogWindow& dialog)
        {
            auto& box = DialogDriver::content<OrvelantMessageEx> (dialog);
            EXPECT_EQ (dialog.getName(), "Orvelant Desktop");
            EXPECT_EQ (box.getWidth(), c.width);
            // With a font size of 15, two lines take 2 * 20 and the box is 120 high.
            EXPECT_EQ (box.getHeight(), (font->getSize() + 5) * c.lines.size() + 80);

            // Buttons in table order, 110 apart, centred, 40 above the bottom.
            auto buttons = box.getButtons();
            auto first = buttons.getFirst()->getX(), last = buttons.getLast()->getRight();
            // The space left of the first button equals the space right of the last. In the box of
            // 470 the row runs from 20 to 450, and 470 - 450 is 20 again.
            EXPECT_NEAR (first, box.getWidth() - last, 1);
            EXPECT_EQ (buttons.getFirst()->getY(), box.getHeight() - 40);
            // Closes the box; without it showMessageBox() below would not return.
            DialogDriver::click (*buttons.getFirst());
        });
        controller().showMessageBox (c.lines, c.flags);
    }

    // A line with an address: the address becomes the link, opened without closing the box.
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& box = DialogDriver::content<OrvelantMessageEx> (dialog);
        // The line that held the address stays as an empty one, so there are still three lines and
        // the box keeps its height for the link.
        EXPECT_EQ (box.getLines(), StringArray ({ "Please verify.", "", "" }));
        EXPECT_EQ (box.getLink(), StatusTable::webSiteAddress);
        DialogDriver::clickAt (*box.getChildComponent (0));
        // Still modal, so following the link did not count as an answer and OK is needed to close
        // the box.
        EXPECT_TRUE (dialog.isCurrentlyModal (false));
        DialogDriver::click (*box.getButton (OrvelantMessageEx::ok));
    });
    controller().showMessage (String ("Please verify.\n\n") + StatusTable::webSiteAddress);
    EXPECT_EQ (opened, StringArray (StatusTable::webSiteAddress));
}

TEST_F (ShellTest, AboutDialogFromTheHelpMenu)
{
    open (false);

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& about = DialogDriver::content<OrvelantAbout> (dialog);
        EXPECT_EQ (dialog.getName(), "About (2.6.037)");
        EXPECT_EQ (about.getWidth(), 338);
        // Each line of information adds 25: four lines make the header's height plus 250.
        EXPECT_EQ (about.getHeight(), controller().getHeaderHeight() + 150 + 25 * about.getInfoLines().size());
        EXPECT_EQ (about.getInfoLines()[0], "Orvelant Desktop 2.6.037");
        EXPECT_TRUE (about.getInfoLines().joinIntoString (" ").contains ("GNU GPL version 3 or later")) << "the licence is named";
        EXPECT_EQ (about.getOkButton().getY(), about.getHeight() - 45);

        // The order of the two clicks is the order in which the addresses are expected in the
        // opened list below.
        DialogDriver::clickAt (about.getLink (0));
        DialogDriver::clickAt (about.getLink (1));
        EXPECT_TRUE (dialog.isCurrentlyModal (false));
        DialogDriver::click (about.getOkButton());
    });

    content().handleMenuResult (MainContentComponent::aboutId);
    content().handleMenuResult (MainContentComponent::userManualId);

    // Only the about item opened a dialog; the manual went straight to its address, the last of
    // the three.
    EXPECT_EQ (dialogs.shown.size(), 1);
    EXPECT_EQ (opened, StringArray ({ OrvelantAbout::makerAddress, OrvelantAbout::productAddress,
                                      MainContentComponent::userManualAddress }));

    content().handleMenuResult (MainContentComponent::exitId);
    EXPECT_EQ (quits, 1);
}

TEST_F (ShellTest, ANewerVersionIsOfferedBeforeTheLogin)
{
    // Newer than the 2.6.037 in the title, and offered on channel 2 only, so the box has to name
    // that channel.
    store.setProgramVersion (2, "2.6.040");

    // Shift and Ctrl held on OK: no update this time, and the start-up goes on to the login.
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto text = DialogDriver::content<OrvelantMessageEx> (dialog).getLines().joinIntoString ("\n");
        EXPECT_TRUE (text.contains ("Update channel: 2")) << text;
        EXPECT_TRUE (text.contains ("2.6.040")) << text;
        // With both keys held the box returns shiftCtrl and not ok, and the start-up takes that as
        // going on without the update.
        DialogDriver::click (*DialogDriver::content<OrvelantMessageEx> (dialog).getButton (OrvelantMessageEx::ok),
                             juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier));
    });
    // Closing the login dialog ends the start-up, which gives the test a clear point to wait for.
    dialogs.then ([] (juce::DialogWindow& dialog) { dialog.closeButtonPressed(); });

    open (true);
    ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }));
    EXPECT_EQ (dialogs.loginDialogs(), 1);

    // Both channels are asked, in order, before anything else.
    auto requests = store.getRequestLog();
    // Fatal on purpose, since the lines below read the first two entries.
    ASSERT_GE (requests.size(), 2);
    EXPECT_TRUE (requests[0].path.endsWith ("/getOrvelantVersion"));
    EXPECT_EQ (requests[0].body, "{\"orvelant_channel\":1}");
    EXPECT_TRUE (requests[1].path.endsWith ("/getOrvelantVersion"));
    EXPECT_EQ (requests[1].body, "{\"orvelant_channel\":2}");
    EXPECT_TRUE (logText().contains ("Checking for Orvelant update - channel 2"));
}

TEST_F (ShellTest, CtrlFTypesIntoTheSearchBoxAndF5Refreshes)
{
    rememberLogin (demoUser, demoPassword);
    open (true);
    ASSERT_TRUE (startUpDone());

    // Nothing in the window has the keyboard: the keys reach the window itself.
    controller().setCurrentView (Orvelant::purchasedView);
    controller().refresh();
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }));
    // With the focus taken away, Ctrl+F can only work if the window handles the key itself.
    juce::Component::unfocusAllComponents();

    // The shortcut changes from the purchased to the search view, which loads, so the box exists
    // for certain only after the wait.
    DialogDriver::press (*window, juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0));
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }));
    EXPECT_EQ (controller().getCurrentView(), Orvelant::searchView);
    ASSERT_NE (controller().getSearchBoxStrip(), nullptr);
    auto& editor = controller().getSearchBoxStrip()->getSearchBox().getEditor();
    EXPECT_TRUE (editor.hasKeyboardFocus (true));

    // what is typed next lands in the search box
    editor.setText ({}, false);

    // The key code is 0 and only the character is set, as for plain typed text. The keys are given
    // to the window and have to end up in the editor that Ctrl+F gave the focus to.
    for (auto c : String ("Raven"))
        DialogDriver::press (*window, juce::KeyPress (0, {}, c));

    EXPECT_EQ (editor.getText(), "Raven");

    // F5 refreshes the view it is in, from the box too; while busy it is ignored
    store.clearRequestLog();
    DialogDriver::press (*window, juce::KeyPress (juce::KeyPress::F5Key));
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller().busyFlag; }));
    EXPECT_TRUE (clickLines().contains ("<F5> pressed")) << clickLines().joinIntoString ("\n");
    EXPECT_FALSE (store.getRequestLog().isEmpty()) << "the refresh asked the store again";

    controller().busyFlag = true;
    DialogDriver::press (*window, juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0));
    controller().busyFlag = false;
    // Looked for in the whole log, because clickLines() keeps "Click ignored" but not "Key
    // ignored".
    EXPECT_TRUE (logText().contains ("Key ignored (busy)"));
}
