#include "store/StoreServerImpl.h"
#include "store/ArchiveDamage.h"

#include <chrono>
#include <thread>
#include <random>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace juce;

namespace
{
    String toJuce (const std::string& s)        { return String::fromUTF8 (s.data(), (int) s.size()); }

    /** An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT". */
    String httpDate (Time t)
    {
        // The format holds whole seconds only. gmtime_r fills a local struct, where gmtime would
        // share one static result between the worker threads.
        const auto seconds = (std::time_t) (t.toMilliseconds() / 1000);
        std::tm parts {};
        gmtime_r (&seconds, &parts);
        char text[64] = {};
        std::strftime (text, sizeof (text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
        return text;
    }

    // The outcomes lead to different answers: a 206 with the piece, a 416, or the whole file as
    // though no range had been asked for.
    enum class RangeRequest { satisfiable, unsatisfiable, ignored };

    /** One byte range of a file of the given length: "bytes=a-", "bytes=a-b" or "bytes=-n".
        Several ranges, or what can't be read, are ignored (the whole file is sent). */
    RangeRequest parseByteRange (const String& header, int64 length, int64& from, int64& to)
    {
        auto spec = header.trim();

        if (! spec.startsWithIgnoreCase ("bytes=") || spec.containsChar (','))
            return RangeRequest::ignored;

        spec = spec.substring (6).trim();
        auto a = spec.upToFirstOccurrenceOf ("-", false, false).trim();
        auto b = spec.fromFirstOccurrenceOf ("-", false, false).trim();

        // Eighteen digits always fit into an int64, so the conversions below can't overflow; a
        // longer number counts as unreadable.
        auto isCount = [] (const String& t) { return t.isNotEmpty() && t.length() <= 18 && t.containsOnly ("0123456789"); };

        if (! spec.containsChar ('-') || (a.isNotEmpty() && ! isCount (a)) || (b.isNotEmpty() && ! isCount (b)) || (a.isEmpty() && b.isEmpty()))
            return RangeRequest::ignored;

        if (a.isEmpty())
        {
            const auto suffix = b.getLargeIntValue();

            if (suffix == 0 || length == 0)
                return RangeRequest::unsatisfiable;

            // "bytes=-200" of 1000 bytes means 800 to 999. A suffix longer than the file starts at
            // 0 and so covers all of it.
            from = jmax ((int64) 0, length - suffix);
            to = length - 1;
            return RangeRequest::satisfiable;
        }

        from = a.getLargeIntValue();
        // Both ends are inclusive, and an end beyond the file is pulled back: "bytes=900-2000" of
        // 1000 bytes gives 900 to 999.
        to = b.isEmpty() ? length - 1 : jmin (b.getLargeIntValue(), length - 1);

        // A range that runs backwards, such as "bytes=500-100", is malformed and ignored. That
        // differs from one that starts at or after the end of the file, which is well formed but
        // unsatisfiable. The end as written is compared here, not the one pulled back above.
        if (b.isNotEmpty() && b.getLargeIntValue() < from)
            return RangeRequest::ignored;

        return from < length ? RangeRequest::satisfiable : RangeRequest::unsatisfiable;
    }
    std::string toStd (const String& s)         { return s.toStdString(); }

    const char* faultName (StoreServer::AnswerFault f)
    {
        switch (f)
        {
            case StoreServer::AnswerFault::failureEnvelope: return "failureEnvelope";
            case StoreServer::AnswerFault::renamedPayload:  return "renamedPayload";
            case StoreServer::AnswerFault::threeMembers:    return "threeMembers";
            case StoreServer::AnswerFault::notJson:         return "notJson";
            case StoreServer::AnswerFault::emptyBody:       return "emptyBody";
            case StoreServer::AnswerFault::deeplyNested:    return "deeplyNested";
            case StoreServer::AnswerFault::cannedText:      return "cannedText";
            case StoreServer::AnswerFault::none:            break;
        }

        return "none";
    }

    // Looks the name up by asking faultName() for each candidate, so the texts stand in one place.
    // A new fault has to be added both to that switch and to this list. An unknown name leaves f
    // untouched, so the caller must check the return value before using it.
    bool answerFaultFromName (const String& name, StoreServer::AnswerFault& f)
    {
        for (auto candidate : { StoreServer::AnswerFault::none, StoreServer::AnswerFault::failureEnvelope,
                                StoreServer::AnswerFault::renamedPayload, StoreServer::AnswerFault::threeMembers,
                                StoreServer::AnswerFault::notJson, StoreServer::AnswerFault::emptyBody,
                                StoreServer::AnswerFault::deeplyNested, StoreServer::AnswerFault::cannedText })
        {
            if (name.equalsIgnoreCase (faultName (candidate)))
            {
                f = candidate;
                return true;
            }
        }

        return false;
    }

    bool providerFaultFromName (const String& name, StoreServer::ProviderFault& f)
    {
        static const std::pair<const char*, StoreServer::ProviderFault> names[] =
        {
            { "none",            StoreServer::ProviderFault::none },
            { "fail",            StoreServer::ProviderFault::fail },
            { "noContentLength", StoreServer::ProviderFault::noContentLength },
            { "shortBody",       StoreServer::ProviderFault::shortBody },
            { "corruptZip",      StoreServer::ProviderFault::corruptZip },
            { "corruptZipStored",   StoreServer::ProviderFault::corruptZipStored },
            { "corruptZipDeflated", StoreServer::ProviderFault::corruptZipDeflated },
            { "corruptZipCutShort", StoreServer::ProviderFault::corruptZipCutShort },
            { "slow",               StoreServer::ProviderFault::slow },
            { "paced",              StoreServer::ProviderFault::paced },
            { "stall",              StoreServer::ProviderFault::stall },
            { "dropAfter",          StoreServer::ProviderFault::dropAfter },
            { "rangeIgnored",       StoreServer::ProviderFault::rangeIgnored },
            { "changedFile",        StoreServer::ProviderFault::changedFile }
        };

        // As with the answer faults, f is written only on a match, and upper and lower case are
        // the same.
        for (auto& n : names)
        {
            if (name.equalsIgnoreCase (n.first))
            {
                f = n.second;
                return true;
            }
        }

        return false;
    }

    // Requests that carry a session token.
    const char* const tokenRequests[] =
    {
        "getOrvelantPurchased", "getOrvelantRetrieveQuery", "getOrvelantRetrieveChart",
        "getOrvelantRetrieveDetail", "getOrvelantMap", "getOrvelantUpdates", "getOrvelantVendor",
        "getOrvelantRetrieveNew", "getOrvelantRetrieveUpdate", "getOrvelantRetrieveUninstaller",
        "getOrvelantRetrieveHisto"
    };
}

//==============================================================================
String StoreServer::Impl::newSecret (int hexDigits)
{
    std::random_device device;
    String s;

    // Each round adds exactly 8 digits, since a small number is padded with zeros. For 20 digits
    // three rounds make 24, and the last 4 are cut off.
    while (s.length() < hexDigits)
        s << String::toHexString ((int) device()).paddedLeft ('0', 8);

    return s.substring (0, hexDigits);
}

// Replaces the password's characters in a logged request body by as many asterisks and leaves the
// rest as it was. The value is taken from the raw text, not from parsed JSON, so a body that
// doesn't parse can be handled too.
String StoreServer::Impl::maskPassword (const String& body)
{
    static const String key ("\"password\":\"");
    auto start = body.indexOf (key);

    if (start < 0)
        return body;

    start += key.length();
    auto end = start;

    // A backslash takes the next character with it, so an escaped quote doesn't end the value:
    // ab\"c is masked with five asterisks. When the body breaks off right after a backslash, end
    // passes its length by one, which the jmin below allows for.
    while (end < body.length() && body[end] != '"')
        end += body[end] == '\\' ? 2 : 1;

    return body.substring (0, start) + String::repeatedString ("*", jmax (0, jmin (end, body.length()) - start))
         + body.substring (end);
}

String StoreServer::Impl::providerAddressFor (const String& provider, const String& fileName) const
{
    return baseAddress() + "/providers/" + provider + "/" + fileName;
}

// Returns an empty text and fills in the user when the token is good, otherwise the status code
// for the failure envelope. The lock is held throughout, because the token's use count is changed
// here and the iterator must stay valid until the entry is erased.
String StoreServer::Impl::checkToken (const var& body, var& user)
{
    auto token = body["token"].toString();

    std::lock_guard<std::mutex> g (lock);
    auto it = tokens.find (token);

    if (token.isEmpty() || it == tokens.end())
        return "STATUS604";

    // The flag is used up by the first request that brings a known token. Requests with an unknown
    // token have already been turned away and leave it set for the next one.
    if (expireNext)
    {
        expireNext = false;
        tokens.erase (it);
        return "STATUS604";
    }

    auto& t = it->second;
    // The use is counted before the test, so with a limit of 3 the first three requests pass and
    // the fourth finds the token expired. A limit of 0 switches that kind of expiry off, for
    // requests and for seconds alike.
    ++t.uses;

    bool expired = (tokenLifetimeRequests > 0 && t.uses > tokenLifetimeRequests)
                || (tokenLifetimeSeconds > 0
                    && Time::getMillisecondCounter() - t.issuedAt > (uint32) tokenLifetimeSeconds * 1000u);

    if (expired)
    {
        tokens.erase (it);
        return "STATUS604";
    }

    // The token stores just the e-mail, and the record is looked up each time. A token whose user
    // isn't in the catalogue is refused like an unknown one.
    user = catalogue.findUser (t.email);
    return user.isObject() ? String() : String ("STATUS604");
}

// Wraps an answer in the JSON members the client expects, or spoils it as the fault set for this
// path demands. The fault is copied out under the lock, so the text can be built without holding
// up other requests.
String StoreServer::Impl::envelope (const StoreAnswer& answer, const String& path, double seconds)
{
    Fault fault;

    {
        std::lock_guard<std::mutex> g (lock);

        // No early exit: of several matching suffixes the last in the list wins, which is the one
        // set most recently.
        for (auto& f : answerFaults)
            if (path.endsWith (f.first))
                fault = f.second;
    }

    bool success = answer.success;
    auto code = answer.statusCode;
    auto payload = answer.payload.isVoid() ? StoreJson::object() : answer.payload;

    switch (fault.fault)
    {
        // These four leave at once because their body isn't an envelope at all. The nested one
        // opens 100000 arrays and closes none, and the canned one sends the text given with the
        // fault word for word.
        case AnswerFault::notJson:   return "<html><body>503 Service Unavailable</body></html>";
        case AnswerFault::emptyBody: return {};
        case AnswerFault::deeplyNested: return String::repeatedString ("[", 100000);
        case AnswerFault::cannedText: return fault.code;
        // The envelope stays well formed here and only its content turns into a failure, with
        // STATUS500 when the fault was set without a code.
        case AnswerFault::failureEnvelope:
            success = false;
            code = fault.code.isNotEmpty() ? fault.code : String ("STATUS500");
            payload = StoreJson::object();
            break;
        case AnswerFault::none:
        case AnswerFault::renamedPayload:
        case AnswerFault::threeMembers:
            break;
    }

    auto e = StoreJson::object();
    StoreJson::set (e, "retSuccess", success ? 1 : 0);
    StoreJson::set (e, "retStatusCode", code);
    // The time is sent as text with four decimals, so 0.01234 seconds appear as "0.0123".
    StoreJson::set (e, "executionTime", String (seconds, 4));

    // The renamed fault keeps four members but puts the payload under a name the client doesn't
    // look for; the other one leaves the payload out, so that three remain.
    if (fault.fault == AnswerFault::renamedPayload)
        StoreJson::set (e, "retData", payload);
    else if (fault.fault != AnswerFault::threeMembers)
        StoreJson::set (e, "retObject", payload);

    return JSON::toString (e, true);
}

//==============================================================================
void StoreServer::Impl::install (httplib::Server& server)
{
    // Wraps a handler with what the logged routes have in common: the log entry, the set delay,
    // the chance for serveAbuse() to answer instead, and the time measurement. The handler is
    // copied into the returned function, because that function lives in the server long after
    // install() has returned.
    auto logged = [this] (auto handler)
    {
        return [this, handler] (const httplib::Request& req, httplib::Response& res)
        {
            auto target = toJuce (req.target.empty() ? req.path : req.target);

            {
                std::lock_guard<std::mutex> g (lock);
                requestLog.add ({ toJuce (req.method), target, toJuce (req.body) });
            }

            int delay;
            {
                // The delay is copied so that the wait runs without the lock. Holding it would
                // stop the other workers, and the setters with them, for the whole delay.
                std::lock_guard<std::mutex> g (lock);
                delay = delayMs;
            }

            // (a stop ends the wait: a long delay must not hold the store's end)
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (delay);
                 ! stopping && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

            // The clock starts after the delay, so the handling time doesn't include it. It
            // doesn't include the streaming of archives either, since their content providers run
            // after the handler has returned.
            const auto started = std::chrono::steady_clock::now();

            if (! serveAbuse (target, res))
                handler (req, res);

            handlingMicroseconds += (std::int64_t) std::chrono::duration_cast<std::chrono::microseconds> (
                                        std::chrono::steady_clock::now() - started).count();
        };
    };

    auto api = logged ([this] (const httplib::Request& req, httplib::Response& res)
    {
        handleApi (req, res, toJuce (req.matches[1]));
    });

    auto media = logged ([this] (const httplib::Request& req, httplib::Response& res) { handleMedia (req, res); });
    auto provider = logged ([this] (const httplib::Request& req, httplib::Response& res) { handleProvider (req, res); });
    auto unknown = logged ([] (const httplib::Request&, httplib::Response& res)
    {
        res.status = 404;
        res.set_content ("<html><body>404 Not Found</body></html>", "text/html");
    });

    // The server tries the routes in the order they are added and takes the first that matches, so
    // the two catch-all routes must stay last. The control route isn't wrapped: its requests don't
    // show in the log, aren't delayed, and still get through when the other paths are set to
    // misbehave.
    server.Get (R"(/orvelant/media/(.+))", media);
    server.Get (R"(/orvelant/((?:get|set)Orvelant\w+))", api);
    server.Post (R"(/orvelant/((?:get|set)Orvelant\w+))", api);
    server.Get (R"(/providers/([^/]+)/(.+))", provider);
    server.Post ("/control", [this] (const httplib::Request& req, httplib::Response& res) { handleControl (req, res); });
    server.Get (R"(.*)", unknown);
    server.Post (R"(.*)", unknown);
}

// Answers one API call. The checks run from the outside in: known name, body present, body a JSON
// object, token valid, and only then the method itself. Refusals travel in the envelope; the HTTP
// status is 200 in each case, so a client has to read retSuccess.
void StoreServer::Impl::handleApi (const httplib::Request& req, httplib::Response& res, const String& name)
{
    auto started = Time::getMillisecondCounterHiRes();
    auto path = toJuce (req.path);
    auto bodyText = toJuce (req.body);

    var body;
    StoreAnswer answer;
    bool needsToken = std::any_of (std::begin (tokenRequests), std::end (tokenRequests),
                                   [&] (const char* n) { return name == n; });

    // A new method must be listed here or in tokenRequests as well as in the chain below. A name
    // that is in neither is refused, and one that is listed but not dispatched would send the
    // answer as it was constructed.
    bool known = needsToken || name == "setOrvelantLogin" || name == "getOrvelantRetrieveServerAddress"
                 || name == "getOrvelantRetrieveProviderAddress" || name == "getOrvelantVersion";

    if (! known)
    {
        answer = StoreAnswer::failure ("STATUS500");
    }
    else if (bodyText.trim().isEmpty() && name != "getOrvelantRetrieveServerAddress")
    {
        answer = StoreAnswer::failure ("STATUS500");
    }
    else if (bodyText.trim().isNotEmpty()
             && (JSON::parse (bodyText, body).failed() || ! body.isObject()))
    {
        answer = StoreAnswer::failure ("STATUS500");
    }
    else if (needsToken)
    {
        var user;
        auto tokenStatus = checkToken (body, user);

        if (tokenStatus.isNotEmpty())
            answer = StoreAnswer::failure (tokenStatus);
        else if (name == "getOrvelantPurchased")           answer = purchased (user, body);
        else if (name == "getOrvelantRetrieveQuery")       answer = search (user, body);
        else if (name == "getOrvelantRetrieveChart")       answer = chartAnswer (user, body);
        else if (name == "getOrvelantRetrieveDetail")      answer = detail (user, body);
        else if (name == "getOrvelantMap")                 answer = map (user, body);
        else if (name == "getOrvelantUpdates")             answer = updates (user, body);
        else if (name == "getOrvelantVendor")              answer = vendor (user);
        else if (name == "getOrvelantRetrieveNew")         answer = retrieveNew (user, body);
        else if (name == "getOrvelantRetrieveUpdate")      answer = retrieveUpdate (user, body);
        else if (name == "getOrvelantRetrieveUninstaller") answer = retrieveUninstaller (user, body);
        else if (name == "getOrvelantRetrieveHisto")       answer = retrieveHisto (user, body);
    }
    else if (name == "setOrvelantLogin")                    answer = login (body);
    else if (name == "getOrvelantRetrieveServerAddress")    answer = serverAddress();
    else if (name == "getOrvelantRetrieveProviderAddress")  answer = providerAddress (body);
    else if (name == "getOrvelantVersion")                  answer = version (body);

    auto seconds = (Time::getMillisecondCounterHiRes() - started) / 1000.0;
    res.status = 200;
    res.set_content (toStd (envelope (answer, path, seconds)), "application/json");
}

void StoreServer::Impl::handleMedia (const httplib::Request& req, httplib::Response& res)
{
    auto path = toJuce (req.matches[1]);

    // The pictures of the extra purchased products are the first item's under their own names.
    if (path.startsWith ("extra/") && ! catalogue.getItems().isEmpty())
        path = catalogue.getItems().getFirst()["thumbId"].toString();

    // An id that leads out of the media folder comes back as an empty File and ends in the same
    // 404 as a missing picture.
    auto file = catalogue.getMediaFile (path);

    if (! file.existsAsFile())
    {
        res.status = 404;
        res.set_content ("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }

    MemoryBlock data;
    file.loadFileAsData (data);
    res.set_content (static_cast<const char*> (data.getData()), data.getSize(),
                     file.hasFileExtension ("jpg;jpeg") ? "image/jpeg" : "image/png");
}

// Puts together the range faults whose name occurs anywhere in the path. Flags add up over all
// matches, while a positive cut length replaces the one from an earlier match. The result is a
// copy, so the caller can use it without the lock.
StoreServer::Impl::RangeFaults StoreServer::Impl::rangeFaultsFor (const String& path)
{
    std::lock_guard<std::mutex> g (lock);
    RangeFaults all;

    for (auto& [name, r] : rangeFaults)
    {
        if (path.contains (name))
        {
            all.dropAfter = r.dropAfter > 0 ? r.dropAfter : all.dropAfter;
            all.rangeIgnored = all.rangeIgnored || r.rangeIgnored;
            all.changedFile = all.changedFile || r.changedFile;
        }
    }

    return all;
}

StoreServer::ProviderFault StoreServer::Impl::providerFaultFor (const String& path)
{
    std::lock_guard<std::mutex> g (lock);
    auto fault = ProviderFault::none;

    // The last match wins here as well. The test is for containment, so a fault can be set for a
    // provider's name or for a part of a file name.
    for (auto& f : providerFaults)
        if (path.contains (f.first))
            fault = f.second;

    return fault;
}

// Serves an archive under a provider's address. It finds the file, lets the damaging faults answer
// from memory, works out which bytes were asked for, and then picks a content provider that sends
// them in the manner of the fault.
void StoreServer::Impl::handleProvider (const httplib::Request& req, httplib::Response& res)
{
    auto providerName = toJuce (req.matches[1]);
    auto fileName = toJuce (req.matches[2]);
    auto path = toJuce (req.path);

    File file;

    // The provider's name only has to be known; all of them serve the same files. The name without
    // ".zip" is the key into the catalogue's archive table.
    if (catalogue.getProviders().contains (providerName))
    {
        if (fileName == "orvelant.zip")
            file = catalogue.getProgramArchive();
        else if (fileName.endsWithIgnoreCase (".zip"))
            file = catalogue.getArchiveFile (fileName.dropLastCharacters (4));
    }

    const auto fault = providerFaultFor (path);

    if (! file.existsAsFile() || fault == ProviderFault::fail)
    {
        res.status = 404;
        res.set_content ("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }

    if (fault == ProviderFault::corruptZip || fault == ProviderFault::corruptZipStored
         || fault == ProviderFault::corruptZipDeflated || fault == ProviderFault::corruptZipCutShort)
    {
        serveDamaged (file, fault, res);
        return;
    }

    // Archives are streamed from disk in pieces, never held whole.
    auto stream = std::make_shared<FileInputStream> (file);
    const auto fileLength = (size_t) stream->getTotalLength();

    if (stream->failedToOpen())
    {
        res.status = 500;
        res.set_content ("<html><body>500 Internal Server Error</body></html>", "text/html");
        return;
    }

    // Ranges are answered here (If-Range, the faults), never by the HTTP library on its own.
    const auto range = rangeFaultsFor (path);
    const auto rangeHeader = req.get_header_value ("Range");
    // The library has already parsed the header into this list and would apply it again to the
    // body chosen below, cutting a piece out of the piece.
    const_cast<httplib::Request&> (req).ranges.clear();

    const auto modified = file.getLastModificationTime();
    // The tag is made of length and modification time in hex, so 1024 bytes give a tag beginning
    // with 400. It changes when the file is replaced, and stays the same between requests
    // otherwise.
    auto etag = "\"" + String::toHexString ((int64) fileLength) + "-" + String::toHexString (modified.toMilliseconds());

    if (range.changedFile)
    {
        std::lock_guard<std::mutex> g (lock);
        // Counting up gives each answer a tag of its own. A client that resumes with the tag of
        // its first answer then fails the If-Range test and gets the whole file again.
        etag << "-" << String (++fileChanges);
    }

    etag << "\"";
    const auto lastModified = httpDate (modified);
    res.set_header ("ETag", toStd (etag));
    res.set_header ("Last-Modified", toStd (lastModified));
    res.set_header ("Accept-Ranges", "bytes");

    size_t first = 0, last = fileLength > 0 ? fileLength - 1 : 0;
    bool partial = false;

    // With the chunked fault no length is announced, so ranges are left aside there and the whole
    // file is sent.
    if (! rangeHeader.empty() && ! range.rangeIgnored && fault != ProviderFault::noContentLength)
    {
        const auto ifRange = toJuce (req.get_header_value ("If-Range")).trim();
        // A resumed download must continue the same file. When If-Range names another tag or date,
        // both cases below fall through to the full answer, even for a range that would otherwise
        // earn a 416.
        const bool current = ifRange.isEmpty() || ifRange == etag || ifRange == lastModified;
        int64 from = 0, to = 0;

        switch (parseByteRange (toJuce (rangeHeader), (int64) fileLength, from, to))
        {
            case RangeRequest::satisfiable:
                if (current)
                {
                    partial = true;
                    first = (size_t) from;
                    last = (size_t) to;
                }
                break;

            case RangeRequest::unsatisfiable:
                if (current)
                {
                    res.status = 416;
                    res.set_header ("Content-Range", "bytes */" + std::to_string (fileLength));
                    res.set_content ("<html><body>416 Range Not Satisfiable</body></html>", "text/html");
                    return;
                }
                break;

            case RangeRequest::ignored:
                break;
        }
    }

    // Both ends are inclusive, so 100 to 199 makes 100 bytes. The empty file needs its own case,
    // as first and last are both 0 there and would give 1.
    const auto bodyLength = fileLength == 0 ? (size_t) 0 : last - first + 1;

    if (partial)
    {
        res.status = 206;
        res.set_header ("Content-Range", "bytes " + std::to_string (first) + "-" + std::to_string (last) + "/" + std::to_string (fileLength));
    }

    // The content providers run after this function has returned, so they capture by value, and
    // the shared pointer keeps the stream open until the last copy is gone. The counter is a
    // member of this object, so a pointer to it stays good.
    auto* sent = &providerBytesSent;
    const auto dropAfter = (size_t) range.dropAfter;

    // Sends the next piece of the body from offset on (at most pieceBytes), of its first limit
    // bytes (the whole body when limit is 0); dropAfter cuts every answer short.
    auto sendFrom = [stream, first, bodyLength, sent, dropAfter] (size_t offset, size_t limit, httplib::DataSink& sink,
                                                                    size_t pieceBytes = (size_t) streamPieceBytes)
    {
        auto end = limit > 0 ? jmin (bodyLength, limit) : bodyLength;

        // The cut counts from the start of each answer, not of the file. With a cut of 300, a
        // 1000-byte archive stops at 300, and a client that resumes from there gets 300 more.
        if (dropAfter > 0)
            end = jmin (end, dropAfter);

        // Returning false tells the library to give up the transfer. When fewer bytes than
        // announced have gone out, the client sees the connection break.
        if (offset >= end)
            return false;

        // Offsets count from the start of the body, and first moves them to the place in the file.
        // While pieces follow one another the stream is already there and no seek is made.
        if ((size_t) stream->getPosition() != first + offset && ! stream->setPosition ((int64) (first + offset)))
            return false;

        HeapBlock<char> piece (pieceBytes);
        auto read = stream->read (piece.get(), (int) jmin (pieceBytes, end - offset));

        // The bytes are counted only after the sink has taken them, so a client that has gone away
        // doesn't raise the total.
        if (read <= 0 || ! sink.write (piece.get(), (size_t) read))
            return false;

        *sent += read;
        return true;
    };

    const auto length = bodyLength;   // the faults below shape the body

    switch (fault)
    {
        case ProviderFault::noContentLength:
            // Without an announced length the end must be marked with done(). Returning false here
            // instead would break the connection off and make a complete body look cut short.
            res.set_chunked_content_provider ("application/zip", [sendFrom, length] (size_t offset, httplib::DataSink& sink)
            {
                if (offset < length)
                    return sendFrom (offset, 0, sink);

                sink.done();
                return true;
            });
            return;

        case ProviderFault::shortBody:
            res.set_content_provider (length, "application/zip", [sendFrom, length] (size_t offset, size_t, httplib::DataSink& sink)
            {
                // announces the full length, then drops the connection halfway
                return sendFrom (offset, length / 2, sink);
            });
            return;

        case ProviderFault::slow:
        case ProviderFault::paced:
        {
            // slow: about 20 KiB a second, so that a test can stop or close in the middle of a
            // download; paced: any archive in about 3 seconds, so that a test sees the progress
            // move and the download still ends
            const auto step = fault == ProviderFault::slow ? (size_t) 2048 : jmax ((size_t) 1, (length + 39) / 40);
            const auto pause = std::chrono::milliseconds (fault == ProviderFault::slow ? 100 : 75);

            res.set_content_provider (length, "application/zip", [sendFrom, length, step, pause] (size_t offset, size_t, httplib::DataSink& sink)
            {
                std::this_thread::sleep_for (pause);
                // The client may have left during the pause, so the sink is asked before more is
                // read from the disk.
                return sink.is_writable() && sendFrom (offset, 0, sink, step);
            });
            return;
        }

        case ProviderFault::stall:
            res.set_content_provider (length, "application/zip", [this, sendFrom, length, path] (size_t offset, size_t, httplib::DataSink& sink)
            {
                // a transfer that hangs: the client has started its file and waits for the rest
                if (offset == 0)
                    return sendFrom (0, jmin ((size_t) 2048, length / 2), sink);

                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

                // Short sleeps let the hang end early: on stop(), when the client leaves, or when
                // a test sets another fault for this path. The fault is read anew in each round,
                // under a lock that isn't held while sleeping. Whatever ends the wait, the
                // transfer is then given up.
                while (! stopping && sink.is_writable() && std::chrono::steady_clock::now() < giveUp
                        && providerFaultFor (path) == ProviderFault::stall)
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));

                return false;
            });
            return;

        default:
            res.set_content_provider (length, "application/zip", [sendFrom] (size_t offset, size_t, httplib::DataSink& sink)
            {
                return sendFrom (offset, 0, sink);
            });
            return;
    }
}

// Sends a damaged copy of the archive with a length that matches it, so the download itself
// succeeds and the damage shows only when the file is opened or unpacked. The archive is held in
// memory as a whole, and the file on disk isn't touched.
void StoreServer::Impl::serveDamaged (const File& file, ProviderFault fault, httplib::Response& res)
{
    MemoryBlock block;
    file.loadFileAsData (block);
    MemoryBlock damaged;

    if (fault == ProviderFault::corruptZip)
    {
        // Nothing of the archive is left but its signature.
        damaged = block;
        auto* bytes = static_cast<char*> (damaged.getData());

        // The filling depends on the position alone, so each run gives the same bytes and the
        // length stays that of the real archive.
        for (size_t i = 4; i < damaged.getSize(); ++i)
            bytes[i] = (char) (0x5a ^ (i & 0xff));
    }
    else
    {
        auto kind = fault == ProviderFault::corruptZipStored   ? ArchiveDamage::Kind::flipStoredByte
                  : fault == ProviderFault::corruptZipDeflated ? ArchiveDamage::Kind::flipDeflatedByte
                                                               : ArchiveDamage::Kind::cutDeflateStream;

        // A fault that can't be applied must not pass for an intact download.
        if (! ArchiveDamage::apply (block, kind, damaged))
        {
            res.status = 500;
            res.set_content ("<html><body>500 The archive holds no entry this fault applies to</body></html>", "text/html");
            return;
        }
    }

    res.set_content (static_cast<const char*> (damaged.getData()), damaged.getSize(), "application/zip");
}

void StoreServer::Impl::handleControl (const httplib::Request& req, httplib::Response& res)
{
    // A body that doesn't parse gives an empty action here and is turned down below, before the
    // lock is taken and any setting is changed.
    var body;
    auto result = JSON::parse (toJuce (req.body), body);
    auto action = body["action"].toString();
    auto reply = StoreJson::object();
    StoreJson::set (reply, "ok", true);

    auto fail = [&] (const String& message)
    {
        res.status = 400;
        auto e = StoreJson::object();
        StoreJson::set (e, "ok", false);
        StoreJson::set (e, "error", message);
        res.set_content (toStd (JSON::toString (e, true)), "application/json");
    };

    if (result.failed() || ! body.isObject())
        return fail ("the body must be a JSON object with an \"action\"");

    // A unique_lock, because some branches have to release it for a while: the owner's setters
    // take the same mutex, and calling one with the lock held would block this worker for good.
    std::unique_lock<std::mutex> g (lock);

    // A missing number reads as 0 and a negative one is raised to it, so leaving the member out
    // switches the setting off.
    if (action == "failNextLogins")            failingLogins = jmax (0, (int) body["count"]);
    else if (action == "expireNextToken")      expireNext = true;
    else if (action == "delay")                delayMs = jmax (0, (int) body["milliseconds"]);
    else if (action == "extraPurchased")       extraPurchased = jmax (0, (int) body["count"]);
    else if (action == "serverAddress")        redirectAddress = body["url"].toString();
    else if (action == "tokenLifetime")
    {
        tokenLifetimeRequests = jmax (0, (int) body["requests"]);
        tokenLifetimeSeconds = jmax (0, (int) body["seconds"]);
    }
    else if (action == "programVersion")
    {
        programVersions[(int) body["channel"]] = body["version"].toString();
    }
    else if (action == "answerFault")
    {
        AnswerFault f;

        // A fault needs a path, since an empty suffix would match each request.
        if (! answerFaultFromName (body["fault"].toString(), f) || body["path"].toString().isEmpty())
            return fail ("answerFault needs \"path\" and a known \"fault\"");

        // The setter takes the mutex itself. It is locked again afterwards so that all branches
        // leave in the same state.
        g.unlock();
        owner->setAnswerFault (body["path"].toString(), f, body["code"].toString());
        g.lock();
    }
    else if (action == "providerFault")
    {
        ProviderFault f;

        if (! providerFaultFromName (body["fault"].toString(), f) || body["provider"].toString().isEmpty())
            return fail ("providerFault needs \"provider\" and a known \"fault\"");

        g.unlock();
        // The byte count matters to dropAfter alone, and the setter disregards it for other
        // faults.
        owner->setProviderFault (body["provider"].toString(), f, (int64) body["bytes"]);
        g.lock();
    }
    else if (action == "abuse")
    {
        static const std::pair<const char*, Abuse> names[] =
        {
            { "none", Abuse::none }, { "silent", Abuse::silent }, { "trickle", Abuse::trickle },
            { "endlessChunked", Abuse::endlessChunked }, { "hugeLength", Abuse::hugeLength },
            { "redirect", Abuse::redirect }
        };

        auto found = std::find_if (std::begin (names), std::end (names),
                                   [&] (auto& n) { return body["abuse"].toString().equalsIgnoreCase (n.first); });

        if (found == std::end (names) || body["path"].toString().isEmpty())
            return fail ("abuse needs \"path\" and a known \"abuse\"");

        g.unlock();
        owner->setAbuse (body["path"].toString(), found->second, body["target"].toString());
        g.lock();
    }
    else if (action == "reset")
    {
        g.unlock();
        owner->resetFaults();
        g.lock();
    }
    else if (action == "requestLog")
    {
        Array<var> entries;

        for (auto& r : requestLog)
        {
            auto e = StoreJson::object();
            StoreJson::set (e, "method", r.method);
            StoreJson::set (e, "path", r.path);
            // The log keeps bodies as they arrived; the masking is applied here, when they are
            // given out over HTTP.
            StoreJson::set (e, "body", maskPassword (r.body));
            entries.add (e);
        }

        StoreJson::set (reply, "requests", entries);
        StoreJson::set (reply, "handlingMilliseconds", (double) handlingMicroseconds.load() / 1000.0);
    }
    else if (action == "clearRequestLog")
    {
        requestLog.clear();
    }
    else
    {
        return fail ("unknown action \"" + action + "\"");
    }

    res.set_content (toStd (JSON::toString (reply, true)), "application/json");
}

//==============================================================================
StoreServer::StoreServer() : impl (std::make_unique<Impl>())
{
    impl->owner = this;
}

StoreServer::~StoreServer()
{
    stop();
}

bool StoreServer::start (const File& catalogueFolder, int port)
{
    // Starting again on a running store ends the old server first, so the catalogue is never
    // reloaded under requests in progress.
    stop();

    if (impl->catalogue.load (catalogueFolder).failed())
        return false;

    auto server = std::make_unique<httplib::Server>();
    server->set_tcp_nodelay (true);

    // The HTTP library's default lets a second server bind the same port (SO_REUSEPORT), and the
    // kernel then shares the connections between them: a client would meet two stores with
    // different tokens. Only a quick restart on the same port is allowed (SO_REUSEADDR).
    server->set_socket_options ([] (int sock)
    {
        int yes = 1;
        ::setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });

    // A client's requests share its connection for as long as it keeps it open; each open
    // connection holds one worker while it waits for the next request.
    server->set_keep_alive_max_count (100000);
    impl->acceptedConnections = 0;
    impl->handlingMicroseconds = 0;
    // The library calls this when it begins to listen and takes over the queue. The queue is given
    // the connection counter by the outer object, which is why the counter is set to 0 before.
    server->new_task_queue = [this] { return new Impl::CountingTaskQueue (impl->acceptedConnections); };
    impl->install (*server);

    // Port 0 leaves the choice to the system, and the number it gave is kept for the base address.
    // Binding happens on the caller's thread, so a port in use is reported by the return value and
    // not lost in the listening thread.
    int bound = port == 0 ? server->bind_to_any_port ("127.0.0.1")
                          : (server->bind_to_port ("127.0.0.1", port) ? port : -1);

    if (bound <= 0)
        return false;

    impl->port = bound;
    // The thread gets a bare pointer, so the server must stay alive until stop() has joined it.
    impl->http = std::move (server);
    impl->thread = std::thread ([s = impl->http.get()] { s->listen_after_bind(); });

    // stop() only reaches a server that has started listening
    for (int i = 0; i < 500 && ! impl->http->is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    return true;
}

void StoreServer::Impl::closeOpenConnections() const
{
    // The sockets the server accepted are this process's connected sockets whose own end is the
    // server's port; a client socket's own end is a port of its own.
    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (folder))
        {
            // Entries such as "." turn into 0 here and are left out by the checks below, which
            // also pass over the three standard streams.
            const auto fd = String (entry->d_name).getIntValue();
            sockaddr_in own {}, peer {};
            socklen_t ownLength = sizeof (own), peerLength = sizeof (peer);

            // getpeername() succeeds only for a connected socket, so the listening one is left
            // alone. The port is stored in network order and has to be converted before it is
            // compared. The sockets are shut down and not closed: the workers still own the
            // descriptors, and a number closed here could be given to another file while a worker
            // uses it.
            if (fd > 2 && String (entry->d_name).containsOnly ("0123456789")
                 && getsockname (fd, reinterpret_cast<sockaddr*> (&own), &ownLength) == 0
                 && own.sin_family == AF_INET && ntohs (own.sin_port) == port
                 && getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) == 0)
                shutdown (fd, SHUT_RDWR);
        }

        closedir (folder);
    }
}

void StoreServer::stop()
{
    if (impl->http != nullptr)
    {
        // The flag is raised first, so that delays and stalled transfers end by themselves and
        // their workers can finish. It is lowered again only after the join, which lets the same
        // object be started once more.
        impl->stopping = true;
        impl->http->stop();

        // A worker waiting for the next request of a kept-alive connection would otherwise
        // wait out the keep-alive time before the server can end.
        impl->closeOpenConnections();

        if (impl->thread.joinable())
            impl->thread.join();

        // Only now has the thread that uses this server ended.
        impl->http.reset();
        impl->stopping = false;
    }
}

int StoreServer::getPort() const                  { return impl->port; }
int StoreServer::getAcceptedConnections() const   { return impl->acceptedConnections.load(); }
double StoreServer::getHandlingMilliseconds() const { return (double) impl->handlingMicroseconds.load() / 1000.0; }
String StoreServer::getBaseAddress() const        { return impl->baseAddress(); }

File StoreServer::getDemoCatalogue()
{
   #ifdef ORVELANT_DEMO_CATALOGUE
    // The folder is fixed when the program is built; a build without the macro gets an empty File.
    return File (ORVELANT_DEMO_CATALOGUE);
   #else
    return {};
   #endif
}

Array<StoreServer::LoggedRequest> StoreServer::getRequestLog() const
{
    // The log is copied while the lock is held, so the caller can go through it while requests
    // keep arriving.
    std::lock_guard<std::mutex> g (impl->lock);
    return impl->requestLog;
}

void StoreServer::clearRequestLog()
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->requestLog.clear();
}

void StoreServer::setTokenLifetime (int requests, int seconds)
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->tokenLifetimeRequests = jmax (0, requests);
    impl->tokenLifetimeSeconds = jmax (0, seconds);
}

