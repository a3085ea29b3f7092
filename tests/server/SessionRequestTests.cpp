/*
 * Runs a Session against a local store server and compares the requests sent, the outcome and the
 * log. The fixture supplies the store, the session and the settings they share. Tests that count
 * or compare requests after a login clear the request log first, so that only their own requests
 * are seen. An answer fault stays set for its path until another replaces it, so it also meets
 * repeated requests. The later tests let a ServerChoice steer the same session's address.
 */
#include "StoreFixture.h"
#include "server/ServerChoice.h"
#include "settings/SettingsFile.h"
#include "support/TestEnvironment.h"

using SessionRequests = StoreFixture;
using Fault = StoreServer::AnswerFault;

//==============================================================================
TEST_F (SessionRequests, VendorLabelComesWithTheTokenBody)
{
    // The login puts the token into settings. Both logs are cleared afterwards, or its request and
    // its lines would come before the ones compared below.
    logIn();
    store.clearRequestLog();
    clearLog();

    ASSERT_TRUE (session->requestOrvelantVendor (userName, password).wasOk());
    EXPECT_EQ (session->getVendorLabel(), vendorLabel);
    // Exactly one request: with a valid token the user name and password passed in are not sent.
    EXPECT_EQ (requestLines(), juce::StringArray ("POST /orvelant/getOrvelantVendor {\"token\":\"" + settings.token + "\"}"));

    auto log = logText();
    EXPECT_TRUE (log.startsWith ("Session::requestOrvelantVendor()\nRequest URL: " + store.getBaseAddress() + "/orvelant/getOrvelantVendor\n"));
    // The mask is as long as the token, so the log still shows its length but not its text.
    EXPECT_TRUE (log.contains ("Request POST data: {\"token\":\"" + juce::String::repeatedString ("*", settings.token.length()) + "\"}"));
    EXPECT_TRUE (log.contains ("Response: {"));
    EXPECT_TRUE (log.contains ("Session::loadVendor()\n"));
    EXPECT_FALSE (log.contains (settings.token));
}

TEST_F (SessionRequests, AnExpiredTokenIsRenewedAndTheRequestSentAgain)
{
    logIn();
    // Copies, because the renewal writes a new token into settings while the expected requests
    // still need the old values.
    const auto oldToken = settings.token;
    const auto oldHash = settings.hash;
    store.clearRequestLog();
    store.expireNextToken();

    ASSERT_TRUE (session->requestOrvelantVendor (userName, password).wasOk());
    EXPECT_EQ (session->getVendorLabel(), vendorLabel);
    EXPECT_NE (settings.token, oldToken);

    // the renewal refreshes with the hash, then the same request carries the new token
    EXPECT_EQ (requestLines(), lines ({
        "POST /orvelant/getOrvelantVendor {\"token\":\"" + oldToken + "\"}",
        "POST /orvelant/setOrvelantLogin {\"username\":\"user@example.com\",\"hash\":\"" + oldHash + "\"}",
        "POST /orvelant/getOrvelantVendor {\"token\":\"" + settings.token + "\"}" }));
}

TEST_F (SessionRequests, AFailedRenewalIsTheOutcome)
{
    logIn();
    store.clearRequestLog();
    store.expireNextToken();
    // Three failures use up all the login attempts of one renewal. With fewer, a later attempt
    // could succeed and the request would go through.
    store.failNextLogins (3);

    // The login's own code comes back, not the code for the bad token. The vendor request isn't
    // sent a second time without a new token.
    EXPECT_EQ (session->requestOrvelantVendor (userName, password).getErrorMessage(), "STATUS500");
    EXPECT_EQ (bodiesOf ("/getOrvelantVendor").size(), 1);
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), 3);
}

TEST_F (SessionRequests, RenewalsOfOneRequestAreCapped)
{
    // A server that calls every token bad, while logins work, must not keep the client looping.
    logIn();
    store.clearRequestLog();
    store.setAnswerFault ("getOrvelantVendor", Fault::failureEnvelope, "STATUS604");

    EXPECT_EQ (session->requestOrvelantVendor (userName, password).getErrorMessage(), "STATUS604");
    // The first request comes on top of the renewals: with a cap of 2 there would be 3 vendor
    // requests and 2 logins. The last refusal is then the outcome.
    EXPECT_EQ (bodiesOf ("/getOrvelantVendor").size(), 1 + Session::maxTokenRenewals);
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), Session::maxTokenRenewals);
}

