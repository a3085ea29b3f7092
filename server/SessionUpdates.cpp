/*
 * Finds out which products the server knows for the local files, and which updates exist for them.
 * requestUserState sends the paths in chunks, and loadUserState merges each chunk's answer into
 * installedProducts. While doing so it collects an updates check for each new entry with a history
 * file, then sends these as one batch through checkForUpdatesOrv. That nested batch has its own
 * exchange, so the user state answer stays intact for the logging that follows.
 */
#include "Session.h"
#include "JsonText.h"
#include "install/HistoryFile.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"

#include <unordered_set>

#include <juce_events/juce_events.h>

namespace
{
    /** The member at the position (counted from 0) of an object, or void. */
    juce::var memberAt (const juce::var& object, int index)
    {
        // Members are found by their order in the object, so a non-object or a position past the
        // end gives void. Void then reads as an empty text, as 0 or as no array, which is why the
        // callers below don't check each member.
        if (auto* o = object.getDynamicObject())
            if (index < o->getProperties().size())
                return o->getProperties().getValueAt (index);

        return {};
    }

    int memberCount (const juce::var& object)
    {
        auto* o = object.getDynamicObject();
        return o != nullptr ? o->getProperties().size() : 0;
    }
}

juce::String Session::makeUserStateItem (const juce::String& path)
{
    // The path goes out under the name masterId. For C:\A the item is {"masterId":"C:\\A"}.
    return "{\"masterId\":\"" + JsonText::escape (path) + "\"}";
}

bool Session::quitRequested() const
{
    // Asks without creating a message manager, as there may be none in a process without an event
    // loop. On a thread that JUCE didn't start, the thread check below answers false.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->hasStopMessageBeenSent())
            return true;

    return juce::Thread::currentThreadShouldExit();
}

//==============================================================================
juce::Result Session::requestUserState (const juce::String& userName, const juce::String& password,
                                        const Scanner& scanner)
{
    return requestUserState (userName, password, scanner.getProductFiles());
}

juce::Result Session::requestUserState (const juce::String& userName, const juce::String& password,
                                        const juce::StringArray& productFiles)
{
    log ("Session::requestUserState()");

    userStateItems.clear();
    // Kept for loadUserState, which checks history files only for paths found in this list.
    userStatePaths = productFiles;

    for (auto& path : productFiles)
        userStateItems.add (makeUserStateItem (path));

    // Emptied once, before the first chunk, since every chunk's answer adds to the same list. If a
    // later chunk fails, the products of the earlier ones remain.
    installedProducts.clear();

    // A setting of 0 or less sends one item per request. With 25 items and a size of 10, the
    // requests carry 10, 10 and 5 items; with no items, nothing is sent and the result is ok.
    const auto chunkSize = juce::jmax (1, settings != nullptr ? settings->chunkSize : 9999);
    const auto itemCount = userStateItems.size();
    int chunkNumber = 1;
    juce::StringArray chunk;

    log ("Chunk no.: 1");

    for (int i = 0; i < itemCount; ++i)
    {
        // Quitting is no failure: the result is ok, though the list then covers just the chunks
        // answered so far.
        if (quitRequested())
            return juce::Result::ok();

        chunk.add (userStateItems[i]);
        log (juce::String (i + 1) + ": " + userStateItems[i]);

        const bool isLast = i == itemCount - 1;
        const bool isFull = chunk.size() >= chunkSize;

        if (! isFull && ! isLast)
            continue;

        log ("Number of S2S files in request: " + juce::String (chunk.size()));

        Request request;
        request.path = "/getOrvelantMap";
        // The joined text is captured by value, so a repeat after a token renewal sends the same
        // chunk.
        request.makeBody = [this, items = chunk.joinIntoString (",")]
        {
            return tokenBodyStart() + ",\"items\":[" + items + "]}";
        };
        request.load = [this] { return loadUserState(); };
        request.userName = userName;
        request.password = password;

        auto outcome = runRequest (request, userStateExchange);

        if (outcome.failed())
            return outcome;

        logParsed ("Parsed response data", userStateExchange.parsed);

        if (isFull)
        {
            chunk.clear();

            if (! isLast)
                log ("Chunk no.: " + juce::String (++chunkNumber));
        }
    }

    return juce::Result::ok();
}

