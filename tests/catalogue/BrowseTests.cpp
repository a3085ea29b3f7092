/*
 * Sends search, chart and product detail requests to the loopback store and checks the parsed
 * records, the exact request bodies and the log text. The three suite names are aliases of one
 * fixture, so each test begins with the same catalogue. Logging in comes first and empties both
 * logs, which is why body lists and log beginnings can be compared whole. Search hits are kept by
 * the session, whereas chart sections and product details are kept by the task that fetched them.
 * In either place a failed request leaves the last good result standing.
 */
#include "CatalogueFixture.h"
#include "server/ChartServerTask.h"
#include "server/ProductInfoServerTask.h"

using Fault = StoreServer::AnswerFault;

//==============================================================================
using Search = CatalogueFixture;

TEST_F (Search, HitsComeInServerOrderWithTheirThumbnails)
{
    logIn();

    // every listed product has this developer
    ASSERT_TRUE (session->requestSearch (userName, password, "Brenholt").wasOk());
    juce::StringArray names;

    for (auto* hit : session->getSearchHits())
        names.add (hit->itemShortDesc);

    // This is catalogue order, not sorted order, and the unlisted "Hidden" is absent although the
    // user owns it.
    EXPECT_EQ (names, juce::StringArray ({ "Beta", "alpha", "ALPHA", "Synth", "Mixed One", "Mixed Two" }));

    auto& synth = *session->getSearchHits()[3];
    // The catalogue holds this id with a backslash; the record has a slash.
    EXPECT_EQ (synth.thumbId, "products/synth.png");
    EXPECT_EQ (synth.developer, "Brenholt");
    // 1.10 is the last release in the catalogue's list and has the latest date, although 9 and 10
    // are larger as numbers.
    EXPECT_EQ (synth.releaseId, "1.10");
    EXPECT_EQ (synth.grantMaskNum, 7);
    EXPECT_TRUE (synth.purchased);
    EXPECT_EQ (synth.targetMaskNum, 0) << "search hits carry no target mask";
    EXPECT_TRUE (thumbnailsFolder.getChildFile ("synth.png").existsAsFile());
    // The leading newline pins the text to the start of a line, and the brace shows that the data
    // follows on the next one.
    EXPECT_TRUE (logText().contains ("\nParsed response data (6 search hits)\n{"));
}

TEST_F (Search, TheTypedTextIsSentEscaped)
{
    logIn();

    // Unescaped, a quote or a backslash would end the value or break the body.
    struct Case { const char* typed; const char* sent; };
    // Both columns carry C++ escaping on top of the JSON escaping: the second row types a"b\c and
    // sends a\"b\\c. The third row tries to close the value and add a second query member. A slash
    // goes out as \/, which JSON reads back as a plain slash.
    const Case cases[] =
    {
        { "Beta",               "Beta" },
        { "a\"b\\c",            "a\\\"b\\\\c" },
        { "x\",\"query\":\"Be", "x\\\",\\\"query\\\":\\\"Be" },
        { "tab\there/",         "tab\\there\\/" },
    };

    for (auto& c : cases)
    {
        // Without this the second pass would find two bodies and the comparison with a list of one
        // would fail.
        store.clearRequestLog();
        EXPECT_TRUE (session->requestSearch (userName, password, c.typed).wasOk()) << c.typed;
        EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveQuery"),
                   juce::StringArray (tokenStart() + ",\"query\":\"" + c.sent + "\"}"));

        // Decoding the body must give back the typed text as one value, so the escaping is checked
        // by its meaning as well as by its bytes.
        juce::var decoded;
        ASSERT_TRUE (juce::JSON::parse (bodiesOf ("/getOrvelantRetrieveQuery")[0], decoded).wasOk());
        EXPECT_EQ (decoded["query"].toString(), juce::String (c.typed));
    }

    // only the plain name finds anything
    EXPECT_TRUE (session->getSearchHits().isEmpty());
    ASSERT_TRUE (session->requestSearch (userName, password, "Beta").wasOk());
    EXPECT_EQ (session->getSearchHits().size(), 1);
}

