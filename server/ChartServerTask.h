#pragma once

#include "ServerTask.h"
#include "CatalogueEntry.h"

/** One section of the home chart: a title, a text and its entries in server order. */
struct ChartSection
{
    juce::String chartShortDesc;    /**< section title */
    juce::String chartLongDesc;
    juce::OwnedArray<CatalogueEntry> entries;

    JUCE_LEAK_DETECTOR (ChartSection)
};

/**
    The home chart ("/getOrvelantRetrieveChart"): the controller owns one and executes it again
    for every refresh of the home view.

    A failed request leaves the sections of the last successful one in place; an answer without
    a "chart" array gives no sections.
*/
class ChartServerTask  : public ServerTask
{
public:
    explicit ChartServerTask (Session* session);
    ~ChartServerTask() override;

    /** The credentials for a token renewal, and whether the body asks with "query":true. */
    void setParameters (const juce::String& userName, const juce::String& password, bool query);

    /** Sends the chart request and parses the answer into the sections. */
    juce::Result execute() override;

    /** Reads the last answer: envelope, then every section and its entries, fetching the
        entries' thumbnails and gallery pictures as they are read. */
    juce::Result parse() override;

    /** Deletes the sections. */
    void clearParsedResults() override;

    void logParsedResponse() override;

    /** The body as sent: {"token":"T"} or {"token":"T","query":true}. */
    juce::String makeBody() const;

    bool getQuery() const noexcept                                    { return query; }
    const juce::String& getStatusCode() const noexcept                { return exchange.retStatusCode; }
    const juce::String& getExecutionTime() const noexcept             { return exchange.executionTime; }
    const juce::OwnedArray<ChartSection>& getSections() const noexcept { return sections; }

    static constexpr const char* requestPath = "/getOrvelantRetrieveChart";

private:
    bool query = false;
    juce::OwnedArray<ChartSection> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartServerTask)
};
