/*
 * Requests one product's details and turns the answer into a product entry and a list of related
 * entries. execute() hands makeBody() to the inherited request code; parse() reads the payload
 * from the shared exchange, and fillEntry() fills each record and asks the session for its
 * pictures. Results stay in the object until a later answer is parsed.
 */
#include "ProductInfoServerTask.h"
#include "Session.h"
#include "JsonText.h"

ProductInfoServerTask::ProductInfoServerTask (Session* sessionToUse)
    : ServerTask (sessionToUse)
{
}

ProductInfoServerTask::~ProductInfoServerTask() = default;

void ProductInfoServerTask::setParameters (const juce::String& newUserName, const juce::String& newPassword,
                                           const juce::String& newItemId)
{
    userName = newUserName;
    password = newPassword;
    itemId = newItemId;
}

juce::String ProductInfoServerTask::makeBody() const
{
    // The item id comes from an earlier answer; escaped, it can only ever be a value.
    return session->tokenBodyStart() + ",\"itemId\":\"" + JsonText::escape (itemId) + "\"}";
}

juce::Result ProductInfoServerTask::execute()
{
    log ("ProductInfoServerTask::execute()");
    // The body is passed as a function, so the token part is read from the session when the body
    // is built, not here.
    return runRequest (requestPath, [this] { return makeBody(); });
}

void ProductInfoServerTask::fillEntry (CatalogueEntry& entry, const juce::var& element, bool withDetail)
{
    entry.fillItem (element["item"], true);
    entry.fillRelease (element["release"], true);
    entry.fillElementLevel (element, true);
    entry.developer = element["developerDesc"].toString();

    if (withDetail && element["detail"].isObject())
        entry.fillDetail (element["detail"]);

    // An empty id means the record has no such picture, and nothing is fetched.
    if (entry.thumbId.isNotEmpty())
        session->downloadThumbnail (entry.thumbId);

    if (entry.galleryId.isNotEmpty())
        session->downloadThumbnail (entry.galleryId);
}

juce::Result ProductInfoServerTask::parse()
{
    log ("ProductInfoServerTask::parse()");

    juce::var payload;
    auto outcome = ServerEnvelope::readNamedPayload (exchange, payload);

    // Returning before the reset below is what keeps the earlier product and related entries after
    // a failure.
    if (outcome.failed())
        return outcome;

    product = CatalogueEntry();
    clearParsedResults();

    auto* elements = payload["item"].getArray();

    // An answer without an item list counts as a success and leaves an empty product.
    if (elements == nullptr)
        return juce::Result::ok();

    for (auto& element : *elements)
    {
        // each element replaces the one before it, so the last one wins
        product = CatalogueEntry();
        fillEntry (product, element, true);
        // Cleared for each element, so the related entries belong to the product that is kept.
        clearParsedResults();

        if (auto* relatedElements = element["related"]["item"].getArray())
            for (auto& relatedElement : *relatedElements)
                fillEntry (*related.add (new CatalogueEntry()), relatedElement, false);
    }

    return juce::Result::ok();
}

// Leaves the product alone; parse() resets that itself.
void ProductInfoServerTask::clearParsedResults()
{
    related.clear();
}

void ProductInfoServerTask::logParsedResponse()
{
    session->logParsed ("Parsed ProductInfoServerTask response data", exchange.parsed);
}