TEST_F (Search, AFailedSearchLeavesThePreviousHits)
{
    logIn();
    ASSERT_TRUE (session->requestSearch (userName, password, "Synth").wasOk());

    store.setAnswerFault ("getOrvelantRetrieveQuery", Fault::threeMembers);
    // The search reports a missing payload in its own words; the chart and the purchased list say
    // "Data error - retObject is missing".
    EXPECT_EQ (session->requestSearch (userName, password, "Beta").getErrorMessage(),
               "Internal - loadSearchResults() failed - retObject is missing");

    store.setAnswerFault ("getOrvelantRetrieveQuery", Fault::failureEnvelope, "STATUS500");
    EXPECT_EQ (session->requestSearch (userName, password, "Beta").getErrorMessage(), "STATUS500");

    // Both failed requests asked for "Beta", so a list that still holds just "Synth" was touched
    // by neither.
    ASSERT_EQ (session->getSearchHits().size(), 1);
    EXPECT_EQ (session->getSearchHits()[0]->itemShortDesc, "Synth");

    // the fourth member is the payload whatever its name
    store.setAnswerFault ("getOrvelantRetrieveQuery", Fault::renamedPayload);
    // The chart and the purchased list refuse this same answer, so the tolerance belongs to the
    // search alone.
    EXPECT_TRUE (session->requestSearch (userName, password, "Beta").wasOk());
    ASSERT_EQ (session->getSearchHits().size(), 1);
    EXPECT_EQ (session->getSearchHits()[0]->itemShortDesc, "Beta");
}

//==============================================================================
using Chart = CatalogueFixture;

TEST_F (Chart, SectionsOfThreeAndZeroEntries)
{
    logIn();
    // The task works through a plain pointer, so the session has to outlive it.
    ChartServerTask chart (session.get());
    chart.setParameters (userName, password, false);

    ASSERT_TRUE (chart.execute().wasOk());
    // With the last parameter false the body is the token and nothing more; true would add a query
    // member.
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveChart"), juce::StringArray (tokenStart() + "}"));

    auto& sections = chart.getSections();
    // Both sections are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ (sections.size(), 2);
    EXPECT_EQ (sections[0]->chartShortDesc, "Top");
    EXPECT_EQ (sections[0]->chartLongDesc, "Three favourites");
    EXPECT_EQ (sections[0]->entries.size(), 3);
    EXPECT_EQ (sections[1]->chartShortDesc, "Coming soon");
    EXPECT_EQ (sections[1]->entries.size(), 0);

    // Entries follow the section's own list, which starts with SYNTH-1, not the catalogue, which
    // starts with Beta.
    auto& synth = *sections[0]->entries[0];
    EXPECT_EQ (synth.itemId, "SYNTH-1");
    EXPECT_EQ (synth.itemTypeFlag, "A");
    // The chart fills this copy of the type flag; the purchased list and the product detail leave
    // it empty.
    EXPECT_EQ (synth.itemTypeCopy, "A");
    // In a chart entry this is the developer's id. Search hits and product details have the name
    // "Brenholt" in the same field.
    EXPECT_EQ (synth.developer, "dev-7");
    // A float holds whole numbers of this size exactly, so testing for equality is sound.
    EXPECT_EQ (synth.releaseSize, 12345.0f);
    EXPECT_EQ (synth.releaseId, "1.10");
    EXPECT_EQ (synth.detailAddress, "https://example.com/synth");
    EXPECT_EQ (synth.detailManual, "https://example.com/synth.pdf");
    EXPECT_EQ (synth.detailLongDesc, "All about Synth");
    EXPECT_EQ (synth.thumbId, "products/synth.png");
    EXPECT_EQ (synth.galleryId, "gallery/synth-big.png");
    EXPECT_EQ (synth.grantMaskNum, 7);
    EXPECT_TRUE (synth.purchased);

    EXPECT_TRUE (thumbnailsFolder.getChildFile ("synth.png").existsAsFile());
    // Files are stored under the last part of the id, so pictures from products/ and gallery/ end
    // up side by side in one folder.
    EXPECT_TRUE (thumbnailsFolder.getChildFile ("synth-big.png").existsAsFile());
    EXPECT_TRUE (requestLines().contains ("GET /orvelant/media/gallery/synth-big.png"));

    auto log = logText();
    EXPECT_TRUE (log.startsWith ("ChartServerTask::execute()\nRequest URL: "));
    EXPECT_TRUE (log.contains ("ChartServerTask::parse()"));
    EXPECT_TRUE (log.contains ("Parsed ChartServerTask response data\n{"));
}

