// Answers the store never gives, served as they are by a loopback server that answers every
// request alike.

#include "CatalogueFixture.h"
#include "server/RawHttpServer.h"
#include "server/ChartServerTask.h"
#include "server/ProductInfoServerTask.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

namespace
{
    // Wraps a payload in a successful answer. The payload is pasted in as it is, so it must be
    // valid JSON, and it has to stay the fourth member because the search finds it by position.
    juce::String envelope (const juce::String& payload)
    {
        return "{\"retSuccess\":1,\"retStatusCode\":\"STATUS200\",\"executionTime\":\"0.01\",\"retObject\":"
               + payload + "}";
    }

    /** A session talking to a server that gives every request the same answer. */
    struct CannedServer
    {
        // A constructor cannot use ASSERT macros, so the outcome of the start is stored and each
        // test asserts it before going on.
        explicit CannedServer (const juce::String& payload)
            : server (RawHttpServer::jsonAnswer (envelope (payload)))
        {
            started = server.start();
            settings.url = server.getBaseAddress();
            settings.thumbnailsFolder = TestEnvironment::makeTempFolder ("canned-thumbnails").getFullPathName() + "/";
            session = std::make_unique<Session> (&settings, LogCallback());
        }

        // The space after the path ends the match at the end of the URL, so a longer path with the
        // same beginning is not counted. Only POST requests count, which leaves out picture
        // downloads.
        int requestCount (const juce::String& path) const
        {
            int n = 0;

            for (auto& r : server.getRequests())
                if (r.startsWith ("POST /orvelant" + path + " "))
                    ++n;

            return n;
        }

        RawHttpServer server;
        bool started = false;
        // The session keeps a pointer to these settings. Members are destroyed in reverse order,
        // so the session goes first.
        SettingsBlock settings;
        std::unique_ptr<Session> session;
    };

    // A template in which each %1 is replaced by the element's number, also inside longer text.
    // For 2 the release is "2.0", the size 2000 and the related ids R2a and R2b. The member
    // "extra" is one that the parser has to ignore.
    const char* const productElement =
        "{\"catShortDesc\":\"Cat%1\",\"developerDesc\":\"Dev%1\",\"grantMaskNum\":%1,\"purchased\":1,"
        "\"item\":{\"itemId\":\"P%1\",\"itemShortDesc\":\"Product %1\",\"targetMaskNum\":%1},"
        "\"release\":{\"releaseId\":\"%1.0\",\"releaseSize\":%1000,\"extra\":\"ignored\"},"
        "\"detail\":{\"detailLongDesc\":\"Detail %1\"},"
        "\"related\":{\"item\":[{\"item\":{\"itemId\":\"R%1a\"}},{\"item\":{\"itemId\":\"R%1b\"}}]}}";

    juce::String element (int n)
    {
        return juce::String (productElement).replace ("%1", juce::String (n));
    }
}

TEST (CannedAnswers, ADetailAnswerWithTwoProductsKeepsTheSecond)
{
    CannedServer canned ("{\"item\":[" + element (1) + "," + element (2) + "]}");
    ASSERT_TRUE (canned.started);

    ProductInfoServerTask info (canned.session.get());
    info.setParameters ("u", "p", "P1");
    ASSERT_TRUE (info.execute().wasOk());

    auto& product = info.getProduct();
    // P1 was asked for and P2 is kept: the later element overwrites the earlier one, and the id is
    // not compared with the request.
    EXPECT_EQ (product.itemId, "P2");
    EXPECT_EQ (product.itemShortDesc, "Product 2");
    EXPECT_EQ (product.targetMaskNum, 2);
    EXPECT_EQ (product.releaseSize, 2000.0f);
    EXPECT_EQ (product.detailLongDesc, "Detail 2");
    EXPECT_EQ (product.developer, "Dev2");
    EXPECT_EQ (product.grantMaskNum, 2);

    // Two, not four: the related entries of the first product are dropped together with it.
    ASSERT_EQ (info.getRelated().size(), 2);
    EXPECT_EQ (info.getRelated()[0]->itemId, "R2a");
    EXPECT_EQ (info.getRelated()[1]->itemId, "R2b");
}

