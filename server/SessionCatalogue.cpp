/*
 * Fetches the user's purchased items and rebuilds one of two member lists from the reply. The
 * request method hands runRequest a body builder and a loader, and purchasedExchange carries the
 * response to that loader. The same toPurchasedView flag must select the list in both methods, or
 * the logged count would belong to the other list.
 */
#include "Session.h"

juce::Result Session::requestPurchasedList (const juce::String& userName, const juce::String& password,
                                            bool toPurchasedView, bool optimize)
{
    log (juce::String ("Session::requestPurchasedList() - all items: ") + (optimize ? "0" : "1"));

    Request request;
    request.path = "/getOrvelantPurchased";
    request.makeBody = [this, optimize]
    {
        // The text begins with a comma, so tokenBodyStart() has to leave its JSON object open
        // after at least one member.
        return tokenBodyStart() + ",\"optimizePurchasedView\":" + (optimize ? "true" : "false") + "}";
    };
    request.load = [this, toPurchasedView] { return loadPurchased (toPurchasedView); };
    request.logResponse = false;    // the list can be large
    request.userName = userName;
    request.password = password;

    auto outcome = runRequest (request, purchasedExchange);

    if (outcome.wasOk())
    {
        auto& list = toPurchasedView ? purchasedViewList : allItemsList;
        logParsed ("Parsed response data (" + juce::String (list.size()) + " purchased items)",
                   purchasedExchange.parsed);
    }

    return outcome;
}

juce::Result Session::loadPurchased (bool toPurchasedView)
{
    log (juce::String ("Session::loadPurchased() - all items: ") + (toPurchasedView ? "0" : "1"));

    juce::var payload;
    auto outcome = ServerEnvelope::readNamedPayload (purchasedExchange, payload);

    if (outcome.failed())
        return outcome;

    auto& list = toPurchasedView ? purchasedViewList : allItemsList;
    // Clearing waits until the payload has been read, so a failed read keeps the previous list. A
    // payload without an "item" array still succeeds and leaves the list empty.
    list.clear();

    if (auto* elements = payload["item"].getArray())
    {
        for (auto& element : *elements)
        {
            auto* entry = new CatalogueEntry();
            entry->fillItem (element["item"], true);
            entry->fillRelease (element["release"], false);
            entry->fillElementLevel (element, false);
            entry->developer = element["developerDesc"].toString();

            // The entry is filled first because its name decides its position.
            CatalogueEntry::insertSortedByName (list, entry);

            if (entry->thumbId.isNotEmpty())
                downloadThumbnail (entry->thumbId);
        }
    }

    return juce::Result::ok();
}
