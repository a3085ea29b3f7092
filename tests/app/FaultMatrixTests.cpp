// Every fault the store and the disk can show, met through the main window: for each, the user's
// action, what the user sees, that the program stays usable, and that nothing on disk is lost or
// half-written.

#include "FaultMatrixFixture.h"

#include "platform/PlatformFiles.h"
#include "ui/ChartStrip.h"
#include "ui/SearchStrip.h"

#include <cstdlib>

using namespace FaultMatrix;

namespace
{
    // Expected texts are looked up by status code, not written out as literals, so these tests pin
    // down which status the user was told about and stay independent of its wording.
    String describe (const String& code)    { return getStatusDescription (code); }

    /** The message box's lines of the i-th box shown, joined. */
    String boxText (const DialogDriver& d, int i)
    {
        // The index is not checked first: juce::Array's operator[] gives a default Shown for an
        // index out of range, so a box that never came reads as empty text, not as a crash. A
        // login dialog reads as empty text too, because the driver fills the lines only for
        // OrvelantMessageEx.
        return d.shown[i].lines.joinIntoString ("\n");
    }
}

//==============================================================================
// STATUS500 bursts on the login: the login tries three times before it gives up.

TEST_F (FaultMatrixTest, Status500BurstOnLoginShorterThanThreeAttemptsIsNotSeen)
{
    // Two refusals use up two of the three attempts and the third gets through, hence the count of
    // exactly 3 login requests below. openLoggedIn itself asserts that no dialog appeared on the
    // way.
    store.failNextLogins (2);
    openLoggedIn();
    EXPECT_EQ (requestsTo ("/setOrvelantLogin"), 3);
    EXPECT_TRUE (controller().settings.status);
}

TEST_F (FaultMatrixTest, Status500BurstOnLoginOfThreeShowsTheGenericErrorAndTheProgramGoesOn)
{
    // Three refusals exhaust the attempts, so this start-up must end in a box. Its answer is
    // queued before open(), because the driver closes a dialog that finds no scripted answer with
    // its close button.
    store.failNextLogins (3);
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    open();
    ASSERT_TRUE (idle());

    // An ASSERT, not an EXPECT, as the next line reads box 0. The exact count is checked further
    // down, where the message texts can be printed with it.
    ASSERT_GE (dialogs.shown.size(), 1);
    EXPECT_EQ (boxText (dialogs, 0), describe ("STATUS500"));
    EXPECT_EQ (dialogs.loginDialogs(), 0) << "a server error is no reason to ask for the password";
    EXPECT_EQ (dialogs.shown.size(), 1) << dialogs.messages().joinIntoString (" | ");

    // The refresh after the start-up logs in again with the password and shows the home view.
    EXPECT_FALSE (controller().getStrips (Orvelant::homeView)->isEmpty());
    expectUsable();
}

//==============================================================================
// A burst of STATUS500 answers on each view's refresh: one generic-error box per request
// (three for the home view, which tries three times), the user stays logged in, and the
// same click works once the store is well again.

namespace
{
    // One row per view. The action provokes the failing request, again repeats the try once the
    // store has recovered, and shown tells whether the view really has its content. The boxes
    // value serves twice: as the number of OK answers queued and as the number of messages
    // expected.
    struct ViewRefreshCase
    {
        const char* name;
        const char* failingPath;
        int boxes;
        std::function<void (FaultMatrixTest&)> action;     // what the user does first
        std::function<void (FaultMatrixTest&)> again;      // and after the boxes
        std::function<bool (FaultMatrixTest&)> shown;
    };

    // GoogleTest prints a parameter through this operator in its messages, and would otherwise
    // dump the bytes of the struct. It has to stay in the namespace of the type to be found.
    std::ostream& operator<< (std::ostream& o, const ViewRefreshCase& c)    { return o << c.name; }

    // Dereferences the strip list directly, unlike stripsOf, which tests for null, so it may only
    // be asked about a view that has a list.
    bool hasStrips (FaultMatrixTest& t, int view)   { return ! t.controller().getStrips (view)->isEmpty(); }
    void tab (FaultMatrixTest& t, int button)       { t.clickTab (button); }
    void logo (FaultMatrixTest& t)                  { t.clickLogo(); }
    // Opens the page through the controller instead of a click. The tab and logo helpers wait
    // inside clickTab and clickLogo, so this one has to call idle() itself.
    void raven (FaultMatrixTest& t)                 { t.controller().openProductInfo ("VELTA-RAVEN"); t.idle(); }

    // The rows reached by a tab use the logo for their second try, because by then the view is
    // already current and a click on its tab would send no request. Home uses the logo both times
    // for the same reason: the window opens on that view. The product page is simply opened again.
    const ViewRefreshCase viewRefreshCases[] =
    {
        // (the home view tries three times and says so once)
        { "Home", "/getOrvelantRetrieveChart", 1, logo, logo,
          [] (FaultMatrixTest& t) { return ! t.stripsOf<ChartStrip> (Orvelant::homeView).isEmpty(); } },
        { "Purchased", "/getOrvelantPurchased", 1, [] (FaultMatrixTest& t) { tab (t, MainContentComponent::purchasedTab); }, logo,
          [] (FaultMatrixTest& t) { return t.productStrip ("S3-HARP") != nullptr; } },
        { "Search", "/getOrvelantRetrieveChart", 1, [] (FaultMatrixTest& t) { tab (t, MainContentComponent::searchTab); }, logo,
          [] (FaultMatrixTest& t) { return ! t.stripsOf<SearchStrip> (Orvelant::searchView).isEmpty(); } },
        { "Updates", "/getOrvelantMap", 1, [] (FaultMatrixTest& t) { tab (t, MainContentComponent::updatesTab); }, logo,
          [] (FaultMatrixTest& t) { return t.controller().getCurrentView() == Orvelant::updatesView && hasStrips (t, Orvelant::updatesView); } },
        { "ProductInfo", "/getOrvelantRetrieveDetail", 1, raven, raven,
          [] (FaultMatrixTest& t) { return t.controller().getProductInfoStrip() != nullptr; } },
    };

