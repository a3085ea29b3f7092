/*
 * Fetches the user's purchased items through the session and checks their order, their fields, the
 * request bodies, the log and the thumbnails. One request can fill either of two lists, the
 * purchased view or the list of all items, and leaves the other alone. The later tests repeat the
 * fetch under faults and with an expired token: a failure must keep the old list, and a renewed
 * token must end in one complete list.
 */
#include "CatalogueFixture.h"

using PurchasedList = CatalogueFixture;
using Fault = StoreServer::AnswerFault;

namespace
{
    // The id is added because two items have names that differ in letter case alone, and their
    // order could otherwise not be told from a sort that looks at case.
    juce::StringArray namesOf (const juce::OwnedArray<CatalogueEntry>& list)
    {
        juce::StringArray names;

        for (auto* e : list)
            names.add (e->itemShortDesc + "/" + e->itemId);

        return names;
    }
}

TEST_F (PurchasedList, IsSortedByNameIgnoringCaseWithEqualNamesInArrivalOrder)
{
    logIn();

    // The store sends Beta, alpha, ALPHA, Synth, Hidden (catalogue order).
    ASSERT_TRUE (session->requestPurchasedList (userName, password, true, false).wasOk());
    // "alpha" and "ALPHA" count as equal, so the sort has to be stable to keep ALPHA-1 first. A
    // sort by character code would put "ALPHA" at the front and "alpha" at the end.
    EXPECT_EQ (namesOf (session->getPurchasedViewList()),
               juce::StringArray ({ "alpha/ALPHA-1", "ALPHA/ALPHA-2", "Beta/BETA-1", "Hidden/HIDDEN-1", "Synth/SYNTH-1" }));

    // Index 2 is Beta's place after sorting; the store sent it first.
    auto& beta = *session->getPurchasedViewList()[2];
    EXPECT_EQ (beta.itemLongDesc, "Beta long");
    EXPECT_EQ (beta.itemTypeFlag, "A");
    EXPECT_EQ (beta.targetMaskNum, 49155);
    EXPECT_EQ (beta.releaseId, "2.0");
    EXPECT_EQ (beta.releaseLongDesc, "Version 2.0");
    EXPECT_EQ (beta.releaseMasterId, "BetaMaster");
    EXPECT_EQ (beta.releaseDate, "20240101");
    EXPECT_EQ (beta.catShortDesc, "Effects");
    EXPECT_EQ (beta.developer, "Brenholt");
    EXPECT_EQ (beta.grantMaskNum, 7);
    EXPECT_TRUE (beta.purchased);
    EXPECT_TRUE (beta.itemTypeCopy.isEmpty());

    auto log = logText();
    EXPECT_TRUE (log.startsWith ("Session::requestPurchasedList() - all items: 1\nRequest URL: "));
    // The same call is logged with 1 by the request and with 0 by the loading step, although the
    // wording is alike. Both texts are fixed here.
    EXPECT_TRUE (log.contains ("Session::loadPurchased() - all items: 0"));
    EXPECT_TRUE (log.contains ("Parsed response data (5 purchased items)\n{"));
    EXPECT_FALSE (log.contains ("Response: ")) << "the purchased answer is not logged";
    // The token goes out in the request body but must not show up in the log.
    EXPECT_FALSE (log.contains (settings.token));
}

TEST_F (PurchasedList, ABackslashedThumbnailIdIsKeptAndFetchedWithASlash)
{
    logIn();
    ASSERT_TRUE (session->requestPurchasedList (userName, password, true, true).wasOk());

    // The catalogue has a backslash in this id. Beta is at index 2 here too, as the missing
    // "Hidden" would sort after it.
    EXPECT_EQ (session->getPurchasedViewList()[2]->thumbId, "products/beta.png");
    EXPECT_TRUE (requestLines().contains ("GET /orvelant/media/products/beta.png"));

    juce::MemoryBlock stored;
    // The file is named after the last part of the id, and its bytes must be those the fixture
    // wrote.
    ASSERT_TRUE (thumbnailsFolder.getChildFile ("beta.png").loadFileAsData (stored));
    EXPECT_TRUE (stored == pictureData);

    // the thumbnail is fetched right after its record, before the answer's later records
    auto log = logText();
    EXPECT_LT (log.indexOf ("Downloading thumbnail: " + store.getBaseAddress() + "/orvelant/media/products/beta.png"),
               log.indexOf ("Parsed response data"));
}

