/*
 * Drives a StoreServer over real HTTP on the local machine and checks its JSON answers, archive
 * downloads, injected faults and request log. The fixture's tests share one server, started once
 * on a port the system picks, and a reset before each test takes back faults, token lifetime and
 * log. Store requests go through call(), which adds the "/orvelant" prefix and hands over to
 * fetch(); control and provider addresses go to fetch() directly. Most scenarios log in first and
 * splice the token into hand-written JSON bodies. Two tests at the end stand apart from the
 * fixture: one runs the catalogue generator, the other competes for a port.
 */
#include "store/StoreCatalogue.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace juce;

namespace
{
    struct Reply
    {
        // Stays 0 when no HTTP answer arrived, which makes a failed connection distinct from an
        // error status such as 404.
        int status = 0;
        String text;
        // Stays void when the body isn't a JSON object or array. Looking up a member by name in a
        // void var gives another void one, so a bad answer shows up as 0 or an empty string in the
        // expectations.
        var json;
        MemoryBlock bytes;
        // The length the server declared, to be compared with the size of bytes; negative when it
        // declared none.
        int64 announcedLength = -1;
    };

    // Sends a GET when body is empty and a POST otherwise, so an empty POST can't be made with it.
    // It blocks until the whole body has been read, and reports trouble through the Reply rather
    // than by failing the test itself.
    Reply fetch (const String& address, const String& body = {})
    {
        auto url = body.isEmpty() ? URL (address) : URL (address).withPOSTData (body);
        StringPairArray headers;
        int status = 0;
        auto options = URL::InputStreamOptions (body.isEmpty() ? URL::ParameterHandling::inAddress
                                                               : URL::ParameterHandling::inPostData)
                           .withExtraHeaders ("Content-Type: application/json\r\n")
                           .withConnectionTimeoutMs (10000)
                           .withStatusCode (&status)
                           .withResponseHeaders (&headers);
        Reply reply;

        if (auto stream = url.createInputStream (options))
        {
            reply.announcedLength = stream->getTotalLength();
            stream->readIntoMemoryBlock (reply.bytes);
            reply.text = reply.bytes.toString();
            // The parse result is ignored on purpose of the callers that fetch archives, images or
            // broken answers: for them json just stays void and text or bytes are examined
            // instead.
            JSON::parse (reply.text, reply.json);
        }

        // Copied outside the if, after createInputStream has had its chance to write it, so a
        // status is passed on even when there is no stream.
        reply.status = status;
        return reply;
    }

    // Lists the names in the order the members came in the answer, so comparing the list with a
    // literal one checks order as well as presence. Anything but an object gives an empty list.
    StringArray memberNames (const var& object)
    {
        StringArray names;

        if (auto* o = object.getDynamicObject())
            for (auto& p : o->getProperties())
                names.add (p.name.toString());

        return names;
    }

    const String demoUser = "demo@orvelant.test", demoPassword = "Velvet-Heron-42";
}

