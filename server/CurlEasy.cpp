/*
 * Carries out HTTP transfers on libcurl handles borrowed from a process-wide pool for the life of
 * one object. setRequest() and setBodyLimit() put options on the handle, then perform() runs one
 * curl_easy_perform per hop and decides after each answer whether to follow its redirect. While a
 * hop runs, libcurl calls back into the object: writeCallback() counts and checks the body before
 * the receiver sees it, progressCallback() asks whether to stop. Body, header list and error
 * buffer are members because libcurl keeps only pointers to them, so they have to outlast the
 * transfer.
 */
#include "CurlEasy.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
    /** The parts of an address that the redirect rules compare. */
    struct AddressParts
    {
        juce::String scheme, host;
        long port = 0;
        bool valid = false;
    };

    // The result stays invalid unless scheme, host and port could all be read. CURLU_DEFAULT_PORT
    // fills in the scheme's own port, so an https address without a port gives 443 and compares
    // equal to one that spells out :443.
    AddressParts partsOf (const juce::String& address)
    {
        AddressParts parts;
        auto* u = curl_url();

        if (u == nullptr)
            return parts;

        // Without CURLU_DEFAULT_SCHEME, CURLU_ALLOW_SPACE or CURLU_NON_SUPPORT_SCHEME: an address
        // without a scheme, with spaces or with a scheme libcurl doesn't know is no address.
        if (curl_url_set (u, CURLUPART_URL, address.toRawUTF8(), 0) == CURLUE_OK)
        {
            char* scheme = nullptr;
            char* host = nullptr;
            char* port = nullptr;

            if (curl_url_get (u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
                 && curl_url_get (u, CURLUPART_HOST, &host, 0) == CURLUE_OK
                 && curl_url_get (u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            {
                parts.scheme = juce::String (scheme).toLowerCase();
                parts.host = juce::String (host).toLowerCase();
                parts.port = (long) juce::String (port).getIntValue();
                parts.valid = parts.host.isNotEmpty();
            }

            curl_free (scheme);
            curl_free (host);
            curl_free (port);
        }

        curl_url_cleanup (u);
        return parts;
    }

    std::atomic<long> minimumBytesPerSecond { CurlEasy::MinimumRate().bytesPerSecond };
    std::atomic<int> minimumRateSeconds { CurlEasy::MinimumRate().seconds };

    bool isWebScheme (const juce::String& scheme)
    {
        return scheme == "http" || scheme == "https";
    }

    bool isRedirectStatus (long status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** Easy handles between transfers. A handle keeps its live connections and TLS sessions
        across curl_easy_reset, so handing the most recently used handle to the next transfer
        lets a session's requests, each on a thread of its own, run over one connection.
        A handle is used by one thread at a time; concurrent transfers take different handles. */
    class HandlePool
    {
    public:
        static HandlePool& get()
        {
            static HandlePool pool;
            return pool;
        }

        // Null when curl_easy_init fails, which is why the CurlEasy methods test the handle before
        // using it. A new handle is created outside the lock, so other threads aren't held up
        // meanwhile.
        CURL* take()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (! idle.empty())
                {
                    auto* handle = idle.back();
                    idle.pop_back();
                    return handle;
                }
            }

            return curl_easy_init();
        }

        // The reset comes before the handle is shared again: it drops the options that point into
        // the finished CurlEasy (callback context, body, headers, error buffer) while the
        // connections stay open.
        void giveBack (CURL* handle)
        {
            curl_easy_reset (handle);

            {
                const std::lock_guard<std::mutex> guard (lock);

                if (idle.size() < maxIdle)
                {
                    idle.push_back (handle);
                    return;
                }
            }

            curl_easy_cleanup (handle);
        }

    private:
        // curl_global_init must come before the first easy handle; take() is reached through
        // get(), whose static constructs the pool once even when threads race.
        HandlePool()
        {
            curl_global_init (CURL_GLOBAL_DEFAULT);
        }

        ~HandlePool()
        {
            for (auto* handle : idle)
                curl_easy_cleanup (handle);
        }

        static constexpr size_t maxIdle = 8;
        std::mutex lock;
        std::vector<CURL*> idle;
    };
}

CurlEasy::CurlEasy()  : handle (HandlePool::get().take())
{
}

void CurlEasy::setMinimumRate (MinimumRate rate)
{
    minimumBytesPerSecond = juce::jmax (1L, rate.bytesPerSecond);
    minimumRateSeconds = juce::jmax (1, rate.seconds);
}

CurlEasy::MinimumRate CurlEasy::getMinimumRate()
{
    return { minimumBytesPerSecond.load(), minimumRateSeconds.load() };
}

void CurlEasy::initialiseLibrary()
{
    HandlePool::get();
}

CurlEasy::~CurlEasy()
{
    // Handle first, list second: giveBack() resets the handle, so it no longer refers to the
    // header list when that is freed.
    if (handle != nullptr)
        HandlePool::get().giveBack (handle);

    curl_slist_free_all (headers);
}

bool CurlEasy::isWebAddress (const juce::String& address)
{
    auto parts = partsOf (address);
    return parts.valid && isWebScheme (parts.scheme);
}

void CurlEasy::setRequest (const juce::String& urlToUse, const juce::String& postData, const juce::String& extraHeaders)
{
    url = urlToUse;

    if (handle == nullptr)
        return;

    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);

    // Redirects are followed by perform(), hop by hop, so that each one is checked first.
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT, (long) timeoutSeconds);

    // A trickle that keeps the connection alive still ends: the stall limit is a minimum rate.
    const auto rate = getMinimumRate();
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, rate.bytesPerSecond);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, (long) rate.seconds);
    curl_easy_setopt (handle, CURLOPT_ERRORBUFFER, errorBuffer);

    body.clear();

    if (postData.isNotEmpty())
    {
        // CURLOPT_POSTFIELDS doesn't copy, so the bytes live in the member and must not change
        // while a transfer runs. Setting it also makes the request a POST.
        body = postData.toStdString();
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, body.data());
    }

    curl_slist_free_all (headers);
    headers = nullptr;

    for (auto& line : juce::StringArray::fromLines (extraHeaders))
        if (line.trim().isNotEmpty())
            headers = curl_slist_append (headers, line.trim().toRawUTF8());

    // The body goes out with the request: no waiting for a "100 Continue" first.
    headers = curl_slist_append (headers, "Expect:");
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers);
}

