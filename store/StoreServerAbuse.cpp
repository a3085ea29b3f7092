/*
 * Answers chosen paths with misbehaviour instead of a proper reply: a stall, a drip of blanks, an
 * endless or a far too long body, or a redirect. The switched-on abuses sit in one list of path
 * texts, changed and read under the Impl's lock. The bodies come from callbacks that the HTTP
 * library runs after serveAbuse has returned, and these don't take that lock. The stall and the
 * callbacks watch the stopping flag, so that a client still reading can't hold up the server's
 * end.
 */
#include "store/StoreServerImpl.h"

#include <chrono>
#include <thread>

using namespace juce;

namespace
{
    const std::string& fillerPiece()
    {
        // Blanks: whatever reads them as JSON reads nothing but white space.
        static const std::string piece (65536, ' ');
        return piece;
    }

    // The cast makes the whole product size_t arithmetic; 5368709120 would overflow an int.
    constexpr size_t hugeLength = (size_t) 5 * 1024 * 1024 * 1024;
}

void StoreServer::setAbuse (const String& pathPart, Abuse abuse, const String& target)
{
    std::lock_guard<std::mutex> g (impl->lock);
    auto& abuses = impl->abuses;

    // Dropping the old entry first keeps one per path text and puts a renewed one last, where
    // abuseFor prefers it. The loop runs backwards because a removal shifts the later indices.
    for (int i = abuses.size(); --i >= 0;)
        if (abuses.getReference (i).first == pathPart)
            abuses.remove (i);

    if (abuse != Abuse::none)
        abuses.add ({ pathPart, { abuse, target } });
}

StoreServer::Abuse StoreServer::Impl::abuseFor (const String& path, String* target)
{
    std::lock_guard<std::mutex> g (lock);
    auto abuse = Abuse::none;

    for (auto& a : abuses)
    {
        if (path.contains (a.first))
        {
            abuse = a.second.first;

            if (target != nullptr)
                *target = a.second.second;
        }
    }

    return abuse;
}

bool StoreServer::Impl::serveAbuse (const String& path, httplib::Response& res)
{
    String target;
    const auto abuse = abuseFor (path, &target);

    switch (abuse)
    {
        case Abuse::none:
            return false;

        case Abuse::silent:
        {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

            // Asked again every 20 ms, so switching the abuse off frees the requests already held.
            while (! stopping && std::chrono::steady_clock::now() < giveUp && abuseFor (path) == Abuse::silent)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            res.status = 503;
            res.set_header ("Connection", "close");
            return true;
        }

        case Abuse::trickle:
            res.set_content_provider (1024 * 1024, "application/json", [this] (size_t, size_t, httplib::DataSink& sink)
            {
                // 50 naps of 20 ms make one blank a second, yet a stop is noticed within about 20
                // ms.
                for (int i = 0; i < 50 && ! stopping; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));

                return ! stopping && sink.is_writable() && sink.write (" ", 1);
            });
            return true;

        case Abuse::endlessChunked:
            res.set_chunked_content_provider ("application/json", [this] (size_t, httplib::DataSink& sink)
            {
                return ! stopping && sink.write (fillerPiece().data(), fillerPiece().size());
            });
            return true;

        case Abuse::hugeLength:
            res.set_content_provider (hugeLength, "application/json", [this] (size_t, size_t length, httplib::DataSink& sink)
            {
                // length is what is still owed, so the last piece must be cut to it.
                return ! stopping && sink.write (fillerPiece().data(), std::min (length, fillerPiece().size()));
            });
            return true;

        case Abuse::redirect:
            res.status = 307;
            res.set_header ("Location", target.toStdString());
            res.set_content ("<html><body>307 Temporary Redirect</body></html>", "text/html");
            return true;
    }

    return false;
}
