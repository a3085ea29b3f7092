#include "DisplayConnection.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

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

    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    auto open = reinterpret_cast<Open> (::dlsym (library, "XOpenDisplay"));
    auto close = reinterpret_cast<Close> (::dlsym (library, "XCloseDisplay"));
    std::string problem;

    if (open == nullptr || close == nullptr)
        problem = "The X11 client library libX11.so.6 lacks XOpenDisplay.";
    else if (auto* connection = open (nullptr); connection == nullptr)
        problem = "Orvelant Desktop can't open the display " + std::string (display)
                + ": no X server answers there, or it refuses this user.";
    else
        close (connection);

    ::dlclose (library);
    return problem;
}

std::string DisplayConnection::readResources (size_t maxBytes)
{
    const char* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        return {};

    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return {};

    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    using Resources = char* (*) (void*);
    auto open = reinterpret_cast<Open> (::dlsym (library, "XOpenDisplay"));
    auto close = reinterpret_cast<Close> (::dlsym (library, "XCloseDisplay"));
    auto resources = reinterpret_cast<Resources> (::dlsym (library, "XResourceManagerString"));
    std::string text;

    if (open != nullptr && close != nullptr && resources != nullptr)
    {
        if (auto* connection = open (nullptr))
        {
            // The string belongs to the connection: copied, up to the bound, before it closes.
            if (auto* database = resources (connection))
                text.assign (database, ::strnlen (database, maxBytes));

            close (connection);
        }
    }

    ::dlclose (library);
    return text;
}
