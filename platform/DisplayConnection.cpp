/*
 * Asks through libX11, loaded at run time, whether an X display opens, and reads the server's
 * resource string. A check that reaches the display stores that string under seenLock, and later
 * reads are answered from the store. Without such a check, a read opens and closes a connection of
 * its own and returns empty text when that fails. The check therefore has to come first for the
 * second connection to be spared.
 */
#include "DisplayConnection.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace
{
    constexpr size_t resourcesLimit = 256 * 1024;

    /** The resource database as read by the start-up's check, when it made one: the program's
        own toolkit connects right after, and a second connection of ours would only delay the
        window. */
    std::mutex seenLock;
    // Kept apart from the text, because an empty database is a valid answer too and must not lead
    // to a second connection.
    bool resourcesSeen = false;
    std::string seenResources;

    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    using Resources = char* (*) (void*);

    // A database longer than maxBytes is cut at that byte, even in the middle of a line. A missing
    // function or a null database gives an empty string.
    std::string copyResources (void* connection, Resources resources, size_t maxBytes)
    {
        // The string belongs to the connection: copied, up to the bound, before it closes.
        if (resources != nullptr)
            if (auto* database = resources (connection))
                return std::string (database, ::strnlen (database, maxBytes));

        return {};
    }
}

std::string DisplayConnection::describeProblem()
{
    const char* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        return "Orvelant Desktop needs a graphical display, and the DISPLAY variable is not set. "
               "Start it from a desktop session (or over SSH with X forwarding, ssh -X).";

    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return "Orvelant Desktop needs the X11 client library (libX11.so.6), which can't be loaded: "
               + std::string (::dlerror());

    auto open = reinterpret_cast<Open> (::dlsym (library, "XOpenDisplay"));
    auto close = reinterpret_cast<Close> (::dlsym (library, "XCloseDisplay"));
    auto resources = reinterpret_cast<Resources> (::dlsym (library, "XResourceManagerString"));
    std::string problem;

    // Only opening and closing are required here. Without XResourceManagerString the check still
    // succeeds and the stored database is empty.
    if (open == nullptr || close == nullptr)
    {
        problem = "The X11 client library libX11.so.6 lacks XOpenDisplay.";
    }
    else if (auto* connection = open (nullptr); connection == nullptr)
    {
        problem = "Orvelant Desktop can't open the display " + std::string (display)
                + ": no X server answers there, or it refuses this user.";
    }
    else
    {
        {
            const std::lock_guard<std::mutex> lock (seenLock);
            seenResources = copyResources (connection, resources, resourcesLimit);
            resourcesSeen = true;
        }

        close (connection);
    }

    // The library stays loaded when the display answered: the toolkit loads the same one next.
    if (! problem.empty())
        ::dlclose (library);

    return problem;
}

std::string DisplayConnection::readResources (size_t maxBytes)
{
    {
        const std::lock_guard<std::mutex> lock (seenLock);

        // The stored text was already cut at resourcesLimit, so a larger maxBytes gets no more
        // than that.
        if (resourcesSeen)
            return seenResources.substr (0, maxBytes);
    }

    const char* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        return {};

    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return {};

    auto open = reinterpret_cast<Open> (::dlsym (library, "XOpenDisplay"));
    auto close = reinterpret_cast<Close> (::dlsym (library, "XCloseDisplay"));
    auto resources = reinterpret_cast<Resources> (::dlsym (library, "XResourceManagerString"));
    std::string text;

    if (open != nullptr && close != nullptr && resources != nullptr)
    {
        if (auto* connection = open (nullptr))
        {
            text = copyResources (connection, resources, maxBytes);
            close (connection);
        }
    }

    ::dlclose (library);
    return text;
}
