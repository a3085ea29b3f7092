/*
 * Searches the server's catalogue for a typed text and rebuilds searchHits from the answer.
 * requestSearch sets up the request, and runRequest calls loadSearchResults once a response lies
 * in searchExchange. Thumbnails that are not yet on disk are fetched while the hits are being
 * read.
 */
#include "Session.h"
#include "JsonText.h"

juce::Result Session::requestSearch (const juce::String& userName, const juce::String& password,
                                     const juce::String& searchText)
{
    log ("Session::requestSearch()");

    Request request;
    request.path = "/getOrvelantRetrieveQuery";
    // The typed text is escaped so that quotes and backslashes can't break out of the value.
    request.makeBody = [this, searchText]
    {
        return tokenBodyStart() + ",\"query\":\"" + JsonText::escape (searchText) + "\"}";
    };
    request.load = [this] { return loadSearchResults(); };
    request.userName = userName;
    request.password = password;

    auto outcome = runRequest (request, searchExchange);

    if (outcome.wasOk())
        logParsed ("\nParsed response data (" + juce::String (searchHits.size()) + " search hits)",
                   searchExchange.parsed);

    return outcome;
}

juce::Result Session::loadSearchResults()
{
    log ("Session::loadSearchResults()");

    juce::var payload;
    auto outcome = ServerEnvelope::readFourthPayload (searchExchange, "loadSearchResults", payload);

    if (outcome.failed())
        return outcome;

    // Emptied only after the payload was read, so a failed search keeps the earlier hits. A
    // payload without an "item" array gives an empty list and still counts as success.
    searchHits.clear();

    if (auto* elements = payload["item"].getArray())
    {
        for (auto& element : *elements)
        {
            auto* entry = searchHits.add (new CatalogueEntry());
            entry->fillItem (element["item"], false);
            entry->fillRelease (element["release"], false);
            entry->fillElementLevel (element, false);
            entry->developer = element["developerDesc"].toString();

            // A picture that can't be fetched is only logged; the hit stays and the search still
            // succeeds.
            if (entry->thumbId.isNotEmpty())
                downloadThumbnail (entry->thumbId);
        }
    }

    return juce::Result::ok();
}