    // Joining the fixture with WithParamInterface gives the TEST_P body both the running window
    // and GetParam().
    struct ViewRefreshFaults  : public FaultMatrixTest,
                                public ::testing::WithParamInterface<ViewRefreshCase> {};
}

TEST_P (ViewRefreshFaults, Status500BurstShowsTheGenericErrorAndTheNextClickWorks)
{
    auto& row = GetParam();
    openLoggedIn();

    // The updates view needs a product on disk to ask the store about; its first visit makes
    // the product cache.
    if (String (row.name) == "Updates")
    {
        // Without an installed product the refresh would have nothing to ask the store, and the
        // failing path would not be reached.
        installBaseline();
        // This visit must come before the disk snapshot below. The cache it writes lies in the
        // resources folder, which diskState covers, and would otherwise be reported as a new file
        // caused by the fault.
        clickTab (MainContentComponent::updatesTab);
        saveScreenshot ("updates-window.png");
        // Leaves the updates view again, so that the row's tab click is a real change of view and
        // triggers a refresh.
        clickTab (MainContentComponent::homeTab);
    }

    // The snapshot and the box count are taken after the preparation and before the fault is set,
    // so that what they are compared with later can only come from the failing refresh.
    auto before = diskState();
    auto shownBefore = dialogs.shown.size();
    // Set only now because openLoggedIn needs a healthy store: a start-up that met this fault
    // would show a box and fail the test too early.
    store.setAnswerFault (row.failingPath, StoreServer::AnswerFault::failureEnvelope, "STATUS500");

    // One OK per expected box. A surplus box would not hang the test: the driver closes it and
    // still records it, so it turns up in the comparison below.
    for (int i = 0; i < row.boxes; ++i)
        dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));

    row.action (*this);
    ASSERT_TRUE (idle());

    StringArray expected;

    for (int i = 0; i < row.boxes; ++i)
        expected.add (describe ("STATUS500"));

    StringArray seen;

    // Starts at the count from before the action. Comparing the two whole lists then catches a
    // missing box, a surplus one and a wrong text in a single check; a login dialog would appear
    // as an empty entry.
    for (int i = shownBefore; i < dialogs.shown.size(); ++i)
        seen.add (boxText (dialogs, i));

    EXPECT_EQ (seen, expected);
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_TRUE (controller().settings.status) << "still logged in";
    EXPECT_FALSE (controller().getStatusBar().isVisible());
    EXPECT_FALSE (controller().busyFlag);
    EXPECT_EQ (differences (before, diskState()), StringArray());

    // The store is well again: the user's next try shows the view.
    store.resetFaults();
    // Counted afresh after the failure, so that the last check means the second try brought no box
    // of its own.
    auto boxes = dialogs.shown.size();
    row.again (*this);
    ASSERT_TRUE (idle());
    EXPECT_TRUE (row.shown (*this));
    EXPECT_EQ (dialogs.shown.size(), boxes);
}