TEST_F (SessionRequests, NoTokenAtAllIsRenewedWithThePassword)
{
    // Never logged in: the server refuses the empty token, the renewal logs in with the password.
    ASSERT_TRUE (session->requestOrvelantVendor (userName, password).wasOk());
    // One request with the empty token and one with the token from the login.
    EXPECT_EQ (bodiesOf ("/getOrvelantVendor").size(), 2);
    EXPECT_EQ (bodiesOf ("/setOrvelantLogin").size(), 1);
}

TEST_F (SessionRequests, VendorAnswersThatFail)
{
    logIn();

    struct Case { Fault fault; const char* code; juce::String outcome; };
    // STATUS500 from the vendor request itself turns into the login error ASTATUS105, while
    // STATUS602 is passed on. An answer without a body counts as no connection, STATUS700.
    const Case cases[] = {
        { Fault::failureEnvelope, "STATUS500", "ASTATUS105" },
        { Fault::failureEnvelope, "STATUS602", "STATUS602" },
        { Fault::threeMembers,    "",          "Internal - loadVendor() failed - retObject is missing" },
        { Fault::emptyBody,       "",          "STATUS700" }
    };

    for (auto& c : cases)
    {
        // Replaces the fault of the previous case, so no reset is needed between them.
        store.setAnswerFault ("getOrvelantVendor", c.fault, c.code);
        EXPECT_EQ (session->requestOrvelantVendor (userName, password).getErrorMessage(), c.outcome) << c.code;
    }

    store.setAnswerFault ("getOrvelantVendor", Fault::notJson);
    auto notJson = session->requestOrvelantVendor (userName, password);
    EXPECT_TRUE (notJson.failed());
    // Here the outcome is the parser's message, whose wording isn't fixed, so the test only rules
    // out a status code.
    EXPECT_FALSE (notJson.getErrorMessage().startsWith ("STATUS"));

    // the payload is the fourth member whatever its name
    store.setAnswerFault ("getOrvelantVendor", Fault::renamedPayload);
    EXPECT_TRUE (session->requestOrvelantVendor (userName, password).wasOk());
    EXPECT_EQ (session->getVendorLabel(), vendorLabel);
}

TEST_F (SessionRequests, DeeplyNestedAnswersAreRefusedUnparsed)
{
    // 100,000 nested '[': parsed as they stand they overflow the stack of the thread reading them.
    logIn();

    for (auto* path : { "getOrvelantVendor", "getOrvelantVersion", "getOrvelantRetrieveServerAddress" })
        store.setAnswerFault (path, Fault::deeplyNested);

    // The three requests run while the array is being filled, so each has already returned before
    // the first result is checked.
    const juce::Result results[] = { session->requestOrvelantVendor (userName, password),
                                     session->checkForProgramUpdate (2),
                                     session->requestServerAddress() };

    for (auto& result : results)
        EXPECT_EQ (result.getErrorMessage(), "JSON nested deeper than 128 levels");
}

//==============================================================================
TEST_F (SessionRequests, ServerAddressIsAskedWithAPlainGet)
{
    ASSERT_TRUE (session->requestServerAddress().wasOk());
    EXPECT_EQ (session->getRetrievedServerAddress(), store.getBaseAddress());
    // Nothing follows the path, so neither a token nor a body is sent. The test doesn't log in for
    // the same reason.
    EXPECT_EQ (requestLines(), juce::StringArray ("GET /orvelant/getOrvelantRetrieveServerAddress"));
    EXPECT_FALSE (logText().contains ("Request POST data"));

    // A second request replaces the address kept from the first one. It is only stored here: the
    // session isn't moved to it.
    store.setRetrievedServerAddress ("https://elsewhere.example");
    ASSERT_TRUE (session->requestServerAddress().wasOk());
    EXPECT_EQ (session->getRetrievedServerAddress(), "https://elsewhere.example");

    store.setAnswerFault ("getOrvelantRetrieveServerAddress", Fault::threeMembers);
    EXPECT_EQ (session->requestServerAddress().getErrorMessage(),
               "Internal - loadServerAddress() failed - retObject is missing");
}

