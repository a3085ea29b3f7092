#pragma once

#include "ServerTask.h"
#include "CatalogueEntry.h"

/**
    The details of one product and its related products ("/getOrvelantRetrieveDetail"): the
    controller owns one and executes it again for every product it shows.

    A failed request leaves the product and the related entries of the last successful one in
    place. When an answer holds several product elements, the last one is kept.
*/
class ProductInfoServerTask  : public ServerTask
{
public:
    explicit ProductInfoServerTask (Session* session);
    ~ProductInfoServerTask() override;

    /** The credentials for a token renewal and the product to ask for. */
    void setParameters (const juce::String& userName, const juce::String& password, const juce::String& itemId);

    /** Sends the detail request and parses the answer into the product and its related list. */
    juce::Result execute() override;

    /** Reads the last answer, fetching every record's thumbnail and gallery picture as it is read. */
    juce::Result parse() override;

    /** Deletes the related entries. */
    void clearParsedResults() override;

    void logParsedResponse() override;

    /** The body as sent: {"token":"T","itemId":"I"}, the item id JSON-escaped. */
    juce::String makeBody() const;

    const juce::String& getItemId() const noexcept                       { return itemId; }
    const CatalogueEntry& getProduct() const noexcept                    { return product; }
    bool hasSucceeded() const noexcept                                   { return exchange.retSuccess; }
    const juce::String& getStatusCode() const noexcept                   { return exchange.retStatusCode; }
    const juce::String& getExecutionTime() const noexcept                { return exchange.executionTime; }
    const juce::OwnedArray<CatalogueEntry>& getRelated() const noexcept  { return related; }

    static constexpr const char* requestPath = "/getOrvelantRetrieveDetail";

private:
    /** Fills a record from a product or related element (detail fields only when asked). */
    void fillEntry (CatalogueEntry& entry, const juce::var& element, bool withDetail);

    juce::String itemId;
    CatalogueEntry product;
    juce::OwnedArray<CatalogueEntry> related;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductInfoServerTask)
};