// The generator turns the row's name into the last part of the test name, for example ".../Home".
// GoogleTest accepts only letters, digits and underscores there, and the names must differ within
// the suite.
INSTANTIATE_TEST_SUITE_P (FaultMatrix, ViewRefreshFaults, ::testing::ValuesIn (viewRefreshCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// An expired token is renewed unseen, in a refresh as in an install.

TEST_F (FaultMatrixTest, ExpiredTokenInTheMiddleOfARefreshIsRenewedUnseen)
{
    openLoggedIn();
    installBaseline();
    // Taken after the window has opened and the baseline is installed, so the logins of the
    // preparation are not mistaken for the renewal.
    auto logins = requestsTo ("/setOrvelantLogin");

    // The updates refresh makes several requests; the token expires after the first.
    store.setTokenLifetime (1, 0);
    clickTab (MainContentComponent::updatesTab);
    // The long lifetime comes back only after clickTab has waited for idle, so the whole refresh
    // ran under the short one. It must be back before expectUsable, which makes a refresh of its
    // own.
    store.setTokenLifetime (0, 3600);

    EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
    // Only "more than before" is asked for here, since a refresh of several requests may renew the
    // token more than once under the short lifetime. The install test below can ask for exactly
    // one more.
    EXPECT_GT (requestsTo ("/setOrvelantLogin"), logins) << "the token was renewed";
    EXPECT_EQ (controller().getCurrentView(), Orvelant::updatesView);
    EXPECT_FALSE (controller().getStrips (Orvelant::updatesView)->isEmpty());
    expectUsable();
}

TEST_F (FaultMatrixTest, ExpiredTokenInTheMiddleOfAnInstallIsRenewedUnseen)
{
    openLoggedIn();
    installBaseline();
    // The view is changed before the token is expired. Otherwise install() would click the tab
    // itself, and the list refresh, not the install, would be the one to meet the expired token.
    clickTab (MainContentComponent::purchasedTab);
    auto logins = requestsTo ("/setOrvelantLogin");

    store.expireNextToken();
    // A true result says only that the strip was found and the job ended within the limit. Whether
    // it ended well is told by installError and by the histories.
    ASSERT_TRUE (install ("S3-HARP"));
    EXPECT_EQ (controller().installError, "") << logText();
    EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
    EXPECT_TRUE (histories().contains ("S3_CONCERTHARP.orv", true)) << histories().joinIntoString (", ");
    EXPECT_EQ (requestsTo ("/setOrvelantLogin"), logins + 1);
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    expectUsable();
}

//==============================================================================
// A remembered login the store refuses: its message, then the login dialog; logging in there
// shows the home view.

namespace
{
    // The user and password are what the settings file remembers at start-up; the code is the
    // status whose description the first box must show.
    struct RefusedLoginCase
    {
        const char* name;
        const char* user;
        const char* password;
        const char* code;
    };

    std::ostream& operator<< (std::ostream& o, const RefusedLoginCase& c)    { return o << c.name; }

    struct RefusedLogins  : public FaultMatrixTest,
                            public ::testing::WithParamInterface<RefusedLoginCase> {};
}

TEST_P (RefusedLogins, TheMessageThenTheLoginDialog)
{
    auto& row = GetParam();
    // Replaces the working login that SetUp has already stored. It has to happen before open(),
    // because the start-up logs in with what is remembered at that moment.
    rememberLogin (row.user, row.password);
    bool titleNamedUser = false;

    // The title is read while the box is still open, since the successful login that follows
    // changes the user. The lambda holds locals by reference, which works because the answer is
    // used up before the test body returns.
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        titleNamedUser = window->getName().contains (row.user);
        DialogDriver::pressButton (OrvelantMessageEx::ok) (box);
    });
    dialogs.then (DialogDriver::logIn (demoUser, demoPassword));

    open();
    // The driver counts a dialog before it answers it, so this becomes true as soon as the login
    // dialog opens. Only then does idle() wait for the login made there and for the home view.
    ASSERT_TRUE (dispatchUntil ([&] { return dialogs.loginDialogs() == 1; }));
    ASSERT_TRUE (idle());

    // messages() leaves out login dialogs, so exactly one entry means that the refusal was
    // explained once and that the second login brought no further box.
    ASSERT_EQ (dialogs.messages().size(), 1);
    EXPECT_EQ (dialogs.messages()[0], describe (row.code));
    EXPECT_TRUE (titleNamedUser);
    EXPECT_EQ (quits, 0);
    // The name typed into the dialog must have replaced the remembered one. The UnknownUser row is
    // the one that proves it, as the other row starts with the demo user already.
    EXPECT_EQ (controller().settings.userName, demoUser);
    EXPECT_TRUE (controller().settings.status);
    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (controller().getStrips (Orvelant::homeView)->isEmpty());
    expectUsable();
}