TEST_F (Chart, TheQueryFlagGoesOutBareAndAFailureKeepsTheSections)
{
    logIn();
    ChartServerTask chart (session.get());
    chart.setParameters (userName, password, false);
    ASSERT_TRUE (chart.execute().wasOk());

    store.setAnswerFault ("getOrvelantRetrieveChart", Fault::renamedPayload);
    chart.setParameters (userName, password, true);
    EXPECT_EQ (chart.execute().getErrorMessage(), "Data error - retObject is missing");
    // The request log was not cleared in between: body 0 belongs to the first request and body 1
    // to the failed one. The flag is a JSON true, without quotes.
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveChart")[1], tokenStart() + ",\"query\":true}");
    ASSERT_EQ (chart.getSections().size(), 2);
    EXPECT_EQ (chart.getSections()[0]->entries.size(), 3);

    // the store answers the query with one section per category
    store.resetFaults();
    // The parameters stay set from the failed attempt, so this sends the query flag again. Every
    // catalogue item is in "Effects", which gives one section in place of the earlier two.
    ASSERT_TRUE (chart.execute().wasOk());
    ASSERT_EQ (chart.getSections().size(), 1);
    EXPECT_EQ (chart.getSections()[0]->chartShortDesc, "Effects");
}

//==============================================================================
using ProductInfo = CatalogueFixture;

TEST_F (ProductInfo, TheProductAndItsRelatedEntries)
{
    logIn();
    ProductInfoServerTask info (session.get());
    info.setParameters (userName, password, "SYNTH-1");

    ASSERT_TRUE (info.execute().wasOk());
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveDetail"), juce::StringArray (tokenStart() + ",\"itemId\":\"SYNTH-1\"}"));
    EXPECT_TRUE (info.hasSucceeded());
    EXPECT_EQ (info.getStatusCode(), "STATUS200");

    auto& product = info.getProduct();
    EXPECT_EQ (product.itemId, "SYNTH-1");
    EXPECT_EQ (product.itemShortDesc, "Synth");
    EXPECT_EQ (product.targetMaskNum, 49155);
    EXPECT_EQ (product.developer, "Brenholt");
    EXPECT_EQ (product.releaseSize, 12345.0f);
    EXPECT_EQ (product.releaseMasterId, "SynthMaster");
    EXPECT_EQ (product.detailLongDesc, "All about Synth");
    EXPECT_EQ (product.galleryId, "gallery/synth-big.png");
    EXPECT_TRUE (product.itemTypeCopy.isEmpty());

    // The related entries keep the order in which the catalogue lists their ids, BETA-1 and then
    // ALPHA-1.
    ASSERT_EQ (info.getRelated().size(), 2);
    EXPECT_EQ (info.getRelated()[0]->itemId, "BETA-1");
    EXPECT_EQ (info.getRelated()[0]->thumbId, "products/beta.png");
    EXPECT_TRUE (info.getRelated()[0]->detailAddress.isEmpty());
    EXPECT_EQ (info.getRelated()[1]->itemShortDesc, "alpha");
    // Thumbnails are fetched for related entries too, not just for the product itself.
    EXPECT_TRUE (thumbnailsFolder.getChildFile ("beta.png").existsAsFile());
    EXPECT_TRUE (logText().contains ("Parsed ProductInfoServerTask response data\n{"));

    // a refused detail request keeps what the last one brought
    info.setParameters (userName, password, "NO-SUCH-ITEM");
    EXPECT_EQ (info.execute().getErrorMessage(), "STATUS602");
    // The success flag describes the latest request while the product is from the last good one,
    // so the two can disagree.
    EXPECT_FALSE (info.hasSucceeded());
    EXPECT_EQ (info.getProduct().itemId, "SYNTH-1");
    EXPECT_EQ (info.getRelated().size(), 2);

    // a product without related entries empties the related list
    info.setParameters (userName, password, "BETA-1");
    ASSERT_TRUE (info.execute().wasOk());
    EXPECT_EQ (info.getProduct().itemShortDesc, "Beta");
    // Beta has no long description, so any text here would be left over from Synth: a good answer
    // replaces the whole product.
    EXPECT_TRUE (info.getProduct().detailLongDesc.isEmpty());
    EXPECT_TRUE (info.getRelated().isEmpty());
}

TEST_F (ProductInfo, TheItemIdCanOnlyBeAValue)
{
    logIn();
    ProductInfoServerTask info (session.get());
    // Pasted in raw, this text would close the value and add a second itemId naming a real
    // product. Escaped, it stays one id that the store does not know, hence STATUS602.
    info.setParameters (userName, password, "X\",\"itemId\":\"SYNTH-1");

    EXPECT_EQ (info.execute().getErrorMessage(), "STATUS602");
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveDetail"),
               juce::StringArray (tokenStart() + ",\"itemId\":\"X\\\",\\\"itemId\\\":\\\"SYNTH-1\"}"));
}