juce::Result Session::loadUserState()
{
    log ("Session::loadUserState()");

    auto outcome = ServerEnvelope::parseJson (userStateExchange);

    if (outcome.failed())
        return outcome;

    log ("Session::loadUserStateA()");
    // This answer is read by member position, here and in the loops below, so the order of its
    // members matters and their names don't.
    ServerEnvelope::readMembersByPosition (userStateExchange);

    if (! userStateExchange.retSuccess)
        return juce::Result::fail (userStateExchange.retStatusCode);

    juce::var payload;
    outcome = ServerEnvelope::getFourthPayload (userStateExchange, "loadUserState", payload);

    if (outcome.failed())
        return outcome;

    auto* products = memberAt (payload, 0).getArray();

    // An answer without a product list is a success that adds nothing.
    if (products == nullptr)
        return juce::Result::ok();

    // The updates checks log in with the stored credentials, not with those given to
    // requestUserState.
    const auto userName = settings != nullptr ? settings->userName : juce::String();
    const auto password = settings != nullptr ? settings->password : juce::String();

    // The paths this exchange sent, as letter case doesn't tell paths apart: looked up once per
    // entry of the answer, which may name hundreds.
    std::unordered_set<std::string> requestedPaths;

    for (auto& sent : userStatePaths)
        requestedPaths.insert (sent.toLowerCase().toStdString());

    // Each new entry with a history file gets its updates check, all of them sent together once
    // the answer has been read (the entries live as long as the installed products).
    std::vector<UpdatesCheck> checks;

    for (auto& productObject : *products)
    {
        if (memberCount (productObject) == 0)
        {
            log ("Product without members ignored: " + ServerEnvelope::valueToText (productObject));
            continue;
        }

        auto key = memberAt (productObject, 0).toString();
        // A product can come again in a later chunk. It is then found by its key, gets the newer
        // values and keeps the entries it already has.
        auto* product = InstalledProduct::find (installedProducts, key);

        if (product != nullptr)
        {
            log ("Product " + key + " already exists - data updated!");
        }
        else
        {
            product = new InstalledProduct();
            product->key = key;
            InstalledProduct::insertSorted (installedProducts, product);
        }

        // Members 1 to 3 become values[0] to values[2]; a missing one counts as 0.
        for (int i = 0; i < 3; ++i)
            product->values[i] = (int) memberAt (productObject, i + 1);

        auto* entryObjects = memberAt (productObject, 4).getArray();

        if (entryObjects == nullptr)
            continue;

        for (auto& entryObject : *entryObjects)
        {
            auto path = memberAt (entryObject, 0).toString();
            auto masterId = memberAt (entryObject, 3).toString();

            // An entry already known by path and master id is skipped whole, so it gets no second
            // updates check and no second thumbnail download.
            if (product->findEntry (path, masterId) != nullptr)
                continue;

            // Owned here until insertSorted takes it over at the end of the round. The object
            // itself doesn't move, so the pointer to its availableUpdates stored in checks stays
            // good.
            auto entry = std::make_unique<InstalledEntry>();
            entry->path = path;
            entry->name = memberAt (entryObject, 1).toString();
            entry->releaseId = memberAt (entryObject, 2).toString();
            entry->releaseMasterId = masterId;

            auto historyPath = entry->getHistoryPath();

            // The history file is read and sent to the server: only for a path this exchange
            // sent, never for one that the answer alone names.
            if (requestedPaths.count (path.toLowerCase().toStdString()) == 0)
                log ("Entry not requested - no updates check: " + path);
            else if (WinePaths::toHost (historyPath).existsAsFile())
                checks.push_back ({ &entry->availableUpdates, historyPath });

            // The fifth member, the thumbnail, is optional.
            if (memberCount (entryObject) > 4)
            {
                entry->thumbId = CatalogueEntry::toSlashes (memberAt (entryObject, 4).toString());

                if (entry->thumbId.isNotEmpty())
                    downloadThumbnail (entry->thumbId);
            }

            product->insertSorted (entry.release());
        }
    }

    // Failures of these checks don't fail the user state. With no checks collected, runRequests
    // returns without sending.
    checkForUpdatesOrv (checks, userName, password);
    return juce::Result::ok();
}