// The two rows separate the reasons for a refusal: a user the store does not know, and the demo
// user with a password that differs from the right one in its last character. Each has its own
// status and so its own message.
INSTANTIATE_TEST_SUITE_P (FaultMatrix, RefusedLogins, ::testing::Values (
    RefusedLoginCase { "UnknownUser", "nobody@orvelant.test", "Velvet-Heron-42", "STATUS603" },
    RefusedLoginCase { "ChangedPassword", "demo@orvelant.test", "Velvet-Heron-41", "STATUS600" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Answers that are not what the client expects, on a list request and on an install header.

namespace
{
    // expectedMessage is a function so that the text is looked up while the test runs and not
    // while the table is being built. Two results are special: "installs" sends the row down the
    // path of a successful install, and an empty text accepts the parser's own wording.
    struct MalformedCase
    {
        const char* name;
        StoreServer::AnswerFault fault;
        bool onInstallHeader;
        String (*expectedMessage) ();
    };

    std::ostream& operator<< (std::ostream& o, const MalformedCase& c)    { return o << c.name; }

    struct MalformedAnswers  : public FaultMatrixTest,
                               public ::testing::WithParamInterface<MalformedCase> {};

    String noAnswer()         { return describe ("STATUS700"); }
    String noPayload()        { return "Data error - retObject is missing"; }
    String headerNoPayload()  { return "Internal - loadInstallHeader() failed - retObject is missing"; }
    // The parser's wording is not fixed here. An empty result makes the test check only what kind
    // of message it is.
    String anyParserError()   { return {}; }

    // The install header's payload is its envelope's fourth member, whatever its name.
    String installsAnyway()   { return "installs"; }
}

TEST_P (MalformedAnswers, TheBoxSaysWhatWentWrongAndNothingChanges)
{
    auto& row = GetParam();
    openLoggedIn();

    if (row.onInstallHeader)
        installBaseline();

    // Taken after the baseline install, which changes the disk, and before any fault is set.
    auto before = diskState();
    // This local hides the fixture's method of the same name, which is why the calls below are
    // written this->histories().
    auto histories = this->histories();
    // In the row that installs despite the fault this answer is never used. It does not weaken the
    // check there, as a box would be recorded before being answered.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));

    // A renamed payload is harmless on the install header, so this row expects the opposite of the
    // others: one more history, no box, and an early return past the checks for an unchanged disk.
    if (row.expectedMessage() == "installs")
    {
        clickTab (MainContentComponent::purchasedTab);
        store.setAnswerFault ("/getOrvelantRetrieveNew", row.fault);
        ASSERT_TRUE (install ("S3-HARP"));
        EXPECT_EQ (controller().installError, "") << logText();
        EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
        EXPECT_EQ (this->histories().size(), histories.size() + 1);
        EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
        expectUsable();
        return;
    }

    if (row.onInstallHeader)
    {
        clickTab (MainContentComponent::purchasedTab);
        store.setAnswerFault ("/getOrvelantRetrieveNew", row.fault);
        ASSERT_TRUE (install ("S3-HARP"));
        EXPECT_NE (controller().installError, "");
        // The strip is looked up again instead of being kept from before the job, and the ASSERT
        // guards the dereference on the next line.
        ASSERT_NE (productStrip ("S3-HARP"), nullptr);
        EXPECT_EQ (productStrip ("S3-HARP")->getJobState(), JobStarter::idle);
    }
    else
    {
        // The click itself sends the list request, so the fault has to be in place first.
        store.setAnswerFault ("/getOrvelantPurchased", row.fault);
        clickTab (MainContentComponent::purchasedTab);
    }

    ASSERT_EQ (dialogs.messages().size(), 1) << dialogs.messages().joinIntoString (" | ");
    auto shown = dialogs.messages()[0];
    auto expected = row.expectedMessage();

    // With no fixed text to compare, the box must at least say something, must not be the
    // description of an empty code, and must not show a bare status code in place of a sentence.
    if (expected.isNotEmpty())
        EXPECT_EQ (shown, expected);
    else
        EXPECT_TRUE (shown.isNotEmpty() && shown != describe ({}) && ! shown.startsWith ("STATUS")) << shown;

    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_TRUE (controller().settings.status);
    EXPECT_EQ (differences (before, diskState()), StringArray());
    EXPECT_EQ (this->histories(), histories);
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");

    // Comes after the disk comparison because it installs the harp and so changes the disk. It
    // also clears the fault before it starts.
    if (row.onInstallHeader)
        expectInstallWorks();

    expectUsable();
}

// The same four faults are run against both requests. Only the renamed payload leads to different
// outcomes: on the list it counts as missing, while on the install header it is accepted.
INSTANTIATE_TEST_SUITE_P (FaultMatrix, MalformedAnswers, ::testing::Values (
    MalformedCase { "NotJsonOnTheList",          StoreServer::AnswerFault::notJson,        false, anyParserError },
    MalformedCase { "RenamedPayloadOnTheList",   StoreServer::AnswerFault::renamedPayload, false, noPayload },
    MalformedCase { "MissingPayloadOnTheList",   StoreServer::AnswerFault::threeMembers,   false, noPayload },
    MalformedCase { "EmptyBodyOnTheList",        StoreServer::AnswerFault::emptyBody,      false, noAnswer },
    MalformedCase { "NotJsonOnTheHeader",        StoreServer::AnswerFault::notJson,        true,  anyParserError },
    MalformedCase { "RenamedPayloadOnTheHeader", StoreServer::AnswerFault::renamedPayload, true,  installsAnyway },
    MalformedCase { "MissingPayloadOnTheHeader", StoreServer::AnswerFault::threeMembers,   true,  headerNoPayload },
    MalformedCase { "EmptyBodyOnTheHeader",      StoreServer::AnswerFault::emptyBody,      true,  noAnswer }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Download providers that fail in every way: the alternates take over, or the job ends with
// "Download error" and records nothing.

namespace
{
    // The providers listed get the fault and the rest stay healthy, so naming all three leaves no
    // alternate. The installs flag is the outcome expected.
    struct ProviderCase
    {
        const char* name;
        StoreServer::ProviderFault fault;
        std::vector<const char*> providers;
        bool installs;
    };

    std::ostream& operator<< (std::ostream& o, const ProviderCase& c)    { return o << c.name; }

    struct ProviderFaults  : public FaultMatrixTest,
                             public ::testing::WithParamInterface<ProviderCase> {};
}

TEST_P (ProviderFaults, TheAlternatesTakeOverOrTheJobEndsWithDownloadError)
{
    auto& row = GetParam();
    openLoggedIn();
    installBaseline();
    auto before = diskState();
    auto histories = this->histories();

    for (auto* provider : row.providers)
        store.setProviderFault (provider, row.fault);

    // Meant for the rows that end in an error. Where an alternate takes over it stays unused, and
    // the empty dialog list below proves that.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    ASSERT_TRUE (install ("S3-HARP"));
    auto archive = fm.getChildFile ("Stage/S3LIB/S3-HARP/S3-HARP-3.1.zip");

    if (row.installs)
    {
        EXPECT_EQ (controller().installError, "") << logText();
        EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ");
        EXPECT_EQ (this->histories().size(), histories.size() + 1);

        // what was placed is the store's archive, whole
        auto placed = fm.getChildFile ("Repo/S3_CONCERTHARP.S2S");
        EXPECT_TRUE (placed.existsAsFile());
        EXPECT_TRUE (archive.existsAsFile());
        // Compared byte for byte with the catalogue's file, so that a short body joined to an
        // alternate's data, or a truncated file, could not pass as a finished download.
        EXPECT_TRUE (archive.hasIdenticalContentTo (StoreServer::getDemoCatalogue().getChildFile ("archives/S3-HARP-3.1.zip")));

        // The installing rows fault only the primary, so the first alternate must have served the
        // archive. The log is where this shows, since the user sees no difference.
        if (row.providers.size() < 3)
            EXPECT_TRUE (logText().contains ("alternate provider address 1")) << "the mirror took over";
    }
    else
    {
        EXPECT_EQ (controller().installError, "ASTATUS102");
        EXPECT_EQ (dialogs.messages(), StringArray (describe ("ASTATUS102")));
        ASSERT_NE (productStrip ("S3-HARP"), nullptr);
        EXPECT_FALSE (productStrip ("S3-HARP")->getDownloadBar().isVisible());
        EXPECT_EQ (productStrip ("S3-HARP")->getJobState(), JobStarter::idle) << "its Install is offered again";
        // Scrolls until the strip lies 40 pixels below the top of the viewport, so that the
        // picture shows it after the failure.
        content().getViewport().setViewPosition (0, productStrip ("S3-HARP")->getY() - 40);
        saveScreenshot (String ("faults-") + row.name + ".png");
        EXPECT_EQ (this->histories(), histories);
        EXPECT_EQ (differences (before, diskState()), StringArray());
        // Needs its own check because diskState skips what lies under Stage: the comparison above
        // would not notice an archive left there.
        EXPECT_FALSE (archive.exists()) << "no partial archive is kept";
        expectInstallWorks();
    }

    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    expectUsable();
}

// Each fault comes twice: on the primary alone, where an alternate must save the install, and on
// all three providers, where the job must fail.
INSTANTIATE_TEST_SUITE_P (FaultMatrix, ProviderFaults, ::testing::Values (
    ProviderCase { "PrimaryFails",              StoreServer::ProviderFault::fail,            { "primary" }, true },
    ProviderCase { "EveryProviderFails",        StoreServer::ProviderFault::fail,            { "primary", "mirror1", "mirror2" }, false },
    ProviderCase { "ShortBodyOnThePrimary",     StoreServer::ProviderFault::shortBody,       { "primary" }, true },
    ProviderCase { "ShortBodyEverywhere",       StoreServer::ProviderFault::shortBody,       { "primary", "mirror1", "mirror2" }, false },
    // A download whose length is not declared can't be known to be whole: it counts as failed.
    ProviderCase { "NoContentLengthOnThePrimary", StoreServer::ProviderFault::noContentLength, { "primary" }, true },
    ProviderCase { "NoContentLengthEverywhere", StoreServer::ProviderFault::noContentLength, { "primary", "mirror1", "mirror2" }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FaultMatrixTest, CorruptArchiveShowsUnzipErrorItsCountdownRetriesAndARetryAfterwardsInstalls)
{
    openLoggedIn();
    installBaseline();

    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::corruptZipDeflated);

    // The first box is left alone: its countdown presses Retry, which downloads again. The
    // second is answered by the user once the store serves whole archives again.
    int countdownAtFirstBox = 0;
    // Reads the countdown and returns without pressing anything, so the box stays open until its
    // own timer acts. The answer is used up all the same, and the next box gets the second one.
    dialogs.then ([&] (juce::DialogWindow& box) { countdownAtFirstBox = DialogDriver::content<OrvelantMessageEx> (box).getCountdown(); });
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        // The store must be well before the button is pressed: the retry starts a new download,
        // which would otherwise be corrupt again and bring a third box.
        store.resetFaults();
        DialogDriver::pressButton (OrvelantMessageEx::timedRetry) (box);     // the user's press
    });

    ASSERT_TRUE (install ("S3-HARP"));
    ASSERT_EQ (dialogs.shown.size(), 2) << dialogs.messages().joinIntoString (" | ");

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (dialogs.shown[i].lines[0], "UNZIP ERROR: downloaded file is corrupted");
        EXPECT_TRUE (boxText (dialogs, i).contains ("S3-HARP-3.1.zip")) << boxText (dialogs, i);
    }

    // Read in the moment the box opened, so this is the full starting value, before any second has
    // passed.
    EXPECT_EQ (countdownAtFirstBox, 5);
    EXPECT_EQ (controller().installError, "") << logText();
    EXPECT_TRUE (histories().contains ("S3_CONCERTHARP.orv", true)) << histories().joinIntoString (", ");
    // Shows that the archive kept in the stage area is the good one from the last download and not
    // one of the corrupt ones before it.
    EXPECT_TRUE (fm.getChildFile ("Stage/S3LIB/S3-HARP/S3-HARP-3.1.zip")
                   .hasIdenticalContentTo (StoreServer::getDemoCatalogue().getChildFile ("archives/S3-HARP-3.1.zip")));
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    expectUsable();
}

//==============================================================================
TEST_F (FaultMatrixTest, DiskFullDuringUnpackSaysTheStageAreaCantBeWrittenAndKeepsTheArchive)
{
    openLoggedIn();
    installBaseline();
    auto before = diskState();
    auto histories = this->histories();
    auto stage = fm.getChildFile ("Stage");

    // The limit is set after the baseline install, so only the harp's install meets it.
    PlatformFiles::simulateDiskSpace (stage, 1000);
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    // The result is kept and asserted only after the simulation has been switched off. A failing
    // ASSERT leaves the test body at once and would leave the limit in force.
    auto installed = install ("S3-HARP");
    PlatformFiles::simulateDiskSpace (stage, -1);
    ASSERT_TRUE (installed);

    EXPECT_EQ (controller().installError, "ASTATUS106");
    EXPECT_EQ (dialogs.messages(), StringArray (describe ("ASTATUS106"))) << "no UNZIP ERROR: the archive is sound";
    EXPECT_TRUE (logText().contains ("No space left on device"));
    EXPECT_EQ (this->histories(), histories);
    EXPECT_EQ (differences (before, diskState()), StringArray());
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    // diskState does not cover the stage area, so the archive's survival is checked by itself.
    EXPECT_TRUE (fm.getChildFile ("Stage/S3LIB/S3-HARP/S3-HARP-3.1.zip").existsAsFile()) << "the archive stays";

    // Space again: the kept archive is unpacked without a new download.
    auto downloads = requestsTo ("/S3-HARP-3.1.zip");
    expectInstallWorks();
    // An unchanged request count proves that the second install used the archive on disk: a new
    // download would have raised it by at least one.
    EXPECT_EQ (requestsTo ("/S3-HARP-3.1.zip"), downloads);
    expectUsable();
}

//==============================================================================
TEST_F (FaultMatrixTest, ReadOnlyDestinationShowsCopyErrorAndRetryAfterMakingItWritableInstalls)
{
    openLoggedIn();
    installBaseline();
    auto before = diskState();
    auto repository = fm.getChildFile ("Repo");

    PlatformFiles::simulateOrdinaryUser (true);
    ASSERT_TRUE (PlatformFiles::setReadOnly ("c:\\FM\\Repo", true));
    String copyError;

    // The order matters: the text is taken while the box exists, the folder is made writable, and
    // only then is Retry pressed, so that the repeated copy can succeed.
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        copyError = DialogDriver::content<OrvelantMessageEx> (box).getGivenLines().joinIntoString ("\n");
        PlatformFiles::setReadOnly ("c:\\FM\\Repo", false);
        DialogDriver::pressButton (OrvelantMessageEx::retry) (box);
    });

    auto installed = install ("S3-HARP");
    // Both simulations are undone before the ASSERT, which may leave the body. The folder is made
    // writable here again in case the box never came and its answer did not run.
    PlatformFiles::simulateOrdinaryUser (false);
    PlatformFiles::setReadOnly ("c:\\FM\\Repo", false);
    ASSERT_TRUE (installed);

    EXPECT_TRUE (copyError.startsWith ("COPY ERROR: file is corrupted, missing or used/locked by another program")) << copyError;
    EXPECT_TRUE (copyError.contains ("System error: Permission denied")) << copyError;
    EXPECT_TRUE (copyError.contains ("S3_CONCERTHARP.S2S")) << copyError;
    EXPECT_EQ (dialogs.shown.size(), 1);
    EXPECT_EQ (controller().installError, "") << logText();
    EXPECT_TRUE (repository.getChildFile ("S3_CONCERTHARP.S2S").existsAsFile());
    EXPECT_TRUE (histories().contains ("S3_CONCERTHARP.orv", true));

    // the brass library is as it was
    auto after = diskState();

    // Only files that existed before are compared, because the harp rightly adds new ones. For a
    // file that has gone, after[path] creates an empty entry, so the loss shows as a mismatch with
    // its path.
    for (auto& [path, hash] : before)
        EXPECT_EQ (after[path], hash) << path;

    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    expectUsable();
}

//==============================================================================
// A server slower than the transfer time-outs (30 seconds without a byte).

TEST_F (FaultMatrixTest, SlowServerDuringARefreshEndsWithCantConnectAndTheNextClickWorks)
{
    openLoggedIn();
    auto before = diskState();
    String statusAtBox;

    // The status text is taken inside the answer because it describes the refresh still under way;
    // after the box is closed it may have changed.
    dialogs.then ([&] (juce::DialogWindow& box)
    {
        statusAtBox = controller().getStatusBar().getText();
        DialogDriver::pressButton (OrvelantMessageEx::ok) (box);
    });

    // (libcurl measures the speed over a few seconds, so its 30 seconds without data end a
    // little later; the store answers after 45)
    store.setDelay (45000);
    // The clock starts before the click, because clickTab returns only when the refresh is over.
    // Its idle() allows 60 seconds, enough for the time-out to pass within it.
    auto started = juce::Time::getMillisecondCounter();
    clickTab (MainContentComponent::searchTab);
    ASSERT_TRUE (idle());
    store.setDelay (0);

    EXPECT_EQ (dialogs.messages(), StringArray (describe ("STATUS700")));
    auto waited = juce::Time::getMillisecondCounter() - started;
    // The window leaves one second on either side: 30 seconds of silence less one, and the answer
    // at 45 seconds less one. A wait of 33 seconds passes, while one of 45 would mean that the
    // program sat waiting for the store.
    EXPECT_GE (waited, 29000u) << "the time-out, not before";
    EXPECT_LT (waited, 44000u) << "the time-out, not the answer";
    EXPECT_EQ (statusAtBox, "Searching");
    EXPECT_TRUE (controller().settings.status);
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_EQ (differences (before, diskState()), StringArray());

    clickTab (MainContentComponent::searchTab);
    EXPECT_FALSE (stripsOf<SearchStrip> (Orvelant::searchView).isEmpty());
    EXPECT_EQ (dialogs.shown.size(), 1);
    expectUsable();
}

TEST_F (FaultMatrixTest, StalledDownloadIsStoppedByTheUserPromptlyAndLeavesNothing)
{
    openLoggedIn();
    installBaseline();
    auto before = diskState();

    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::stall);

    // The button is clicked directly here, not through install(), which would wait for the end of
    // a job that this test has to interrupt.
    clickTab (MainContentComponent::purchasedTab);
    auto* harp = productStrip ("S3-HARP");
    ASSERT_NE (harp, nullptr);
    DialogDriver::click (harp->getInstallButton());
    ASSERT_TRUE (dispatchUntil ([&] { return harp->getDownloadBar().isVisible() || ! stageLeftovers().isEmpty(); }));
    // The condition is never true, so this simply runs the message loop for 300 ms and lets the
    // stalled download settle. The false result is expected and ignored.
    dispatchUntil ([] { return false; }, 300);
    EXPECT_EQ (harp->getJobState(), JobStarter::running);

    // Queued only now, so that it answers the box brought by the stop and not an earlier one.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    auto stopped = juce::Time::getMillisecondCounter();
    // The same button that started the job stops it while it is running.
    DialogDriver::click (harp->getInstallButton());     // Stop
    ASSERT_TRUE (dispatchUntil ([&] { return harp->getJobState() == JobStarter::idle && ! controller().busyFlag
                                             && juce::Component::getNumCurrentlyModalComponents() == 0; }));

    // Five seconds is far below the 30-second transfer time-out, so passing means that the stop
    // itself ended the download.
    EXPECT_LT (juce::Time::getMillisecondCounter() - stopped, 5000u);
    EXPECT_EQ (controller().installError, "ASTATUS100");
    EXPECT_EQ (dialogs.messages(), StringArray (describe ("ASTATUS100")));
    EXPECT_EQ (differences (before, diskState()), StringArray());
    // A partial .tmp with a readable record beside it is not counted as a leftover, so this agrees
    // with the record expected below.
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    EXPECT_FALSE (fm.getChildFile ("Stage/S3LIB/S3-HARP/S3-HARP-3.1.zip").exists());
    EXPECT_TRUE (fm.getChildFile ("Stage/S3LIB/S3-HARP/S3-HARP-3.1.resume").existsAsFile()) << "what came is kept to be continued";

    expectInstallWorks();
    // The log line shows that the new download went on after the 2048 bytes already received
    // instead of starting again from zero.
    EXPECT_TRUE (logText().contains ("Download continued from byte 2048")) << logText();
    expectUsable();
}

