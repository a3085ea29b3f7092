/*
 * Checks the text handling around server answers: escaping and masking JSON, turning status codes
 * into messages, and taking an answer's envelope apart. The envelope tests put a text into a
 * ServerExchange and read the envelope first, because the payload getters work on the exchange
 * that this step has filled. A failed read carries either the server's status code or a parser
 * message, and getStatusDescription() has to cope with both.
 */
#include <gtest/gtest.h>

#include "server/JsonText.h"
#include "server/ServerEnvelope.h"
#include "server/StatusTable.h"

//==============================================================================
TEST (JsonText, EscapesWhatAJsonStringCannotHoldAsItIs)
{
    struct Case { juce::String value, escaped; };

    const Case cases[] = {
        { "plain@example.com",        "plain@example.com" },
        { "a\"b",                     "a\\\"b" },
        { "a/b",                      "a\\/b" },
        { "a\\b",                     "a\\\\b" },
        { "\b\t\n\f\r",               "\\b\\t\\n\\f\\r" },
        { juce::String::charToString (1) + juce::String::charToString (0x1f),  "\\u0001\\u001f" },
        { juce::String::fromUTF8 ("K\xc3\xb6nig \xe2\x82\xac"),  juce::String::fromUTF8 ("K\xc3\xb6nig \xe2\x82\xac") },
        { {},                         {} }
    };

    for (auto& c : cases)
        EXPECT_EQ (JsonText::escape (c.value), c.escaped) << c.value;
}

TEST (JsonText, EscapedValueReadsBackThroughTheJsonParser)
{
    // Holds each kind of escape and ends in a quote after what looks like a password member. If
    // one quote stayed unescaped, the string would end early and the parse or the comparison would
    // fail.
    juce::String nasty ("q\"uo/te\\back\tslash\x01 \"password\":\"");
    juce::var parsed;

    ASSERT_TRUE (juce::JSON::parse ("{\"v\":\"" + JsonText::escape (nasty) + "\"}", parsed).wasOk());
    EXPECT_EQ (parsed["v"].toString(), nasty);
}

TEST (JsonText, MasksSecretValuesCharacterForCharacter)
{
    struct Case { juce::String text, masked; };

    // One asterisk stands for each character between the quotes as written in the text, escapes
    // included: a\/b\"c counts 7, not 5. Only string values of members named exactly password,
    // hash or token are masked, so tokenCount and a null token stay as they are.
    const Case cases[] = {
        // login bodies: the password, or the hash in refresh mode
        { R"({"username":"u@x.com","password":"s3cret"})",  R"({"username":"u@x.com","password":"******"})" },
        { R"({"username":"u","password":"a\/b\"c"})",        R"({"username":"u","password":"*******"})" },
        { R"({"username":"u","hash":"h-123"})",              R"({"username":"u","hash":"*****"})" },
        // token bodies
        { R"({"token":"tok-9","query":"x"})",                R"({"token":"*****","query":"x"})" },
        // the key text inside an escaped password: only the real member's value is touched
        { R"({"username":"u","password":"x\"password\":\"y"})", R"({"username":"u","password":"*****************"})" },
        // a user name holding the key text stays readable
        { R"({"username":"\"password\":\"","password":"pw"})",  R"({"username":"\"password\":\"","password":"**"})" },
        // multi-line answers with blanks around the colon
        { "{\n  \"retObject\": {\n    \"token\": \"abc\",\n    \"hash\" : \"de\"\n  }\n}",
          "{\n  \"retObject\": {\n    \"token\": \"***\",\n    \"hash\" : \"**\"\n  }\n}" },
        // members merely containing the words, values that aren't strings, empty values
        { R"({"tokenCount":"7","history":"h","token":null,"password":""})",
          R"({"tokenCount":"7","history":"h","token":null,"password":""})" },
        // not JSON at all
        { "<html>password</html>", "<html>password</html>" },
        { {}, {} }
    };

    for (auto& c : cases)
        EXPECT_EQ (JsonText::maskSecrets (c.text), c.masked) << c.text;
}

TEST (JsonText, MaskCountsTheEscapedPasswordLength)
{
    // Six characters that escape to ten: the quote, slash, backslash and newline take two each.
    // The mask must therefore be ten long, since it is made from the body and not from the
    // password.
    juce::String password ("p\"w/\\\n");
    auto escaped = JsonText::escape (password);
    auto body = "{\"username\":\"u\",\"password\":\"" + escaped + "\"}";

    EXPECT_EQ (JsonText::maskSecrets (body),
               "{\"username\":\"u\",\"password\":\"" + juce::String::repeatedString ("*", escaped.length()) + "\"}");
}