TEST_F (PurchasedList, TheFlagSelectsTheBodyAndTheListIsRebuiltAlone)
{
    logIn();

    struct Case { bool toPurchasedView, optimize; const char* body; int purchasedCount, allCount; };
    // The rows build on each other in one session. The first fills the purchased view with 4, the
    // second fills the other list with 5 and leaves those 4, and the third replaces the 4 with 5.
    // Appending would have given 9.
    const Case cases[] =
    {
        { true,  true,  ",\"optimizePurchasedView\":true}",  4, 0 },   // the unlisted item is left out
        { false, false, ",\"optimizePurchasedView\":false}", 4, 5 },   // the purchased view is untouched
        { true,  false, ",\"optimizePurchasedView\":false}", 5, 5 },   // a second fetch replaces every record
    };

    for (auto& c : cases)
    {
        store.clearRequestLog();
        ASSERT_TRUE (session->requestPurchasedList (userName, password, c.toPurchasedView, c.optimize).wasOk());
        EXPECT_EQ (bodiesOf ("/getOrvelantPurchased"), juce::StringArray (tokenStart() + c.body));
        EXPECT_EQ (session->getPurchasedViewList().size(), c.purchasedCount) << c.body;
        EXPECT_EQ (session->getAllItemsList().size(), c.allCount) << c.body;
    }
}

TEST_F (PurchasedList, AFailedFetchLeavesTheListAsItWas)
{
    logIn();
    ASSERT_TRUE (session->requestPurchasedList (userName, password, true, false).wasOk());
    // A copy of the texts, not a reference to the list, so it still shows the old state after
    // later requests.
    const auto before = namesOf (session->getPurchasedViewList());

    struct Case { Fault fault; const char* code; const char* outcome; };
    // The code matters in the first row alone, where the store's status comes back as the error
    // text. A renamed payload is refused here, although the search accepts it.
    const Case cases[] =
    {
        { Fault::failureEnvelope, "STATUS602", "STATUS602" },
        { Fault::renamedPayload,  "",          "Data error - retObject is missing" },
        { Fault::threeMembers,    "",          "Data error - retObject is missing" },
        { Fault::emptyBody,       "",          "STATUS700" },
    };

    for (auto& c : cases)
    {
        store.setAnswerFault ("getOrvelantPurchased", c.fault, c.code);
        EXPECT_EQ (session->requestPurchasedList (userName, password, true, false).getErrorMessage(), c.outcome);
        EXPECT_EQ (namesOf (session->getPurchasedViewList()), before) << c.outcome;
    }

    store.setAnswerFault ("getOrvelantPurchased", Fault::notJson);
    // Only the failure is required here; the wording of a JSON parse error is left open.
    EXPECT_TRUE (session->requestPurchasedList (userName, password, true, false).failed());
    EXPECT_EQ (namesOf (session->getPurchasedViewList()), before);
}

TEST_F (PurchasedList, AnExpiredTokenIsRenewedAndTheListFetchedAgain)
{
    logIn();
    // Set after the login, so that the expiry meets the purchased request and not the login.
    store.expireNextToken();

    ASSERT_TRUE (session->requestPurchasedList (userName, password, true, false).wasOk());
    // The first body is the refused attempt and the second the repeat with the new token.
    EXPECT_EQ (bodiesOf ("/getOrvelantPurchased").size(), 2);
    // tokenStart() reads the settings at this moment, so the comparison is with the renewed token.
    EXPECT_EQ (bodiesOf ("/getOrvelantPurchased")[1], tokenStart() + ",\"optimizePurchasedView\":false}");
    EXPECT_EQ (session->getPurchasedViewList().size(), 5);
}