//==============================================================================
class StoreServerTest : public ::testing::Test
{
protected:
    // Port 0 leaves the choice to the system, so the suite doesn't collide with a store already
    // running; the tests ask the server for its address afterwards.
    static void SetUpTestSuite()
    {
        server = new StoreServer();
        ASSERT_TRUE (server->start (StoreServer::getDemoCatalogue(), 0));
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Needed because the server outlives each test: a fault or short token lifetime left by one
    // would change the answers in the next. Clearing the log also lets tests address its entries
    // by position, with index 0 being their own first logged request.
    void SetUp() override
    {
        server->resetFaults();
        server->setTokenLifetime (0, 3600);
        server->clearRequestLog();
    }

    // request starts with a slash and leaves out the prefix, as in "/getOrvelantVendor". The
    // address sent, and the path in the log, is then "/orvelant/getOrvelantVendor".
    static Reply call (const String& request, const String& body = {})
    {
        return fetch (server->getBaseAddress() + "/orvelant" + request, body);
    }

    // Returns the whole envelope, also for a refused login, so callers can look at the status
    // code. The values go into the JSON unescaped and must not contain quotes or backslashes.
    static var login (const String& user = demoUser, const String& password = demoPassword)
    {
        return call ("/setOrvelantLogin", "{\"username\":\"" + user + "\",\"password\":\"" + password + "\"}").json;
    }

    // Performs a new login on each call, which adds a log entry and uses up one of the failures
    // set by failNextLogins. Gives an empty string if the login is refused.
    static String token()
    {
        return login()["retObject"]["token"].toString();
    }

    static inline StoreServer* server = nullptr;
};

TEST_F (StoreServerTest, LoginAnswersEveryKindOfAccount)
{
    // The two rows for the unverified account show the order of the checks: the wrong password
    // gives STATUS600, and only the right one gets as far as STATUS609. The closed account answers
    // STATUS603 just like an unknown name, and the capitals in the second row show that the case
    // of the user name doesn't matter.
    struct Case { String user, password; int success; String code; };
    const Case cases[] =
    {
        { demoUser,                     demoPassword,      1, "STATUS200" },
        { "DEMO@orvelant.test",         demoPassword,      1, "STATUS200" },
        { demoUser,                     "wrong",           0, "STATUS600" },
        { "nobody@orvelant.test",       demoPassword,      0, "STATUS603" },
        { "unverified@orvelant.test",   "Unverified-1",    0, "STATUS609" },
        { "unverified@orvelant.test",   "wrong",           0, "STATUS600" },
        { "locked@orvelant.test",       "Locked-1",        0, "STATUS600" },
        { "closed@orvelant.test",       "Closed-1",        0, "STATUS603" },
    };

    for (auto& c : cases)
    {
        auto answer = login (c.user, c.password);
        SCOPED_TRACE (c.user + " / " + c.password);
        // A refusal carries the same four members in the same order as a success; only the token
        // inside retObject is missing.
        EXPECT_EQ (memberNames (answer), StringArray ({ "retSuccess", "retStatusCode", "executionTime", "retObject" }));
        EXPECT_EQ ((int) answer["retSuccess"], c.success);
        EXPECT_EQ (answer["retStatusCode"].toString(), c.code);
        EXPECT_EQ (answer["retObject"]["token"].toString().isNotEmpty(), c.success == 1);
    }
}

TEST_F (StoreServerTest, TokensExpireAndHashesRenewThem)
{
    // Allows two uses of a token, set before the login that issues it. The first two requests
    // below pass and the third gets STATUS604; the login itself doesn't count as a use. The 0 sets
    // no time limit, or the first request would fail already.
    server->setTokenLifetime (2, 0);
    auto first = login()["retObject"];
    auto body = "{\"token\":\"" + first["token"].toString() + "\",\"optimizePurchasedView\":true}";

    EXPECT_EQ ((int) call ("/getOrvelantPurchased", body).json["retSuccess"], 1);
    EXPECT_EQ ((int) call ("/getOrvelantPurchased", body).json["retSuccess"], 1);
    EXPECT_EQ (call ("/getOrvelantPurchased", body).json["retStatusCode"].toString(), "STATUS604");

    // Logs in with the hash from an earlier login in place of the password.
    auto refresh = [] (const String& hash)
    {
        return call ("/setOrvelantLogin", "{\"username\":\"" + demoUser + "\",\"hash\":\"" + hash + "\"}").json;
    };

    // The token has no uses left at this point, yet its hash still works: that is how a client
    // gets on without asking for the password again.
    auto renewed = refresh (first["hash"].toString());
    ASSERT_EQ ((int) renewed["retSuccess"], 1);
    EXPECT_NE (renewed["retObject"]["token"].toString(), first["token"].toString());

    // the renewal replaced the hash: the first one is stale now
    EXPECT_EQ (refresh (first["hash"].toString())["retStatusCode"].toString(), "STATUS604");
    EXPECT_EQ ((int) refresh (renewed["retObject"]["hash"].toString())["retSuccess"], 1);

    // A token the server doesn't know gets the same code as a used-up one.
    EXPECT_EQ (call ("/getOrvelantVendor", "{\"token\":\"unknown\"}").json["retStatusCode"].toString(), "STATUS604");
}

TEST_F (StoreServerTest, PurchasedListHoldsTheUsersProducts)
{
    auto t = token();
    // The same token asks for both views, so the lists differ only by the flag: true leaves out
    // products that are merely dependencies, false includes them.
    auto optimized = call ("/getOrvelantPurchased", "{\"token\":\"" + t + "\",\"optimizePurchasedView\":true}").json;
    auto everything = call ("/getOrvelantPurchased", "{\"token\":\"" + t + "\",\"optimizePurchasedView\":false}").json;

    // Needs a successful answer, as it dereferences the item array directly. Each element wraps an
    // inner "item" object beside "release" and "purchased", hence the second lookup.
    auto ids = [] (const var& answer)
    {
        StringArray list;
        for (auto& e : *answer["retObject"]["item"].getArray())
            list.add (e["item"]["itemId"].toString());
        return list;
    };

    EXPECT_TRUE (ids (optimized).contains ("VELTA-RAVEN"));
    EXPECT_FALSE (ids (optimized).contains ("VELTA-NOVA"));      // not owned
    EXPECT_FALSE (ids (optimized).contains ("ENGINE"));          // only a dependency
    EXPECT_TRUE (ids (everything).contains ("ENGINE"));

    auto first = optimized["retObject"]["item"][0];
    EXPECT_EQ (memberNames (first["item"]), StringArray ({ "itemId", "itemShortDesc", "itemLongDesc", "itemTypeFlag", "targetMaskNum" }));
    EXPECT_EQ (memberNames (first["release"]), StringArray ({ "releaseId", "releaseLongDesc", "releaseMasterId", "releaseDate" }));
    EXPECT_EQ ((int) first["purchased"], 1);

    // Takes effect on a token already issued. The earlier answer serves as the baseline, so with n
    // products in it the new list must have exactly n + 3000.
    server->setExtraPurchasedItems (3000);
    EXPECT_EQ (ids (call ("/getOrvelantPurchased", "{\"token\":\"" + t + "\",\"optimizePurchasedView\":true}").json).size(),
               ids (optimized).size() + 3000);
}

TEST_F (StoreServerTest, ExtraPurchasedProductsAreKnownToTheUpdatesCheck)
{
    auto t = token();
    // Five extra products exist from here on, numbered 00001 to 00005; 00003 is inside that range
    // and 00006 just past it.
    server->setExtraPurchasedItems (5);

    // the installed descriptors of extra products map to them, owned; one beyond the count doesn't
    auto map = call ("/getOrvelantMap", "{\"token\":\"" + t + "\",\"items\":[{\"masterId\":\"c:\\\\Bench\\\\BENCH_00003.S2S\"},"
                                        "{\"masterId\":\"c:\\\\Bench\\\\BENCH_00006.S2S\"},{\"masterId\":\"c:\\\\Bench\\\\BENCH_0003.S2S\"}]}").json;
    auto* products = map["retObject"]["product"].getArray();
    ASSERT_NE (products, nullptr) << JSON::toString (map);
    // Of the three descriptors only the first may match: the second lies beyond the count, and the
    // third has four digits where the names have five. Four backslashes in the source become two
    // in the JSON, and one in the path the server sees.
    ASSERT_EQ (products->size(), 1);
    // The product id is written with a hyphen, while the descriptor and releaseMasterId use an
    // underscore.
    EXPECT_EQ ((*products)[0]["itemId"].toString(), "BENCH-00003");
    EXPECT_EQ ((int) (*products)[0]["purchased"], 1);
    EXPECT_EQ ((*products)[0]["entries"][0]["itemShortDesc"].toString(), "Bench Plug-in 00003");
    EXPECT_EQ ((*products)[0]["entries"][0]["releaseMasterId"].toString(), "BENCH_00003");

    // their history files get the releases of the product they copy
    auto updates = [&] (const String& itemId)
    {
        return call ("/getOrvelantUpdates", "{\"token\":\"" + t + "\",\"history\":{\"itemId\":\"" + itemId + "\"}}").json;
    };

    // Loads the catalogue a second time, apart from the server, just to learn the id of its first
    // item, the one the extra products copy.
    StoreCatalogue catalogue;
    ASSERT_TRUE (catalogue.load (StoreServer::getDemoCatalogue()).wasOk());
    auto model = updates (catalogue.getItems().getFirst()["itemId"].toString());
    auto extra = updates ("BENCH-00005");
    EXPECT_EQ ((int) extra["retSuccess"], 1);
    // Keeps the comparison below from passing on two equally empty answers.
    EXPECT_GT (extra["retObject"]["histoRelease"].size(), 0);
    EXPECT_EQ (JSON::toString (extra["retObject"]), JSON::toString (model["retObject"]));
    EXPECT_EQ (updates ("BENCH-00006")["retStatusCode"].toString(), "STATUS602");
}

TEST_F (StoreServerTest, FaultsChangeTheAnswerOfTheChosenRequest)
{
    // One token serves the vendor requests below. Each setAnswerFault for the same path replaces
    // the one before, so no reset is needed between them.
    auto t = token();
    auto body = "{\"token\":\"" + t + "\"}";

    server->setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::failureEnvelope, "STATUS500");
    auto failed = call ("/getOrvelantVendor", body).json;
    EXPECT_EQ ((int) failed["retSuccess"], 0);
    EXPECT_EQ (failed["retStatusCode"].toString(), "STATUS500");