//==============================================================================
TEST_F (FaultMatrixTest, StoreStoppedAndRestartedWhileTheProgramRuns)
{
    openLoggedIn();
    installBaseline();
    auto before = diskState();
    // Remembered because the program's settings hold the store's address: after the restart it
    // must be found at the same place.
    auto port = store.getPort();

    // Stopped in the middle of a download: the job ends with "Download error".
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::stall);

    clickTab (MainContentComponent::purchasedTab);
    auto* harp = productStrip ("S3-HARP");
    ASSERT_NE (harp, nullptr);
    DialogDriver::click (harp->getInstallButton());
    // A leftover in the stage area shows that the transfer has really begun, so the stop below
    // hits it in the middle and not before its first request.
    ASSERT_TRUE (dispatchUntil ([&] { return ! stageLeftovers().isEmpty(); }));
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    store.stop();

    ASSERT_TRUE (dispatchUntil ([&] { return harp->getJobState() == JobStarter::idle && ! controller().busyFlag
                                             && juce::Component::getNumCurrentlyModalComponents() == 0; }, 60000));
    EXPECT_EQ (controller().installError, "ASTATUS102");
    EXPECT_EQ (dialogs.messages(), StringArray (describe ("ASTATUS102")));
    EXPECT_EQ (differences (before, diskState()), StringArray());
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");

    // While it is down, a refresh can't connect (one box for its three tries), the view says so
    // and the user stays logged in.
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    clickTab (MainContentComponent::homeTab);
    idle();
    // Message 0 belongs to the interrupted download, so the refresh must have added exactly one.
    // The ASSERT also guards the index used next.
    ASSERT_EQ (dialogs.messages().size(), 2) << dialogs.messages().joinIntoString (" | ");
    EXPECT_EQ (dialogs.messages()[1], describe ("STATUS700"));
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_TRUE (controller().settings.status);
    EXPECT_TRUE (controller().isServerUnreachable());

    // Back on the same port, having forgotten every token: the program logs in again unseen.
    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue(), port));
    // Counted after the two boxes of the outage, so that the check below covers only what happens
    // once the store is back.
    auto boxes = dialogs.shown.size();
    clickTab (MainContentComponent::purchasedTab);
    EXPECT_NE (productStrip ("S3-HARP"), nullptr);
    EXPECT_EQ (dialogs.shown.size(), boxes);
    expectInstallWorks();
    expectUsable();
}

