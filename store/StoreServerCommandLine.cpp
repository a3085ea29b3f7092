// The orvelant-store program: the store served from a catalogue folder until interrupted.

#include "store/StoreServerImpl.h"
#include "BuildConfig.h"

#include <csignal>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace juce;

namespace
{
    // Shared by the signal handler, which may do little more than set an atomic flag, and the
    // waiting loop in runFromCommandLine, which does the actual stop.
    std::atomic<bool> stopRequested { false };

    extern "C" void onStopSignal (int)    { stopRequested = true; }

    const char* usage =
        "usage: orvelant-store [--catalogue DIR] [--port N] [--token-requests N] [--token-seconds N]\n"
        "  --catalogue DIR      catalogue folder (default: the demo catalogue of the build)\n"
        "  --port N             port on 127.0.0.1; 0 picks a free one (default: the build's store port)\n"
        "  --token-requests N   a token expires after N requests (0 = never, the default)\n"
        "  --token-seconds N    a token expires after N seconds (0 = never; default 3600)\n";

    /** Why the port can't be bound, found by binding it once more the way the store does. */
    std::string describeBindFailure (int port)
    {
        auto sock = ::socket (AF_INET, SOCK_STREAM, 0);

        if (sock < 0)
            return std::strerror (errno);

        int yes = 1;
        ::setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        const auto bound = ::bind (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        // Kept before close, which may overwrite errno.
        const auto error = errno;
        ::close (sock);

        // The cause has gone since the store's own attempt, or lay elsewhere, so no reason can be
        // named.
        if (bound)
            return "the port could not be bound";

        if (error == EADDRINUSE)
            return "the port is in use (is another orvelant-store running?)";

        return std::strerror (error);
    }

    // Digits only, so "80x" and "-1" are refused, where getIntValue alone would give 80 and -1.
    // value is left alone on failure.
    bool readInt (const String& text, int& value)
    {
        if (! text.trim().containsOnly ("0123456789"))
            return false;

        value = text.trim().getIntValue();
        return true;
    }
}

// Returns 0 for a normal stop or the help text, 1 when the catalogue or the port fails and 2 for a
// bad argument.
int StoreServer::runFromCommandLine (int argc, char** argv)
{
    auto catalogue = getDemoCatalogue();
    int port = BuildConfig::storePort, tokenRequests = 0, tokenSeconds = 3600;

    for (int i = 1; i < argc; ++i)
    {
        String arg (argv[i]);
        String value = i + 1 < argc ? String (argv[i + 1]) : String();

        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }

        bool ok = value.isNotEmpty();

        // An option without a value matches no branch before the last, so it ends as a bad
        // argument like an unknown name. A relative folder is taken from the working directory, an
        // absolute one as it is.
        if (arg == "--catalogue" && ok)            catalogue = File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--port" && ok)            ok = readInt (value, port) && port < 65536;
        else if (arg == "--token-requests" && ok)  ok = readInt (value, tokenRequests);
        else if (arg == "--token-seconds" && ok)   ok = readInt (value, tokenSeconds);
        else                                       ok = false;

        if (! ok)
        {
            std::cerr << "orvelant-store: bad argument " << arg << "\n" << usage;
            return 2;
        }

        // Steps over the value; the loop's own ++i steps over the name.
        ++i;
    }

    // Loaded once just for its error text: start only tells success from failure.
    StoreCatalogue probe;
    auto loaded = probe.load (catalogue);

    if (loaded.failed())
    {
        std::cerr << "orvelant-store: " << loaded.getErrorMessage() << "\n";
        return 1;
    }

    StoreServer server;
    server.setTokenLifetime (tokenRequests, tokenSeconds);

    if (! server.start (catalogue, port))
    {
        std::cerr << "orvelant-store: can't listen on 127.0.0.1:" << port << ": " << describeBindFailure (port) << "\n";
        return 1;
    }

    // Installed after start, so that until then Ctrl+C ends the process in the default way.
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);

    std::cout << "orvelant-store: serving " << catalogue.getFullPathName() << " on "
              << server.getBaseAddress() << " (port " << server.getPort() << ")" << std::endl;

    // A signal is noticed within about 100 ms, and stop runs here, on the main thread, since such
    // work is not allowed inside a signal handler.
    while (! stopRequested)
        Thread::sleep (100);

    server.stop();
    std::cout << "orvelant-store: stopped" << std::endl;
    return 0;
}