//==============================================================================
juce::Result Session::checkForUpdatesOrv (AvailableUpdates& updates, const juce::String& userName,
                                          const juce::String& password, const juce::String& historyPath)
{
    auto outcome = juce::Result::ok();
    // A batch of one. The callback runs before the call returns, so outcome is set by then.
    checkForUpdatesOrv ({ { &updates, historyPath } }, userName, password, &outcome);
    return outcome;
}

void Session::checkForUpdatesOrv (const std::vector<UpdatesCheck>& checks, const juce::String& userName,
                                  const juce::String& password, juce::Result* lastOutcome)
{
    std::vector<Request> requests;

    for (auto& check : checks)
    {
        log ("Session::checkForUpdatesOrv()");

        auto history = HistoryFile::loadText (check.historyPath);

        // The history goes into the body unquoted, as a JSON value of its own. A missing or blank
        // one must become null, or nothing would follow the colon.
        if (history.trim().isEmpty())
            history = "null";

        Request request;
        request.path = "/getOrvelantUpdates";
        request.makeBody = [this, history] { return tokenBodyStart() + ",\"history\":" + history + "}"; };
        // Copies the pointer out of the loop's check, so the loader goes on working after this
        // round.
        request.load = [this, updates = check.updates] { return loadUpdates (*updates); };
        request.userName = userName;
        request.password = password;
        requests.push_back (std::move (request));
    }

    // Runs right after each answer was read, in the order of checks, so updatesExchange belongs to
    // check i here.
    runRequests (requests, updatesExchange, [&] (size_t i, const juce::Result& outcome)
    {
        auto& updates = *checks[i].updates;

        if (outcome.failed() && updatesExchange.response.isEmpty())
        {
            // no answer at all: the parser never ran, so the failure is recorded here
            updates.succeeded = false;
            updates.statusCode = outcome.getErrorMessage();
            updates.executionTime.clear();
        }

        if (outcome.wasOk())
            logParsed ("Parsed response data (" + juce::String (updates.releases.size()) + " available updates)",
                       updatesExchange.parsed);

        // With several checks the last one wins, so this suits a batch of one.
        if (lastOutcome != nullptr)
            *lastOutcome = outcome;
    });
}

juce::Result Session::loadUpdates (AvailableUpdates& updates)
{
    log ("Session::loadUpdates()");

    auto outcome = ServerEnvelope::parseJson (updatesExchange);

    if (outcome.failed())
    {
        updates.succeeded = false;
        updates.statusCode = outcome.getErrorMessage();
        updates.executionTime.clear();
        return outcome;
    }

    ServerEnvelope::readMembersByName (updatesExchange);
    // Copied before the success test, so that a refused check also keeps its status code and
    // execution time for display.
    updates.succeeded = updatesExchange.retSuccess;
    updates.statusCode = updatesExchange.retStatusCode;
    updates.executionTime = updatesExchange.executionTime;

    if (! updates.succeeded)
        return juce::Result::fail (updates.statusCode);

    juce::var payload;
    outcome = ServerEnvelope::getFourthPayload (updatesExchange, "loadUpdates", payload);

    if (outcome.failed())
        return outcome;

    // Emptied only when a new list can be read: a refused check keeps the releases found earlier.
    updates.releases.clear();

    if (auto* elements = payload["histoRelease"].getArray())
    {
        for (auto& element : *elements)
        {
            auto* release = new UpdateRelease();
            release->releaseId = element["releaseId"].toString();
            release->releaseLongDesc = element["releaseLongDesc"].toString();
            release->releaseSize = (float) (double) element["releaseSize"];
            release->releaseDate = element["releaseDate"].toString();
            updates.insertSorted (release);
        }
    }

    return juce::Result::ok();
}