//==============================================================================
// The program killed (SIGKILL) in the middle of an install, and started again on the same
// folders. The killed program is this test program itself, run as a child in the mode below.

namespace
{
    // These variables carry the parent's folders to the child. The parent sets them just before
    // starting it, and the child skips its test if one of them is empty.
    const char* const childPrefixVariable = "ORVELANT_FAULT_CHILD_PREFIX";
    const char* const childHomeVariable = "ORVELANT_FAULT_CHILD_HOME";
    const char* const childProgramVariable = "ORVELANT_FAULT_CHILD_PROGRAM";
}

// Runs only as the child of KilledInTheMiddleOfAnInstall: opens the window on the parent's
// folders, presses the harp's Install and waits to be killed.
TEST (FaultMatrixChild, DISABLED_InstallsUntilKilled)
{
    // A plain TEST and not the fixture, because the fixture's SetUp deletes the FM folder and
    // rewrites the settings, and would wipe the very state the child is to work on.
    auto prefix = juce::SystemStats::getEnvironmentVariable (childPrefixVariable, {});
    auto home = juce::SystemStats::getEnvironmentVariable (childHomeVariable, {});
    auto programFolder = juce::SystemStats::getEnvironmentVariable (childProgramVariable, {});

    if (prefix.isEmpty() || home.isEmpty() || programFolder.isEmpty())
        GTEST_SKIP() << "runs as the child of the SIGKILL row only";

    // This run's own temporary world is not used: the parent's prefix and home are.
    TestEnvironment::getRoot().deleteRecursively();
    // Both are set before the window is made, so that it works on the parent's folders from its
    // start. The last argument lets the new value replace the one already there.
    setenv ("WINEPREFIX", prefix.toRawUTF8(), 1);
    setenv ("HOME", home.toRawUTF8(), 1);

    // No answers are scripted, so a dialog that opens in the child is closed with its close button
    // and can't hold up the run.
    DialogDriver dialogs;
    OrvelantApplication::MainWindow window (baseTitle, WinePaths::toWindows (juce::File (programFolder)), true);
    window.onQuit = [] {};
    auto& c = window.getContent().getController();

    ASSERT_TRUE (dispatchUntil ([&] { return ! c.startUpFlag && ! c.busyFlag && ! c.getStrips (Orvelant::homeView)->isEmpty(); }, 60000));
    DialogDriver::click (window.getContent().getButton (MainContentComponent::purchasedTab));
    ASSERT_TRUE (dispatchUntil ([&] { return ! c.busyFlag && ! c.getStrips (Orvelant::purchasedView)->isEmpty(); }, 60000));

    for (auto* strip : *c.getStrips (Orvelant::purchasedView))
        if (auto* p = dynamic_cast<PurchasedProductStrip*> (strip))
            if (p->getItem().itemId == "S3-HARP")
                DialogDriver::click (p->getInstallButton());

    // Keeps the message loop, and with it the install, running until the kill. The limit of two
    // minutes ends a child whose parent has failed, and is longer than the 90 seconds for which
    // the parent waits.
    dispatchUntil ([] { return false; }, 120000);
    FAIL() << "not killed";
}