//==============================================================================
TEST_F (SessionRequests, AlternateProvidersLeaveOutTheOneThatFailed)
{
    // The capitals in this address must survive: the request body is compared with exactly this
    // spelling.
    auto failed = store.getBaseAddress() + "/PROVIDERS/Primary/pack1.zip";
    ASSERT_TRUE (session->requestAlternateProviders (failed).wasOk());

    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveProviderAddress"),
               juce::StringArray ("{\"providerAddress\":\"" + failed + "\"}"));
    EXPECT_TRUE (logText().contains ("Parsed response data\n"));

    // A copy, so its first entry can still be passed below while the session empties its own list.
    auto providers = session->getAlternateProviders();
    ASSERT_EQ (providers.size(), 2) << providers.joinIntoString (", ");
    EXPECT_TRUE (providers[0].contains ("/mirror1/"));
    EXPECT_TRUE (providers[1].contains ("/mirror2/"));

    // a failure leaves no list: the last one belonged to another archive
    store.setAnswerFault ("getOrvelantRetrieveProviderAddress", Fault::failureEnvelope, "STATUS500");
    EXPECT_EQ (session->requestAlternateProviders (providers[0]).getErrorMessage(), "STATUS500");
    EXPECT_TRUE (session->getAlternateProviders().isEmpty());

    store.setAnswerFault ("getOrvelantRetrieveProviderAddress", Fault::threeMembers);
    EXPECT_EQ (session->requestAlternateProviders (providers[0]).getErrorMessage(),
               "Internal - loadAlternateProviders() failed - retObject is missing");
}

//==============================================================================
TEST_F (SessionRequests, RedirectIsTakenOnlyFromTheDefaultOrTheFirstRetiredAddress)
{
    const juce::String redirected ("http://127.0.0.1:9/redirected");
    const juce::String storeAddress = store.getBaseAddress();

    struct Case
    {
        const char* what;
        juce::String defaultAddress, firstRetired, answered;
        bool asked, taken;
    };

    // The request is sent only if the current address is the default or the first retired one, and
    // its answer counts only if it is neither of them. In the fourth case the store is asked and
    // names itself, so nothing changes.
    const Case cases[] = {
        { "default address",          storeAddress,        "http://retired.example", redirected,             true,  true },
        { "first retired address",    "http://default.example", storeAddress,        redirected,             true,  true },
        { "any other address",        "http://default.example", "http://retired.example", redirected,        false, false },
        { "answer is the default",    storeAddress,        "http://retired.example", storeAddress,           true,  false },
        { "answer is first retired",  storeAddress,        "http://retired.example", "http://retired.example", true, false },
    };

    for (auto& c : cases)
    {
        store.clearRequestLog();
        store.setRetrievedServerAddress (c.answered);
        // A redirect taken in the case before has moved the session to the redirected address.
        // Without setting it back, the next request would go there instead of to the store.
        settings.url = storeAddress;
        settings.defaultServerAddress = c.defaultAddress;
        session->setServerAddress (storeAddress);

        ServerList servers;
        ServerChoice choice (settings, servers, c.firstRetired);

        EXPECT_EQ (choice.checkServerRedirect (*session), c.taken) << c.what;
        EXPECT_EQ (store.getRequestLog().size(), c.asked ? 1 : 0) << c.what;
        // The effective address follows the redirect and the session must agree with it, while the
        // configured address stays what the user has set.
        EXPECT_EQ (choice.getEffectiveAddress(), c.taken ? redirected : storeAddress) << c.what;
        EXPECT_EQ (session->getServerAddress(), choice.getEffectiveAddress()) << c.what;
        EXPECT_EQ (choice.getConfiguredAddress(), storeAddress) << c.what;
    }

    // a failed request changes nothing either
    store.setAnswerFault ("getOrvelantRetrieveServerAddress", Fault::failureEnvelope, "STATUS500");
    // Makes the store the default again, so that the request is really sent and fails. With
    // another default it would be skipped and the test would prove nothing.
    settings.defaultServerAddress = storeAddress;
    ServerList servers;
    ServerChoice choice (settings, servers, "http://retired.example");
    EXPECT_FALSE (choice.checkServerRedirect (*session));
    EXPECT_EQ (choice.getEffectiveAddress(), storeAddress);
}

