#pragma once

#include "app/Orvelant.h"
#include "server/Session.h"
#include "server/TokenServerTask.h"
#include "store/StoreServer.h"

/**
    The store set-up a benchmark of the program's views starts from: the store with the demo
    catalogue on 127.0.0.1 (in this process: what it serves is fetched once, outside the timed
    part), the demo user owning extra products on top of the catalogue's, and a controller pointed
    at it and logged in. The rounds then time what the program does with the answers.
*/
class DemoStoreLogin
{
public:
    static constexpr const char* userName = "demo@orvelant.test";
    static constexpr const char* password = "Velvet-Heron-42";

    DemoStoreLogin() = default;
    ~DemoStoreLogin()                               { store.stop(); }

    /** Starts the store with the demo user owning at least `owned` products, points the
        controller at it and logs in; the reason when something failed, empty when all went well. */
    juce::String start (Orvelant& controller, int owned)
    {
        if (! store.start (StoreServer::getDemoCatalogue()))
            return "the store did not start";

        store.setExtraPurchasedItems (juce::jmax (0, owned - demoOwned));
        controller.settings.url = store.getBaseAddress();
        controller.getSession().setServerAddress (store.getBaseAddress());

        TokenServerTask login (&controller.getSession());
        login.setCredentials (userName, password, {});
        auto result = login.execute();
        return result.wasOk() ? juce::String() : "login failed: " + result.getErrorMessage();
    }

    /** Fetches the user's purchased list into the purchased view's list. */
    juce::Result fetchPurchased (Orvelant& controller)
    {
        return controller.getSession().requestPurchasedList (userName, password, true, true);
    }

    void stop()                                     { store.stop(); }

private:
    /** What the demo catalogue's user owns by itself. */
    static constexpr int demoOwned = 10;

    StoreServer store;

    JUCE_DECLARE_NON_COPYABLE (DemoStoreLogin)
};