    server->setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::renamedPayload);
    // The payload keeps its fourth place and only its name changes, from retObject to retData.
    EXPECT_EQ (memberNames (call ("/getOrvelantVendor", body).json)[3], "retData");

    server->setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::threeMembers);
    EXPECT_EQ (memberNames (call ("/getOrvelantVendor", body).json).size(), 3);

    server->setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::notJson);
    auto notJson = call ("/getOrvelantVendor", body);
    EXPECT_TRUE (notJson.text.isNotEmpty());
    // Text that doesn't parse leaves json void, which isn't an object.
    EXPECT_FALSE (notJson.json.isObject());

    server->setAnswerFault ("/getOrvelantVendor", StoreServer::AnswerFault::emptyBody);
    EXPECT_TRUE (call ("/getOrvelantVendor", body).text.isEmpty());

    // other requests are untouched
    EXPECT_EQ ((int) call ("/getOrvelantRetrieveChart", body).json["retSuccess"], 1);

    // Counts down per login: two fail, the third works without a reset.
    server->failNextLogins (2);
    EXPECT_EQ (login()["retStatusCode"].toString(), "STATUS500");
    EXPECT_EQ (login()["retStatusCode"].toString(), "STATUS500");
    EXPECT_EQ ((int) login()["retSuccess"], 1);

    // The empty-body fault is still set on the vendor request and would hide the STATUS604
    // expected below.
    server->resetFaults();
    auto fresh = token();
    // Applies to the next token presented, not the next one issued: fresh was handed out before
    // this call and is refused all the same.
    server->expireNextToken();
    EXPECT_EQ (call ("/getOrvelantVendor", "{\"token\":\"" + fresh + "\"}").json["retStatusCode"].toString(), "STATUS604");

    // a body that isn't JSON is a failure envelope, never a crash
    auto garbage = call ("/getOrvelantPurchased", "{\"token\":");
    EXPECT_EQ ((int) garbage.json["retSuccess"], 0);
    EXPECT_EQ (garbage.json["retStatusCode"].toString(), "STATUS500");

    // The malformed request was the last one sent, so it must be the last entry, with its full
    // path and its body unaltered although it couldn't be parsed.
    auto log = server->getRequestLog();
    ASSERT_GE (log.size(), 2);
    EXPECT_EQ (log.getLast().path, "/orvelant/getOrvelantPurchased");
    EXPECT_EQ (log.getLast().body, "{\"token\":");
    EXPECT_EQ (log.getLast().method, "POST");
}

