/*
 * Requests the store's charts and turns the answer into sections of catalogue entries. execute
 * sends a body made from the session's token and the query flag, and parse reads the payload from
 * the shared exchange. While filling the entries, parse also asks the session for the pictures
 * they name. Sections from an earlier answer are replaced only once the new envelope has been read
 * successfully.
 */
#include "ChartServerTask.h"
#include "Session.h"

ChartServerTask::ChartServerTask (Session* sessionToUse)
    : ServerTask (sessionToUse)
{
}

ChartServerTask::~ChartServerTask() = default;

void ChartServerTask::setParameters (const juce::String& newUserName, const juce::String& newPassword, bool newQuery)
{
    userName = newUserName;
    password = newPassword;
    query = newQuery;
}

juce::String ChartServerTask::makeBody() const
{
    // The session's text has to leave its JSON object open, because the closing brace is added
    // here in both cases. Of the three parameters, only query goes into this body.
    return session->tokenBodyStart() + (query ? ",\"query\":true}" : "}");
}

juce::Result ChartServerTask::execute()
{
    log ("ChartServerTask::execute()");
    // The body is passed as a function, so it is built when runRequest calls it, from the values
    // held at that moment.
    return runRequest (requestPath, [this] { return makeBody(); });
}

juce::Result ChartServerTask::parse()
{
    log ("ChartServerTask::parse()");

    juce::var payload;
    auto outcome = ServerEnvelope::readNamedPayload (exchange, payload);

    // Returning before the clear keeps the previous sections when the envelope reports a failure.
    if (outcome.failed())
        return outcome;

    clearParsedResults();

    auto* chart = payload["chart"].getArray();

    // An answer without a chart array counts as success and leaves the list empty.
    if (chart == nullptr)
        return juce::Result::ok();

    for (auto& sectionObject : *chart)
    {
        auto* section = sections.add (new ChartSection());
        section->chartShortDesc = sectionObject["chartShortDesc"].toString();
        section->chartLongDesc = sectionObject["chartLongDesc"].toString();

        // Looking up a missing member gives an empty var, so this chain needs no check at each
        // level. A section without items stays in the list with no entries.
        auto* elements = sectionObject["items"]["item"].getArray();

        if (elements == nullptr)
            continue;

        for (auto& element : *elements)
        {
            auto* entry = section->entries.add (new CatalogueEntry());
            auto& item = element["item"];
            // The target mask isn't read, so it stays 0 in chart entries.
            entry->fillItem (item, false);
            entry->itemTypeCopy = item["itemTypeFlag"].toString();
            entry->developer = item["itemDeveloperId"].toString();
            entry->fillRelease (element["release"], true);
            entry->fillElementLevel (element, true);

            if (element["detail"].isObject())
                entry->fillDetail (element["detail"]);

            // The identifier already has forward slashes here, so the session is asked for it in
            // the form the entry stores. An empty one starts no download.
            if (entry->thumbId.isNotEmpty())
                session->downloadThumbnail (entry->thumbId);

            if (entry->galleryId.isNotEmpty())
                session->downloadThumbnail (entry->galleryId);
        }
    }

    return juce::Result::ok();
}

void ChartServerTask::clearParsedResults()
{
    sections.clear();
}

void ChartServerTask::logParsedResponse()
{
    session->logParsed ("Parsed ChartServerTask response data", exchange.parsed);
}