void StoreServer::failNextLogins (int n)
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->failingLogins = jmax (0, n);
}

void StoreServer::expireNextToken()
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->expireNext = true;
}

void StoreServer::setAnswerFault (const String& pathSuffix, AnswerFault fault, const String& code)
{
    std::lock_guard<std::mutex> g (impl->lock);
    auto& faults = impl->answerFaults;

    // Going backwards keeps the remaining indices valid when an element is removed. An older fault
    // for the same suffix is replaced this way, and "none" just removes it.
    for (int i = faults.size(); --i >= 0;)
        if (faults.getReference (i).first == pathSuffix)
            faults.remove (i);

    if (fault != AnswerFault::none)
        faults.add ({ pathSuffix, { fault, code } });
}

void StoreServer::setProviderFault (const String& providerName, ProviderFault fault, int64 bytes)
{
    std::lock_guard<std::mutex> g (impl->lock);
    auto& faults = impl->providerFaults;

    // Clearing a provider has to cover both lists, since the range faults are kept apart from the
    // others.
    if (fault == ProviderFault::none)
        impl->rangeFaults.erase (providerName);

    if (fault == ProviderFault::dropAfter || fault == ProviderFault::rangeIgnored || fault == ProviderFault::changedFile)
    {
        // Range faults add to each other and leave the ordinary fault in place, so a provider can
        // be paced and drop its connection as well. That is why this branch returns before the
        // replacement below. A byte count of 0 takes the cut back without touching the flags.
        auto& r = impl->rangeFaults[providerName];

        if (fault == ProviderFault::dropAfter)     r.dropAfter = jmax ((int64) 0, bytes);
        if (fault == ProviderFault::rangeIgnored)  r.rangeIgnored = true;
        if (fault == ProviderFault::changedFile)   r.changedFile = true;

        return;
    }

    for (int i = faults.size(); --i >= 0;)
        if (faults.getReference (i).first == providerName)
            faults.remove (i);

    if (fault != ProviderFault::none)
        faults.add ({ providerName, fault });
}