//==============================================================================
TEST (StatusTable, DescribesEveryCode)
{
    struct Case { const char* code; juce::String description; };

    const Case cases[] = {
        { "STATUS200",  "Unknown error - please retry" },
        { "STATUS600",  "Bad password - if problem persists, try resetting your password" },
        { "STATUS602",  "Product not allowed" },
        { "STATUS603",  "Bad username" },
        { "ASTATUS102", "Download error" },
        { "ASTATUS100", "Installation stopped" },
        { "ASTATUS104", "DACL error" },
        { "ASTATUS105", "Login error" },
        { "STATUS604",  "Bad token" },
        { "ASTATUS106", "Can't write to stage area" },
        { "ASTATUS107", "Script failed" },
        { "ASTATUS108", "Helper Tool" }
    };

    // The loop covers the codes with a one-line description. The longer texts below are checked by
    // their start, end and some inner lines.
    for (auto& c : cases)
        EXPECT_EQ (getStatusDescription (c.code), c.description) << c.code;

    auto generic = getStatusDescription ("STATUS500");
    EXPECT_TRUE (generic.startsWith ("Generic error\n\nSomething seems to have gone wrong. The \"generic error\" \nis not"));
    EXPECT_TRUE (generic.endsWith ("help-desk portal with the link:\n\n" + juce::String (StatusTable::helpDeskAddress)));

    auto cannotConnect = getStatusDescription ("STATUS700");
    EXPECT_TRUE (cannotConnect.startsWith ("Can't connect to the server\n\n"));
    EXPECT_TRUE (cannotConnect.contains ("error\nmeans that your Orvelant version is obsolete or that your internet\n"
                                         "connection is not working.\n\n"));
    EXPECT_TRUE (cannotConnect.contains ("- restarting your router and your computer might help\n\n"));
    // This wording must stay out of the connection message.
    EXPECT_FALSE (cannotConnect.contains ("related to you are"));
    EXPECT_TRUE (cannotConnect.endsWith ("with the link:\n\n" + juce::String (StatusTable::helpDeskAddress)));

    auto verify = getStatusDescription ("STATUS609");
    EXPECT_TRUE (verify.startsWith ("You need to verify your email address to activate your account.\n\n"));
    EXPECT_TRUE (verify.endsWith ("re-send the verification code.\n\n" + juce::String (StatusTable::webSiteAddress)));
}

TEST (StatusTable, MatchesPrefixesPassesMessagesAndNamesTheUnknown)
{
    // A known code is recognised by the start of the text, so whatever follows it is ignored.
    EXPECT_EQ (getStatusDescription ("STATUS600 and more"), getStatusDescription ("STATUS600"));
    // Matches as ASTATUS105 with a further digit behind it. A code that begins with another code
    // would be caught by the shorter one in the same way.
    EXPECT_EQ (getStatusDescription ("ASTATUS1055"), "Login error");
    // ASTATUS101 has no description of its own: the code and the blank are cut off and the rest is
    // the message.
    EXPECT_EQ (getStatusDescription ("ASTATUS101 Installation canceled"), "Installation canceled");
    EXPECT_EQ (getStatusDescription ("ASTATUS101 Patch failed: file busy"), "Patch failed: file busy");
    EXPECT_EQ (getStatusDescription ("Data error - retObject is missing"), "Data error - retObject is missing");
    // A code that isn't in the table comes back unchanged, and so does one in lower case, because
    // the match is case-sensitive. Only an empty text gets the fixed sentence.
    EXPECT_EQ (getStatusDescription ("STATUS999"), "STATUS999");
    EXPECT_EQ (getStatusDescription ("status600"), "status600");
    EXPECT_EQ (getStatusDescription ({}), "Error description not available (unknown error)");
}

//==============================================================================
namespace
{
    // Fills in just the response, the one part of an exchange that the envelope tests set
    // themselves.
    ServerExchange exchangeOf (const juce::String& text)
    {
        ServerExchange exchange;
        exchange.response = text;
        return exchange;
    }
}

TEST (ServerEnvelope, ReadsTheEnvelopeAndBothPayloadForms)
{
    // The number 1 is read as true, and the numeric time is kept as the text 0.25.
    auto exchange = exchangeOf (R"({"retSuccess":1,"retStatusCode":"STATUS200","executionTime":0.25,"retObject":{}})");

    ASSERT_TRUE (ServerEnvelope::read (exchange).wasOk());
    EXPECT_TRUE (exchange.retSuccess);
    EXPECT_EQ (exchange.retStatusCode, "STATUS200");
    EXPECT_EQ (exchange.executionTime, "0.25");

    juce::var payload;
    // An empty object still counts as a payload. Both getters find the same one here, as retObject
    // is also the fourth member.
    EXPECT_TRUE (ServerEnvelope::getNamedPayload (exchange, payload).wasOk());
    EXPECT_TRUE (payload.isObject());
    EXPECT_TRUE (ServerEnvelope::getFourthPayload (exchange, "loadVendor", payload).wasOk());
    EXPECT_TRUE (payload.isObject());
}