TEST_F (FaultMatrixTest, KilledInTheMiddleOfAnInstallTheNextStartShowsAConsistentStateAndPurgesTheStageArea)
{
    openLoggedIn();
    installBaseline();
    // The window has to be gone before the snapshot, so that what it writes on closing is already
    // included, and before the child opens the same folders.
    window.reset();     // the program ends; a second program takes over the folders
    auto before = diskState();

    // A stalled transfer stays open without finishing, which gives the parent a steady point at
    // which to kill the child.
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::stall);

    setenv (childPrefixVariable, TestEnvironment::getPrefix().getFullPathName().toRawUTF8(), 1);
    setenv (childHomeVariable, juce::SystemStats::getEnvironmentVariable ("HOME", {}).toRawUTF8(), 1);
    setenv (childProgramVariable, programFolder.getFullPathName().toRawUTF8(), 1);

    // DISABLED_ keeps the child's test out of ordinary runs, so both arguments are needed: one
    // allows disabled tests and the other selects this one alone.
    juce::ChildProcess child;
    auto started = child.start (StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                              "--gtest_also_run_disabled_tests",
                                              "--gtest_filter=FaultMatrixChild.DISABLED_InstallsUntilKilled" },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    // The child received its own copy of the environment when it started, so the variables can go
    // at once. This comes before the ASSERT, so that they are removed even if the start failed.
    for (auto* variable : { childPrefixVariable, childHomeVariable, childProgramVariable })
        unsetenv (variable);

    ASSERT_TRUE (started);
    // Reading the output waits for the child to end, so it is wrapped in a lambda and called only
    // after the kill. GoogleTest evaluates the streamed text only when a check fails.
    auto childOutput = [&] { return child.readAllProcessOutput(); };

    // Killed once its download has begun: the partial archive is there.
    auto downloading = dispatchUntil ([&] { return ! stageLeftovers().isEmpty() || ! child.isRunning(); }, 90000);
    // Looked at before the kill. The wait above also ends when the child exits by itself; the
    // stage area would then lack the expected file, and the comparison below reports it.
    auto leftovers = stageLeftovers();
    ASSERT_TRUE (child.kill());
    // The child must be gone before the next window opens, so that two programs do not work on the
    // same folders.
    child.waitForProcessToFinish (10000);
    ASSERT_TRUE (downloading) << childOutput();
    ASSERT_EQ (leftovers, StringArray ("S3LIB/S3-HARP/S3-HARP-3.1.tmp")) << childOutput();
    store.resetFaults();

    // The next start: the harp is not recorded, everything else is as it was, the stage area
    // holds nothing of the killed job.
    openLoggedIn();
    EXPECT_TRUE (stageLeftovers().isEmpty()) << stageLeftovers().joinIntoString (", ");
    // Compared with the state from before the child ran: neither a history nor a placed file of
    // the half-done install may have appeared.
    EXPECT_EQ (differences (before, diskState()), StringArray());
    clickTab (MainContentComponent::purchasedTab);
    ASSERT_NE (productStrip ("S3-HARP"), nullptr);
    EXPECT_EQ (productStrip ("S3-HARP")->getJobState(), JobStarter::idle);

    expectInstallWorks();
    expectUsable();
}