void CurlEasy::setReceiveBufferSize (int bytes)
{
    if (handle != nullptr)
        curl_easy_setopt (handle, CURLOPT_BUFFERSIZE, (long) bytes);
}

void CurlEasy::setBodyLimit (juce::int64 maxBytes, bool declaredLengthRequired)
{
    // Both are also kept here since an answer may come without a declared length; writeCallback()
    // then has to enforce them on the bytes that arrive.
    bodyLimit = maxBytes;
    lengthRequired = declaredLengthRequired;

    // An answer that declares more is refused before its body is read.
    if (handle != nullptr && maxBytes >= 0)
        curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxBytes);
}

bool CurlEasy::refuse (const juce::String& why)
{
    if (refusal.isEmpty())
        refusal = why;

    return false;
}

bool CurlEasy::isFollowedRedirect() const
{
    return isRedirectStatus (getStatusCode());
}

// Called by libcurl for each received piece; returning less than the piece's size makes
// curl_easy_perform fail with CURLE_WRITE_ERROR. The headers are in by then, so status and
// declared length can be asked here.
size_t CurlEasy::writeCallback (char* data, size_t size, size_t count, void* context)
{
    auto& self = *static_cast<CurlEasy*> (context);
    const auto bytes = size * count;

    // A redirect's own body is nobody's answer.
    if (self.isFollowedRedirect())
    {
        // Counted per hop; going over ends the transfer as a write error, without a refusal text.
        self.skippedRedirectBytes += bytes;
        return self.skippedRedirectBytes > maxRedirectBodyBytes ? 0 : bytes;
    }

    if (self.bodyLimit >= 0 || self.lengthRequired)
    {
        const auto declared = self.getDeclaredLength();

        // Checked before the piece is handed on: with a limit of 1000 and 900 received, a piece of
        // 200 makes 1100 and is refused whole, though the receiver already has the first 900.
        juce::String why;

        if (self.lengthRequired && declared < 0)
            why = "it declares no length";
        else if (self.bodyLimit >= 0 && self.received + (juce::int64) bytes > self.bodyLimit)
            why = "longer than " + juce::String (self.bodyLimit) + " bytes";
        else if (declared >= 0 && self.received + (juce::int64) bytes > declared)
            why = "longer than the " + juce::String (declared) + " bytes it declared";

        if (why.isNotEmpty())
        {
            self.refuse ("Answer refused, " + why + ": " + self.url);
            return 0;
        }
    }

    self.received += (juce::int64) bytes;

    if (self.receiver != nullptr && ! self.receiver (data, bytes))
    {
        self.stopped = true;
        return 0;   // anything short of the full count ends the transfer
    }

    return bytes;
}

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the stopped flag lets the
// caller tell this from a network failure.
int CurlEasy::progressCallback (void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& self = *static_cast<CurlEasy*> (context);

    if (self.stopCheck != nullptr && self.stopCheck())
    {
        self.stopped = true;
        return 1;
    }

    return 0;
}