TEST (ServerEnvelope, FourthMemberIsThePayloadWhateverItsName)
{
    // The first two members are swapped and data comes third. read() finds its members by name, so
    // it still succeeds, but the fourth member is now executionTime and its "1" becomes the
    // payload.
    auto exchange = exchangeOf (R"({"retStatusCode":"STATUS200","retSuccess":1,"data":{"url":"x"},"executionTime":"1"})");
    ASSERT_TRUE (ServerEnvelope::read (exchange).wasOk());

    juce::var payload;
    ASSERT_TRUE (ServerEnvelope::getFourthPayload (exchange, "loadServerAddress", payload).wasOk());
    EXPECT_EQ (payload.toString(), "1");

    auto renamed = exchangeOf (R"({"retSuccess":1,"retStatusCode":"STATUS200","executionTime":"1","payload":{"url":"x"}})");
    ASSERT_TRUE (ServerEnvelope::read (renamed).wasOk());
    // The same answer fails by name and succeeds by position, so the two getters can't be
    // exchanged for one another.
    EXPECT_EQ (ServerEnvelope::getNamedPayload (renamed, payload).getErrorMessage(), "Data error - retObject is missing");
    ASSERT_TRUE (ServerEnvelope::getFourthPayload (renamed, "loadServerAddress", payload).wasOk());
    EXPECT_EQ (payload["url"].toString(), "x");
}

TEST (ServerEnvelope, ReportsEachFailureWithItsText)
{
    // With retSuccess 0 the status code itself becomes the error message, even though a payload is
    // present.
    auto failed = exchangeOf (R"({"retSuccess":0,"retStatusCode":"STATUS603","executionTime":"1","retObject":{}})");
    EXPECT_EQ (ServerEnvelope::read (failed).getErrorMessage(), "STATUS603");
    EXPECT_FALSE (failed.retSuccess);

    // read() judges only the success of the answer, so a missing payload shows up first in the
    // getters. The name passed to getFourthPayload() serves the message and selects nothing.
    auto threeMembers = exchangeOf (R"({"retSuccess":1,"retStatusCode":"STATUS200","executionTime":"1"})");
    ASSERT_TRUE (ServerEnvelope::read (threeMembers).wasOk());
    juce::var payload;
    EXPECT_EQ (ServerEnvelope::getFourthPayload (threeMembers, "loadAlternateProviders", payload).getErrorMessage(),
               "Internal - loadAlternateProviders() failed - retObject is missing");
    EXPECT_EQ (ServerEnvelope::getNamedPayload (threeMembers, payload).getErrorMessage(),
               "Data error - retObject is missing");

    // An array under the right name is reported like a missing payload, because callers expect an
    // object.
    auto notObject = exchangeOf (R"({"retSuccess":1,"retStatusCode":"STATUS200","executionTime":"1","retObject":[1]})");
    ASSERT_TRUE (ServerEnvelope::read (notObject).wasOk());
    EXPECT_EQ (ServerEnvelope::getNamedPayload (notObject, payload).getErrorMessage(), "Data error - retObject is missing");

    auto notJson = exchangeOf ("<html>502 Bad Gateway</html>");
    auto outcome = ServerEnvelope::read (notJson);
    EXPECT_TRUE (outcome.failed());
    EXPECT_FALSE (outcome.getErrorMessage().startsWith ("STATUS"));
    // The parser's message matches no code, so it passes through the table unchanged and can be
    // shown as it is.
    EXPECT_EQ (getStatusDescription (outcome.getErrorMessage()), outcome.getErrorMessage());
}

TEST (ServerEnvelope, ReadsTheFirstThreeMembersByPosition)
{
    // None of the names match the usual ones: success, code and time are taken from places one to
    // three. The fourth member isn't needed, as the failing answer below has only three.
    auto exchange = exchangeOf (R"({"ok":1,"code":"STATUS200","time":"0.1","items":[]})");
    ASSERT_TRUE (ServerEnvelope::readByPosition (exchange).wasOk());
    EXPECT_EQ (exchange.retStatusCode, "STATUS200");
    EXPECT_EQ (exchange.executionTime, "0.1");

    auto failed = exchangeOf (R"({"ok":0,"code":"STATUS604","time":"0.1"})");
    EXPECT_EQ (ServerEnvelope::readByPosition (failed).getErrorMessage(), "STATUS604");
}