int64 StoreServer::getProviderBytesSent() const
{
    return impl->providerBytesSent.load();
}

void StoreServer::resetProviderBytesSent()
{
    impl->providerBytesSent = 0;
}

void StoreServer::setDelay (int milliseconds)
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->delayMs = jmax (0, milliseconds);
}

void StoreServer::setExtraPurchasedItems (int count)
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->extraPurchased = jmax (0, count);
}

void StoreServer::resetFaults()
{
    // Token lifetimes, program versions and the retrieved server address aren't faults in this
    // sense and keep their values, as do the request log and the counters.
    std::lock_guard<std::mutex> g (impl->lock);
    impl->failingLogins = 0;
    impl->expireNext = false;
    impl->answerFaults.clear();
    impl->providerFaults.clear();
    impl->rangeFaults.clear();
    impl->abuses.clear();
    impl->delayMs = 0;
    impl->extraPurchased = 0;
}

void StoreServer::setRetrievedServerAddress (const String& url)
{
    std::lock_guard<std::mutex> g (impl->lock);
    impl->redirectAddress = url;
}

void StoreServer::setProgramVersion (int channel, const String& version)
{
    std::lock_guard<std::mutex> g (impl->lock);
    // A later call for the same channel replaces the earlier version.
    impl->programVersions[channel] = version;
}