TEST_F (SessionRequests, RedirectIsNeverWrittenToTheSettingsFile)
{
    store.setRetrievedServerAddress ("http://127.0.0.1:9/redirected");

    ServerList servers;
    ServerChoice choice (settings, servers, "http://retired.example");
    // The redirect has to be taken before saving, otherwise the saved address would be right for
    // the wrong reason.
    ASSERT_TRUE (choice.checkServerRedirect (*session));

    auto file = TestEnvironment::makeTempFolder ("settings").getChildFile ("orvelant.settings");
    ASSERT_TRUE (SettingsFile::save (settings, file));

    SettingsBlock reread;
    ASSERT_TRUE (SettingsFile::load (reread, file));
    // Read back from the file rather than from settings, so this covers what the next start would
    // find.
    EXPECT_EQ (reread.url, store.getBaseAddress());
}

TEST_F (SessionRequests, ChoosingAServerSetsBothAddressesAndTicksTheConfiguredOne)
{
    ServerList servers;
    servers.loadFromText ("<ORVELANT><SERVERS><SERVER NAME=\"Local\" URL=\"" + store.getBaseAddress() + "\"/>"
                          "<SERVER NAME=\"Beta\" URL=\"https://beta.example\"/></SERVERS></ORVELANT>");

    ServerChoice choice (settings, servers, "http://retired.example");
    store.setRetrievedServerAddress ("http://127.0.0.1:9/redirected");
    // Separates the effective address from the configured one before the menu is built.
    ASSERT_TRUE (choice.checkServerRedirect (*session));

    // the redirected address isn't in the list: the configured one stays ticked
    auto items = choice.getMenuItems();
    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0].itemId, 1);
    EXPECT_EQ (items[0].text, "Local");
    EXPECT_TRUE (items[0].ticked);
    EXPECT_FALSE (items[1].ticked);

    // Item ids start at 1, and a JUCE menu closed without a choice returns 0. That must change
    // nothing, and the redirect above must not count as a changed server either.
    EXPECT_FALSE (choice.chooseServer (0, *session));
    EXPECT_FALSE (choice.isServerChanged());

    // Id 2 is the entry at index 1, Beta. Choosing it ends the redirect: configured, effective and
    // session address are the same again.
    ASSERT_TRUE (choice.chooseServer (2, *session));
    EXPECT_TRUE (choice.isServerChanged());
    EXPECT_EQ (settings.url, "https://beta.example");
    EXPECT_EQ (choice.getEffectiveAddress(), "https://beta.example");
    EXPECT_EQ (session->getServerAddress(), "https://beta.example");
    EXPECT_TRUE (choice.getMenuItems()[1].ticked);
}

TEST_F (SessionRequests, AnswersAreNotWrittenOutForALogThatWritesNothing)
{
    // A log switched off still gets the short lines (it drops them itself), but the long
    // request and answer texts are not even built for it.
    logIn();
    // Declared before the session because the callback keeps its address. The name hides the
    // lines() helper in this test.
    juce::StringArray lines;
    // The last function tells the session that nothing will be written, yet the first one still
    // collects each line it is given.
    Session quiet (&settings, LogCallback ([] (void* target, const juce::String& m) { static_cast<juce::StringArray*> (target)->add (m); },
                                           &lines, [] (void*) { return false; }));
    // The new session shares settings and therefore the token from the login, but it needs its own
    // server address.
    quiet.setServerAddress (store.getBaseAddress());

    ASSERT_TRUE (quiet.requestOrvelantVendor (userName, password).wasOk());
    EXPECT_EQ (quiet.getVendorLabel(), vendorLabel);

    auto text = lines.joinIntoString ("\n");
    // This line shows that the callback is connected, so the missing texts below were held back
    // and not simply lost.
    EXPECT_TRUE (text.contains ("Session::requestOrvelantVendor()"));
    EXPECT_FALSE (text.contains ("Request POST data")) << text;
    EXPECT_FALSE (text.contains ("Response: ")) << text;
}