// The returned text is the middle of perform()'s message, after "Redirect refused, ". The check of
// the target and the ban on leaving https hold for both rules.
juce::String CurlEasy::checkRedirect (RedirectRule rule, const juce::String& from, const juce::String& to, bool withBody)
{
    const auto a = partsOf (from), b = partsOf (to);

    if (! b.valid || ! isWebScheme (b.scheme))
        return "to an address that is not http or https";

    if (a.scheme == "https" && b.scheme != "https")
        return "from https to http";

    if (rule == RedirectRule::sameServer)
    {
        // Ports count only between equal schemes: http on port 80 to https on port 443 of the same
        // host passes, http on port 80 to http on port 8080 doesn't.
        if (! a.valid || a.host != b.host || (a.scheme == b.scheme && a.port != b.port))
            return "to another server";
    }
    else if (withBody)
    {
        // Under anyServer this holds even for a 303, which would have dropped the body, because
        // perform() asks before it does so.
        return "of a request with a body";
    }

    return {};
}

bool CurlEasy::perform (Receiver receiverToUse, StopCheck shouldStop)
{
    // The C callbacks get only this object, so both functions are parked in members; whatever they
    // capture stays alive until the next perform() or the destructor.
    receiver = std::move (receiverToUse);
    stopCheck = std::move (shouldStop);
    stopped = false;
    refusal.clear();
    errorBuffer[0] = 0;

    if (handle == nullptr)
        return false;

    // Nothing but the web: no file, no other protocol libcurl happens to speak.
    if (! isWebAddress (url))
        return refuse ("Address refused, not an http or https address: " + url);

    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &CurlEasy::writeCallback);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &CurlEasy::progressCallback);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, this);
    // libcurl has progress reporting off by default, and progressCallback() would then not be
    // called.
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);

    auto current = url;

    // hops is the number of redirects already followed. With maxRedirects at 5 up to six requests
    // go out; if the sixth answer redirects too, hops is 5 and the loop refuses.
    for (int hops = 0;; ++hops)
    {
        curl_easy_setopt (handle, CURLOPT_URL, current.toRawUTF8());
        received = 0;
        skippedRedirectBytes = 0;
        result = curl_easy_perform (handle);

        if (result == CURLE_FILESIZE_EXCEEDED)
            return refuse ("Answer refused, it declares more than " + juce::String (bodyLimit) + " bytes: " + current);

        if (result != CURLE_OK || ! isFollowedRedirect())
            break;

        char* location = nullptr;

        // With following switched off, libcurl reports here the target it would have gone to, a
        // relative Location already made absolute. The text belongs to the handle, so it is copied
        // before the next transfer.
        if (curl_easy_getinfo (handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
            break;   // a redirect status without a place to go: that is the answer

        const juce::String next (location);
        const auto status = getStatusCode();

        if (hops >= maxRedirects)
            return refuse ("Redirect refused, more than " + juce::String (maxRedirects) + " in a row: "
                             + current + " -> " + next);

        auto why = checkRedirect (redirectRule, current, next, ! body.empty());

        if (why.isNotEmpty())
            return refuse ("Redirect refused, " + why + ": " + current + " -> " + next);

        // As browsers do: only 307 and 308 repeat the request as it was.
        if (status != 307 && status != 308 && ! body.empty())
        {
            // Emptying body also tells checkRedirect() on later hops that none is sent any more.
            body.clear();
            curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
        }

        current = next;
    }

    return result == CURLE_OK && refusal.isEmpty();
}

int CurlEasy::getStatusCode() const
{
    long code = 0;

    if (handle != nullptr)
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);

    return (int) code;
}

juce::int64 CurlEasy::getDeclaredLength() const
{
    curl_off_t length = -1;

    if (handle != nullptr)
        curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

    return (juce::int64) length;
}

juce::String CurlEasy::getErrorText() const
{
    // The refusal comes first because libcurl itself knows at most a bare write error when this
    // class ended the transfer.
    if (refusal.isNotEmpty())
        return refusal;

    if (handle == nullptr)
        return "no transfer handle";

    return errorBuffer[0] != 0 ? juce::String (errorBuffer) : juce::String (curl_easy_strerror (result));
}

// Index 0 picks the first header of that name, and -1 the latest request on the handle.
juce::String CurlEasy::getResponseHeader (const char* name) const
{
    curl_header* header = nullptr;

    // The last request of the transfer: a redirect's hop is a transfer of its own here.
    if (handle == nullptr || curl_easy_header (handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK
         || header == nullptr || header->value == nullptr)
        return {};

    return juce::String::fromUTF8 (header->value, (int) juce::jmin ((size_t) 4096, strlen (header->value))).trim();
}