// Covers the HTTP way to set faults, for clients outside this process. An unknown action or fault
// name is answered with status 400.
TEST_F (StoreServerTest, ControlRequestSwitchesFaultsAndHidesPasswordsFromItsLog)
{
    auto control = [] (const String& body) { return fetch (server->getBaseAddress() + "/control", body); };

    EXPECT_EQ (control ("{\"action\":\"failNextLogins\",\"count\":1}").status, 200);
    EXPECT_EQ (login()["retStatusCode"].toString(), "STATUS500");
    EXPECT_EQ ((int) login()["retSuccess"], 1);

    EXPECT_EQ (control ("{\"action\":\"answerFault\",\"path\":\"/getOrvelantVendor\",\"fault\":\"nonsense\"}").status, 400);
    EXPECT_EQ (control ("{\"action\":\"noSuchAction\"}").status, 400);

    auto log = control ("{\"action\":\"requestLog\"}").json["requests"];
    ASSERT_TRUE (log.isArray());
    // The first entry is the login, although a control request was sent before it: control
    // requests don't come ahead of it in the log. Only the password's value is masked, the rest of
    // the body stays.
    EXPECT_EQ (log[0]["body"].toString(), "{\"username\":\"demo@orvelant.test\",\"password\":\"***************\"}");

    // the in-process log keeps the body exactly as sent
    EXPECT_EQ (server->getRequestLog()[0].body, "{\"username\":\"demo@orvelant.test\",\"password\":\"Velvet-Heron-42\"}");
}

