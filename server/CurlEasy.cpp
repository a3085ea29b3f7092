#include "CurlEasy.h"

#include <mutex>
#include <vector>

namespace
{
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

void CurlEasy::initialiseLibrary()
{
    HandlePool::get();
}

CurlEasy::~CurlEasy()
{
    if (handle != nullptr)
        HandlePool::get().giveBack (handle);

    curl_slist_free_all (headers);
}

void CurlEasy::setRequest (const juce::String& url, const juce::String& postData, const juce::String& extraHeaders)
{
    if (handle == nullptr)
        return;

    curl_easy_setopt (handle, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) maxRedirects);
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT, (long) timeoutSeconds);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, (long) timeoutSeconds);
    curl_easy_setopt (handle, CURLOPT_ERRORBUFFER, errorBuffer);

    if (postData.isNotEmpty())
    {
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

size_t CurlEasy::writeCallback (char* data, size_t size, size_t count, void* context)
{
    auto& self = *static_cast<CurlEasy*> (context);
    const auto bytes = size * count;

    if (self.receiver != nullptr && ! self.receiver (data, bytes))
    {
        self.stopped = true;
        return 0;   // anything short of the full count ends the transfer
    }

    return bytes;
}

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

bool CurlEasy::perform (Receiver receiverToUse, StopCheck shouldStop)
{
    if (handle == nullptr)
        return false;

    receiver = std::move (receiverToUse);
    stopCheck = std::move (shouldStop);
    stopped = false;
    errorBuffer[0] = 0;

    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &CurlEasy::writeCallback);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &CurlEasy::progressCallback);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);

    result = curl_easy_perform (handle);
    return result == CURLE_OK;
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
    if (handle == nullptr)
        return "no transfer handle";

    return errorBuffer[0] != 0 ? juce::String (errorBuffer) : juce::String (curl_easy_strerror (result));
}