TEST (CannedAnswers, MissingArraysGiveEmptyResults)
{
    {
        // The payload is present but empty. That counts as success with nothing in it, unlike an
        // answer without a payload, which is an error.
        CannedServer canned ("{}");
        ASSERT_TRUE (canned.started);
        auto& session = *canned.session;

        EXPECT_TRUE (session.requestPurchasedList ("u", "p", true, true).wasOk());
        EXPECT_TRUE (session.getPurchasedViewList().isEmpty());

        EXPECT_TRUE (session.requestSearch ("u", "p", "x").wasOk());
        EXPECT_TRUE (session.getSearchHits().isEmpty());

        // No parameters are set on this task or the next. That is enough here, as the server's
        // answer does not depend on the request.
        ChartServerTask chart (&session);
        EXPECT_TRUE (chart.execute().wasOk());
        EXPECT_TRUE (chart.getSections().isEmpty());

        ProductInfoServerTask info (&session);
        EXPECT_TRUE (info.execute().wasOk());
        EXPECT_TRUE (info.getProduct().itemId.isEmpty());
        EXPECT_TRUE (info.getRelated().isEmpty());

        EXPECT_TRUE (session.requestUserState ("u", "p", juce::StringArray ("c:\\x\\A.S2S")).wasOk());
        EXPECT_TRUE (session.getInstalledProducts().isEmpty());

        AvailableUpdates updates;
        EXPECT_TRUE (session.checkForUpdatesOrv (updates, "u", "p", "c:\\x\\none.orv").wasOk());
        EXPECT_TRUE (updates.succeeded);
        EXPECT_TRUE (updates.releases.isEmpty());
    }

    {
        // a section without entries, a product without detail or related products
        CannedServer canned ("{\"chart\":[{\"chartShortDesc\":\"Bare\"}],"
                             "\"item\":[{\"item\":{\"itemId\":\"P9\"}}]}");
        ASSERT_TRUE (canned.started);

        // One answer serves both tasks: the chart reads its "chart" array and the product task its
        // "item" array.
        ChartServerTask chart (canned.session.get());
        ASSERT_TRUE (chart.execute().wasOk());
        ASSERT_EQ (chart.getSections().size(), 1);
        EXPECT_EQ (chart.getSections()[0]->chartShortDesc, "Bare");
        EXPECT_TRUE (chart.getSections()[0]->entries.isEmpty());

        ProductInfoServerTask info (canned.session.get());
        ASSERT_TRUE (info.execute().wasOk());
        EXPECT_EQ (info.getProduct().itemId, "P9");
        EXPECT_TRUE (info.getProduct().detailLongDesc.isEmpty());
        EXPECT_TRUE (info.getRelated().isEmpty());
    }
}

TEST (CannedAnswers, AHistoryFileIsOnlyReadForAPathThatWasSent)
{
    // The answer names a descriptor the client never sent; its history must not go out.
    const juce::String sent ("c:\\Plugins\\Sent.S2S");
    const juce::String named ("c:\\Secrets\\Other.S2S");

    // Both history files exist, so a missing file cannot be the reason why the second one is not
    // sent. Each has its descriptor's name with the ending .orv.
    for (auto* path : { "c:\\Plugins\\Sent.orv", "c:\\Secrets\\Other.orv" })
    {
        auto file = WinePaths::toHost (path);
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.replaceWithText ("{\"private\":\"text\"}"));
    }

    // Backslashes are doubled because the path is placed inside a JSON string.
    auto entry = [] (const juce::String& path)
    {
        return "{\"path\":\"" + path.replace ("\\", "\\\\") + "\",\"name\":\"N\",\"r\":\"1\",\"m\":\"M\"}";
    };

    CannedServer canned ("{\"product\":[{\"key\":\"K\",\"a\":1,\"b\":2,\"c\":3,\"entries\":["
                         + entry (named) + "," + entry (sent) + "]}]}");
    ASSERT_TRUE (canned.started);

    ASSERT_TRUE (canned.session->requestUserState ("u", "p", juce::StringArray (sent)).wasOk());
    ASSERT_EQ (canned.session->getInstalledProducts().size(), 1);
    // The unsent path still becomes an entry of the installed product; just its history file is
    // left alone.
    EXPECT_EQ (canned.session->getInstalledProducts()[0]->entries.size(), 2);
    EXPECT_EQ (canned.requestCount ("/getOrvelantMap"), 1);
    EXPECT_EQ (canned.requestCount ("/getOrvelantUpdates"), 1) << "only the sent path's history is checked";

    // Looks through every recorded request, so neither the unsent path nor anything derived from
    // it may appear anywhere.
    for (auto& request : canned.server.getRequests())
        EXPECT_FALSE (request.contains ("Secrets")) << request;
}