TEST_F (StoreServerTest, InstallHeadersFollowTheMaskAndTheInstalledRelease)
{
    auto t = token();
    // Asks for a first installation: no history, no particular release. The grant mask sent is "0"
    // throughout and some requests still succeed, so the server decides by what the account owns
    // and not by this member. The mask goes out as decimal text, 0x8406 as "33798".
    auto retrieveNew = [&] (const String& itemId, int mask)
    {
        return call ("/getOrvelantRetrieveNew", "{\"token\":\"" + t + "\",\"history\":null,\"releaseId\":null,\"itemId\":\""
                                                + itemId + "\",\"grantMaskNum\":\"0\",\"targetMaskNum\":\"" + String (mask) + "\"}").json;
    };

    // Collects the component paths of one list of the header. The tests then compare whole
    // strings, so "Raven.vst3*" in an update list and "Raven.vst3" in a delete list are different
    // entries.
    auto paths = [] (const var& list)
    {
        StringArray p;
        for (auto& i : *list.getArray())
            p.add (i["componentPathId"].toString());
        return p;
    };

    auto vst3 = retrieveNew ("VELTA-RAVEN", 0x8406);
    auto header = vst3["retObject"];
    ASSERT_EQ ((int) vst3["retSuccess"], 1);
    EXPECT_EQ (memberNames (header), StringArray ({ "history", "explicit", "delete", "update", "dependency" }));
    EXPECT_TRUE (paths (header["update"]).contains ("Raven.vst3*"));
    EXPECT_FALSE (paths (header["update"]).contains ("Raven.dll*"));
    EXPECT_EQ ((int) header["history"]["targetMaskNum"], 0x8406);
    EXPECT_EQ (header["dependency"][0]["itemId"].toString(), "ENGINE");

    // 0x20406 differs from 0x8406 only in having bit 0x20000 instead of 0x8000, which is enough to
    // bring other files of the same product.
    EXPECT_TRUE (paths (retrieveNew ("VELTA-RAVEN", 0x20406)["retObject"]["update"]).contains ("Raven/Raven Factory.tfx"));
    EXPECT_EQ (retrieveNew ("VELTA-HERON", 0x20406)["retStatusCode"].toString(), "STATUS602");   // grant lacks AAX
    EXPECT_EQ (retrieveNew ("VELTA-NOVA", 0x8406)["retStatusCode"].toString(), "STATUS602");     // not owned
    EXPECT_EQ (retrieveNew ("NO-SUCH-PRODUCT", 0x8406)["retStatusCode"].toString(), "STATUS602");

    // the history comes back as the client stored it: one line, with the members it doesn't read
    auto olderHistory = JSON::toString (call ("/getOrvelantRetrieveNew", "{\"token\":\"" + t + "\",\"history\":null,"
                                              "\"releaseId\":\"1.9\",\"itemId\":\"VELTA-RAVEN\",\"grantMaskNum\":\"0\","
                                              "\"targetMaskNum\":\"33798\"}").json["retObject"]["history"], true);
    // Makes sure the stored history still has a member the client itself has no use for, since the
    // requests below send it back whole.
    ASSERT_TRUE (olderHistory.contains ("licenseId"));

    // The history is spliced in as a JSON object, without quotes. It says 1.9 with its mask, so
    // product and mask can be null here; only the target release is given.
    auto update = call ("/getOrvelantRetrieveUpdate", "{\"token\":\"" + t + "\",\"history\":" + olderHistory
                                                      + ",\"releaseId\":\"1.10\",\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}").json;
    ASSERT_EQ ((int) update["retSuccess"], 1);
    // Compares the entire list: going from 1.9 to 1.10 removes this one file and nothing else.
    EXPECT_EQ (paths (update["retObject"]["delete"]), StringArray ("Docs/Raven 1.9 Release Notes.txt"));
    // The returned history already names the new release, ready to replace the stored one.
    EXPECT_EQ (update["retObject"]["history"]["detail"]["items"][0]["releaseId"].toString(), "1.10");

    // Works from the history alone, with even the release null: everything to remove is listed
    // under delete, and nothing is left to install.
    auto uninstall = call ("/getOrvelantRetrieveUninstaller", "{\"token\":\"" + t + "\",\"history\":" + olderHistory
                                                              + ",\"releaseId\":null,\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}").json;
    auto removed = paths (uninstall["retObject"]["delete"]);
    EXPECT_TRUE (removed.contains ("Raven.vst3"));
    EXPECT_TRUE (removed.contains ("VELTA_RAVEN.S2S"));
    EXPECT_TRUE (uninstall["retObject"]["update"].getArray()->isEmpty());

    // Adds bit 0x2000 to the usual mask, giving 0xA406 or 41990, a variant this engine release
    // isn't offered in.
    auto engine = call ("/getOrvelantRetrieveHisto", "{\"token\":\"" + t + "\",\"history\":null,\"releaseId\":\"2.2.7\","
                                                     "\"itemId\":\"ENGINE\",\"grantMaskNum\":null,\"targetMaskNum\":\""
                                                     + String (0x8406 | 0x2000) + "\"}").json;
    EXPECT_EQ (engine["retStatusCode"].toString(), "STATUS602");    // no experimental engine
}

TEST_F (StoreServerTest, ProvidersServeArchivesAndTheirFaults)
{
    auto address = server->getBaseAddress() + "/providers/primary/VELTA-RAVEN-1.10.zip";
    auto good = fetch (address);
    ASSERT_EQ (good.status, 200);
    // An intact download is as long as announced; the faults below break this or the archive
    // itself, one at a time.
    EXPECT_EQ (good.announcedLength, (int64) good.bytes.getSize());

    auto folder = TestEnvironment::makeTempFolder ("zip");
    auto zipFile = folder.getChildFile ("a.zip");
    zipFile.replaceWithData (good.bytes.getData(), good.bytes.getSize());
    EXPECT_NE (ZipFile (zipFile).getEntry ("VELTA_RAVEN.S2S"), nullptr);

    // Takes the address of one provider and answers with alternatives for the same file, without
    // needing a token. The second in the list is the first mirror.
    auto alternates = call ("/getOrvelantRetrieveProviderAddress", "{\"providerAddress\":\"" + address + "\"}").json;
    ASSERT_EQ ((int) alternates["retSuccess"], 1);
    EXPECT_EQ (alternates["retObject"]["update"][1]["providerAddress"].toString(),
               server->getBaseAddress() + "/providers/mirror1/VELTA-RAVEN-1.10.zip");

    // Faults are set by provider name, so the mirror goes on serving the same archive.
    server->setProviderFault ("primary", StoreServer::ProviderFault::fail);
    EXPECT_EQ (fetch (address).status, 404);
    EXPECT_EQ (fetch (server->getBaseAddress() + "/providers/mirror1/VELTA-RAVEN-1.10.zip").status, 200);

    server->setProviderFault ("primary", StoreServer::ProviderFault::noContentLength);
    EXPECT_LT (fetch (address).announcedLength, 0);

    server->setProviderFault ("primary", StoreServer::ProviderFault::shortBody);
    EXPECT_LT ((int64) fetch (address).bytes.getSize(), (int64) good.bytes.getSize());

    server->setProviderFault ("primary", StoreServer::ProviderFault::corruptZip);
    auto corrupt = fetch (address);
    zipFile.replaceWithData (corrupt.bytes.getData(), corrupt.bytes.getSize());
    // Without a readable directory ZipFile opens the file but finds no entries.
    EXPECT_EQ (ZipFile (zipFile).getNumEntries(), 0);

    // the damage that only unpacking can tell: the directory still lists every entry (the engine's
    // archive holds a stored binary and deflated texts)
    auto engineAddress = server->getBaseAddress() + "/providers/primary/ENGINE-2.3.1-VST3.zip";
    // The corruptZip fault is still on for this provider; without the reset the reference copy
    // would be damaged too.
    server->resetFaults();
    auto engine = fetch (engineAddress);
    zipFile.replaceWithData (engine.bytes.getData(), engine.bytes.getSize());
    const int entries = ZipFile (zipFile).getNumEntries();
    ASSERT_GT (entries, 1);

    // Each of these passes the cheap checks: status 200, a length that matches the announcement
    // and the full number of entries. Only the comparison with the intact bytes shows here that
    // the fault did anything.
    for (auto fault : { StoreServer::ProviderFault::corruptZipStored, StoreServer::ProviderFault::corruptZipDeflated,
                        StoreServer::ProviderFault::corruptZipCutShort })
    {
        server->setProviderFault ("primary", fault);
        auto damaged = fetch (engineAddress);
        ASSERT_EQ (damaged.status, 200);
        EXPECT_EQ (damaged.announcedLength, (int64) damaged.bytes.getSize());
        EXPECT_FALSE (damaged.bytes == engine.bytes);
        zipFile.replaceWithData (damaged.bytes.getData(), damaged.bytes.getSize());
        EXPECT_EQ (ZipFile (zipFile).getNumEntries(), entries);
    }

    // an archive without a stored entry can't carry that damage: the provider says so
    server->setProviderFault ("primary", StoreServer::ProviderFault::corruptZipStored);
    EXPECT_EQ (fetch (address).status, 500);

    EXPECT_EQ (fetch (server->getBaseAddress() + "/orvelant/media/../catalogue.json").status, 404);
    auto thumb = fetch (server->getBaseAddress() + "/orvelant/media/thumbs/raven.png");
    // Decoding the image proves more than the status would: an error page in place of the PNG
    // gives an invalid image.
    EXPECT_TRUE (PNGImageFormat().loadFrom (thumb.bytes.getData(), thumb.bytes.getSize()).isValid());
}

// Runs the generator once into an empty folder and compares the result with the demo catalogue,
// which serves as the first of the two runs.
TEST (StoreCatalogueGenerator, GeneratesTheSameBytesTwice)
{
    auto folder = TestEnvironment::makeTempFolder ("catalogue");
    ChildProcess generator;
    StringArray arguments { ORVELANT_CATALOGUE_GENERATOR, folder.getFullPathName() };
    // Splits the list at "|" only and with no quote characters, so program paths containing spaces
    // remain single arguments.
    arguments.addTokens (ORVELANT_CATALOGUE_PROGRAMS, "|", {});
    ASSERT_TRUE (generator.start (arguments));
    generator.waitForProcessToFinish (60000);
    ASSERT_EQ (generator.getExitCode(), 0u);

    auto demo = StoreServer::getDemoCatalogue();
    auto files = demo.findChildFiles (File::findFiles, true);
    // Guards against a missing or nearly empty demo folder, with which the loop would compare
    // little and pass.
    ASSERT_GT (files.size(), 30);

    for (auto& f : files)
    {
        auto copy = folder.getChildFile (f.getRelativePathFrom (demo));
        SCOPED_TRACE (f.getFullPathName());
        // Also false when the generator didn't write the file at all.
        EXPECT_TRUE (copy.hasIdenticalContentTo (f));
    }
}

TEST (StoreServerPort, ASecondStoreOnAPortInUseIsRefused)
{
    StoreServer first;
    ASSERT_TRUE (first.start (StoreServer::getDemoCatalogue(), 0));
    // The system chose this port, so the second store and the program below are sure to ask for
    // one that is taken.
    const auto port = first.getPort();

    StoreServer second;
    EXPECT_FALSE (second.start (StoreServer::getDemoCatalogue(), port)) << "two stores would share the port's connections";

    // the program says why, and ends
    ChildProcess program;
    ASSERT_TRUE (program.start (StringArray { ORVELANT_STORE_PROGRAM, "--port", String (port) },
                                ChildProcess::wantStdOut | ChildProcess::wantStdErr));
    // Reads until the program closes its output, which has to come before the wait: a program
    // blocked on a full pipe would not end.
    auto output = program.readAllProcessOutput();
    ASSERT_TRUE (program.waitForProcessToFinish (10000));
    EXPECT_EQ (program.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("can't listen on 127.0.0.1:" + String (port) + ": the port is in use")) << output;

    // once the first has stopped, the port can be used again at once
    first.stop();
    // Uses the same object whose start was refused above, so a failed start must leave it fit for
    // another try.
    EXPECT_TRUE (second.start (StoreServer::getDemoCatalogue(), port));
}
