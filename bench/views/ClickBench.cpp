/*
    A click on a tab of the real program, timed from outside until the view is drawn, against the
    same click on a bare framework program (bare_views) that fetches the same lists with libcurl
    and shows them as rows of plain framework widgets.

    Every party runs as a process of its own: the store (orvelant-store, with 1,000 purchased
    products for the demo user), the program (a copy of `orvelant` in a program folder of its own,
    with its own home and Wine prefix, logged in with the demo account, 500 of the purchased
    products installed with a newer release available) and bare_views. Rounds are interleaved: in
    each, both parties are started in turn (the order alternating), their home view left to settle,
    and then the purchased tab and the updates tab clicked.

    Measured the same way for both, through the X server only: the click is sent with XTest at the
    tab's place; XDamage reports every part of the window drawn after it. The view counts as drawn
    at the last damage after the click once the window has been quiet for 300 ms and at least a
    third of the list area below the header has been drawn (a blinking caret, a few pixels wide,
    counts as quiet; a status line or the filter row are far less than that area) and rows show
    in it (a list cleared while the program waits shows only its background). The
    store's own time for the requests of the click (the sum of its handling times, from its request
    log) is printed beside it, not subtracted. Memory is the program's VmRSS at the home view and
    with the purchased view drawn.

    The untimed first round saves a picture of each party's two views beside the benchmark's
    temporary folder (click-bench-<party>-<view>.png) and says which requests each click made.

    With CLICK_BENCH_LOG set the program writes its log and the temporary folder is kept; with
    CLICK_BENCH_WRAP the program is started through that command (a profiler, for one round).

    Run under a display, e.g.: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/click_bench [rounds, default 5]
*/

#include "platform/WinePaths.h"
#include "settings/AppFolders.h"
#include "settings/SettingsBlock.h"
#include "settings/SettingsFile.h"
#include "store/StoreCatalogue.h"
#include "store/StoreServer.h"
#include "../support/StoreProcess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr int purchasedCount = 1000, installedCount = 500;
    constexpr int windowWidth = 1400, windowHeight = 860;
    constexpr int frameBorder = 3, titleHeight = 26;      // the frame the framework draws itself
    constexpr double quietMs = 300.0;
    const double timeoutMs = juce::SystemStats::getEnvironmentVariable ("CLICK_BENCH_WRAP", {}).isEmpty() ? 60000.0 : 600000.0;
    constexpr const char* demoUser = "demo@orvelant.test";
    constexpr const char* demoPassword = "Velvet-Heron-42";

    double now()    { return juce::Time::getMillisecondCounterHiRes(); }

    /** A party's window may be gone before its damage is let go (the process ended): that is no
        reason to end the benchmark. */
    int ignoreXError (Display*, XErrorEvent*)    { return 0; }

    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The store's control address: a POST of an action, its JSON reply. */
    juce::var control (const juce::String& storeAddress, const juce::String& body)
    {
        juce::URL url (storeAddress + "/control");
        auto stream = url.withPOSTData (body).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                                                     .withConnectionTimeoutMs (5000)
                                                                     .withExtraHeaders ("Content-Type: application/json"));
        return stream != nullptr ? juce::JSON::parse (stream->readEntireStreamAsString()) : juce::var();
    }

    double storeHandlingMs (const juce::String& storeAddress)
    {
        return (double) control (storeAddress, "{\"action\":\"requestLog\"}")["handlingMilliseconds"];
    }

    /** The requests the store got since its log was last cleared, counted by path ("12 /x, 1 /y"). */
    juce::String requestCounts (const juce::String& storeAddress)
    {
        juce::StringArray paths;
        std::map<juce::String, int> counts;

        auto log = control (storeAddress, "{\"action\":\"requestLog\"}");

        if (auto* requests = log["requests"].getArray())
            for (auto& r : *requests)
            {
                // pictures counted together
                auto path = r["path"].toString().contains ("/media/") ? juce::String ("pictures") : r["path"].toString();

                if (counts[path]++ == 0)
                    paths.add (path);
            }

        juce::StringArray parts;

        for (auto& p : paths)
            parts.add (juce::String (counts[p]) + " " + p.fromLastOccurrenceOf ("/", false, false));

        return parts.joinIntoString (", ");
    }

    /** VmRSS of a process in MB; 0 when it can't be read. */
    double residentMB (pid_t pid)
    {
        auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
        auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getIntValue() / 1024.0;
    }

    //==============================================================================
    /** A party's process and its window, watched through the X server. */
    class Party
    {
    public:
        Party (Display* d, int damageEvents) : display (d), damageEventBase (damageEvents) {}

        ~Party()    { stop(); }

        /** Starts the process and waits for its main window (the first top-level window it maps
            that is at least as wide as the program's); then watches its damage. */
        bool start (const juce::StringArray& command)
        {
            XSync (display, True);
            std::vector<char*> argv;

            for (auto& a : command)
                argv.push_back (const_cast<char*> (a.toRawUTF8()));

            argv.push_back (nullptr);

            if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                return false;

            auto deadline = now() + timeoutMs;

            while (window == 0 && now() < deadline)
            {
                XEvent event;

                if (! nextEvent (event, 100))
                    continue;

                if (event.type == MapNotify && ! event.xmap.override_redirect)
                {
                    XWindowAttributes attributes;

                    if (XGetWindowAttributes (display, event.xmap.window, &attributes) && attributes.width >= windowWidth - 50)
                        window = event.xmap.window;
                }
            }

            if (window == 0)
                return false;

            damage = XDamageCreate (display, window, XDamageReportRawRectangles);
            XSync (display, False);
            return true;
        }

        void stop()
        {
            if (damage != 0)
                XDamageDestroy (display, damage);

            damage = 0;
            window = 0;

            if (pid > 0)
            {
                // Asked to end first (a profiler around it writes its figures then), then made to.
                ::kill (pid, SIGTERM);

                for (int i = 0; i < 100 && ::waitpid (pid, nullptr, WNOHANG) == 0; ++i)
                    juce::Thread::sleep (100);

                if (::kill (pid, SIGKILL) == 0)
                    ::waitpid (pid, nullptr, 0);
            }

            pid = 0;
        }

        pid_t getPid() const noexcept    { return pid; }

        /** Saves what the window shows as a PNG file. */
        bool saveScreenshot (const juce::File& file)
        {
            XWindowAttributes attributes;

            if (! XGetWindowAttributes (display, window, &attributes))
                return false;

            auto* x = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

            if (x == nullptr)
                return false;

            juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int py = 0; py < attributes.height; ++py)
                for (int px = 0; px < attributes.width; ++px)
                {
                    auto pixel = XGetPixel (x, px, py);
                    image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                            (juce::uint8) (pixel & 0xff)));
                }

            XDestroyImage (x);
            file.deleteFile();
            juce::FileOutputStream out (file);
            return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        }

        /** Waits until nothing but a caret has been drawn for quietFor milliseconds; false when
            that didn't happen before the timeout. */
        bool settle (double quietFor)
        {
            auto lastDrawn = now();
            auto deadline = lastDrawn + timeoutMs;

            while (now() < deadline)
            {
                XEvent event;

                if (nextEvent (event, 20) && isDrawing (event))
                    lastDrawn = now();

                if (now() - lastDrawn >= quietFor)
                    return true;
            }

            return false;
        }

        /** Clicks at a point of the window's content and returns the milliseconds from the click
            to the last drawing of the list area, once quiet; -1 when it never settled. */
        double clickAndWait (int contentX, int contentY, int listTop)
        {
            int rootX = 0, rootY = 0;
            Window child;
            XTranslateCoordinates (display, window, DefaultRootWindow (display), frameBorder + contentX,
                                   frameBorder + titleHeight + contentY, &rootX, &rootY, &child);

            // The pointer is moved there first and the hover drawn before the click counts.
            XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
            XFlush (display);
            settle (quietMs);

            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            const auto clicked = now();

            auto lastDrawn = clicked;
            XWindowAttributes attributes;
            XGetWindowAttributes (display, window, &attributes);

            // The list counts as drawn once a third of the area below the tab row's header has
            // been: a status line, a filter row or a hovered button is far less.
            const juce::Rectangle<int> listArea (0, frameBorder + titleHeight + listTop, attributes.width,
                                                 attributes.height - (frameBorder + titleHeight + listTop));
            juce::int64 listPixels = 0;

            while (now() - clicked < timeoutMs)
            {
                XEvent event;

                if (nextEvent (event, 10) && isDrawing (event))
                {
                    auto& area = reinterpret_cast<XDamageNotifyEvent&> (event).area;
                    lastDrawn = now();
                    auto drawn = listArea.getIntersection ({ area.x, area.y, area.width, area.height });
                    listPixels += (juce::int64) drawn.getWidth() * drawn.getHeight();
                }

                if (listPixels * 3 >= (juce::int64) listArea.getWidth() * listArea.getHeight() && now() - lastDrawn >= quietMs)
                {
                    // Quiet, but a cleared list waiting for its rows (a scan, a request) is not
                    // the view: it is drawn when rows show in it.
                    if (showsRows (listArea.withTrimmedTop (60)))
                        return lastDrawn - clicked;

                    listPixels = 0;
                }
            }

            return -1.0;
        }

    private:
        /** True when at least 2 % of the area (sampled every 4th pixel) differs from its most
            common colour: the area shows something, not only its background. */
        bool showsRows (juce::Rectangle<int> area)
        {
            auto* x = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                                 AllPlanes, ZPixmap);

            if (x == nullptr)
                return false;

            std::map<unsigned long, int> colours;
            int samples = 0;

            for (int py = 0; py < area.getHeight(); py += 4)
                for (int px = 0; px < area.getWidth(); px += 4, ++samples)
                    ++colours[XGetPixel (x, px, py)];

            XDestroyImage (x);
            int background = 0;

            for (auto& c : colours)
                background = juce::jmax (background, c.second);

            return samples > 0 && (samples - background) * 50 >= samples;
        }

        bool nextEvent (XEvent& event, int waitMs)
        {
            if (XPending (display) == 0)
            {
                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&fd, 1, waitMs);

                if (XPending (display) == 0)
                    return false;
            }

            XNextEvent (display, &event);
            return true;
        }

        /** A damage of this party's window, a caret's blink (a few pixels wide) left out. */
        bool isDrawing (const XEvent& event) const
        {
            if (event.type != damageEventBase + XDamageNotify)
                return false;

            auto& d = reinterpret_cast<const XDamageNotifyEvent&> (event);
            return d.drawable == window && d.area.width > 4 && d.area.height > 4;
        }

        Display* display;
        int damageEventBase;
        pid_t pid = 0;
        Window window = 0;
        Damage damage = 0;
    };

    //==============================================================================
    struct ClickFigures
    {
        std::vector<double> purchased, updates, purchasedStore, updatesStore, homeMB, purchasedMB;
    };

    /** The size of a PNG image of the skin. */
    juce::Rectangle<int> skinImageSize (const juce::File& skin, const juce::String& name)
    {
        auto image = juce::ImageFileFormat::loadFrom (skin.getChildFile (name));
        return image.getBounds();
    }

    /** 500 installed products in the engine repository of the prefix: a descriptor and a history
        file each, an older release installed than the store offers. */
    juce::File makeInstalledProducts (const juce::String& repository)
    {
        auto folder = WinePaths::toHost (repository);
        folder.createDirectory();

        for (int i = 1; i <= installedCount; ++i)
        {
            auto number = juce::String (i).paddedLeft ('0', 5);
            folder.getChildFile ("BENCH_" + number + ".S2S").replaceWithText ("ORVELANT-DESCRIPTOR 1\r\n");
            folder.getChildFile ("BENCH_" + number + ".orv")
                .replaceWithText ("{\"itemId\":\"BENCH-" + number + "\",\"detail\":{\"items\":[{\"releaseId\":\"0.9\"}]}}");
        }

        return folder;
    }
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5;
    juce::ScopedJuceInitialiser_GUI framework;

    auto bin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    auto builtSkin = bin.getChildFile ("Resources/Skin");
    auto temporary = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    auto root = (temporary.isNotEmpty() ? juce::File (temporary) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                    .getChildFile ("orvelant-click-bench");
    root.deleteRecursively();

    // The program in a folder of its own (its settings and thumbnails live beside it), with a
    // home and a Wine prefix of its own.
    auto programFolder = root.getChildFile ("program");
    auto program = programFolder.getChildFile ("orvelant");

    if (! programFolder.createDirectory() || ! bin.getChildFile ("orvelant").copyFileTo (program)
         || ! program.setExecutePermission (true) || ! builtSkin.copyDirectoryTo (programFolder.getChildFile ("Resources/Skin")))
    {
        std::printf ("the program or its skin is missing in %s\n", bin.getFullPathName().toRawUTF8());
        return 1;
    }

    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", root.getChildFile ("prefix").getFullPathName().toRawUTF8(), 1);
    root.getChildFile ("prefix/drive_c").createDirectory();

    StoreProcess store;

    if (! store.start (StoreServer::getDemoCatalogue()))
    {
        std::printf ("%s\n", store.getError().toRawUTF8());
        return 1;
    }

    const auto address = store.getBaseAddress();
    control (address, "{\"action\":\"extraPurchased\",\"count\":" + juce::String (purchasedCount - 10) + "}");

    // The settings the program starts with: its defaults (folders of the prefix), the store, the
    // remembered demo login and the window's place.
    SettingsBlock settings;
    AppFolders::prepareFolders (settings, WinePaths::toWindows (programFolder));
    settings.url = address;
    settings.userName = demoUser;
    settings.password = demoPassword;
    settings.status = true;
    settings.rememberMe = true;
    settings.mainWindowLeft = 0;
    settings.mainWindowTop = 0;
    settings.mainWindowWidth = windowWidth;
    settings.mainWindowHeight = windowHeight;
    settings.logFile = juce::SystemStats::getEnvironmentVariable ("CLICK_BENCH_LOG", {}).isNotEmpty();

    if (! SettingsFile::save (settings, programFolder.getChildFile ("Resources/orvelant.settings")))
    {
        std::printf ("the program's settings could not be written\n");
        return 1;
    }

    auto installed = makeInstalledProducts (settings.s4RepositoryPath);

    // The tab row: centred in the header, 5 pixels apart; the list starts below the header (both
    // parties place them so).
    const auto contentWidth = windowWidth - 2 * frameBorder;
    const auto headerHeight = skinImageSize (builtSkin, "header.png").getHeight();
    int tabX[4], x = 0, row = 15, rowHeight = 0;

    for (auto* name : { "home.png", "purchased.png", "search.png", "updates.png" })
    {
        row += skinImageSize (builtSkin, name).getWidth();
        rowHeight = juce::jmax (rowHeight, skinImageSize (builtSkin, name).getHeight());
    }

    const auto tabY = juce::jmax (3, (headerHeight - rowHeight) / 2) + rowHeight / 2;

    x = (contentWidth - row) / 2;
    int t = 0;

    for (auto* name : { "home.png", "purchased.png", "search.png", "updates.png" })
    {
        auto w = skinImageSize (builtSkin, name).getWidth();
        tabX[t++] = x + w / 2;
        x += w + 5;
    }

    // The bare rows show the picture the program shows for the extra products: the first item's.
    StoreCatalogue catalogue;
    catalogue.load (StoreServer::getDemoCatalogue());
    auto picture = catalogue.getItems().isEmpty() ? juce::File() : catalogue.getMediaFile (catalogue.getItems().getFirst()["thumbId"].toString());

    // CLICK_BENCH_WRAP puts a command before the program's, e.g. a profiler.
    auto programCommand = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("CLICK_BENCH_WRAP", {}), " ", "\"");
    programCommand.removeEmptyStrings();
    programCommand.add (program.getFullPathName());

    if (programCommand.size() > 1)
        programCommand.set (0, juce::File::createFileWithoutCheckingPath (programCommand[0]).existsAsFile()
                                   ? programCommand[0] : "/usr/bin/" + programCommand[0]);

    const juce::StringArray bareCommand { bin.getChildFile ("bare_views").getFullPathName(), address, demoUser, demoPassword,
                                          builtSkin.getFullPathName(), installed.getFullPathName(),
                                          picture.getFullPathName() };

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::printf ("no display: run it under xvfb-run -a\n");
        return 1;
    }

    int damageEvents = 0, damageErrors = 0, xtestEvents = 0, xtestErrors = 0, major = 0, minor = 0;

    if (! XDamageQueryExtension (display, &damageEvents, &damageErrors)
         || ! XTestQueryExtension (display, &xtestEvents, &xtestErrors, &major, &minor))
    {
        std::printf ("the X server lacks the DAMAGE or XTEST extension\n");
        return 1;
    }

    XSetErrorHandler (ignoreXError);
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    ClickFigures figures[2];    // 0 the program, 1 bare_views
    const char* names[2] = { "orvelant", "bare_views" };
    int exitCode = 0;

    // A first, untimed round for each: the program fetches the thumbnails and makes its product
    // cache, as an earlier visit of the views leaves them.
    for (int round = -1; round < rounds && exitCode == 0; ++round)
    {
        for (int i = 0; i < 2 && exitCode == 0; ++i)
        {
            const int who = round < 0 ? i : (round + i) % 2;
            Party party (display, damageEvents);
            auto started = now();

            if (! party.start (who == 0 ? programCommand : bareCommand))
            {
                std::printf ("%s showed no window\n", names[who]);
                exitCode = 1;
                break;
            }

            // The home view after the start-up (login, chart, pictures) has settled.
            juce::Thread::sleep (juce::jmax (0, 1000 - (int) (now() - started)));
            party.settle (timeoutMs > 60000.0 ? 15000.0 : 1500.0);
            const auto homeMB = residentMB (party.getPid());

            control (address, "{\"action\":\"clearRequestLog\"}");
            auto before = storeHandlingMs (address);
            const auto purchased = party.clickAndWait (tabX[1], tabY, headerHeight);
            const auto purchasedStore = storeHandlingMs (address) - before;
            const auto purchasedMB = residentMB (party.getPid());
            const auto purchasedRequests = requestCounts (address);

            // The warm-up round leaves pictures of what each party shows.
            if (round < 0)
            {
                party.saveScreenshot (root.getSiblingFile ("click-bench-" + juce::String (names[who]) + "-purchased.png"));
            }

            control (address, "{\"action\":\"clearRequestLog\"}");
            before = storeHandlingMs (address);
            const auto updates = party.clickAndWait (tabX[3], tabY, headerHeight);
            const auto updatesStore = storeHandlingMs (address) - before;
            const auto updatesRequests = requestCounts (address);

            if (round < 0)
            {
                party.saveScreenshot (root.getSiblingFile ("click-bench-" + juce::String (names[who]) + "-updates.png"));
                std::printf ("%s asked the store: for the purchased view %s; for the updates view %s\n", names[who],
                             purchasedRequests.toRawUTF8(), updatesRequests.toRawUTF8());
            }

            if (purchased < 0.0 || updates < 0.0)
            {
                std::printf ("%s: a view was not drawn within %.0f s\n", names[who], timeoutMs / 1000.0);
                exitCode = 1;
                break;
            }

            std::printf ("%s%s: purchased %.1f ms (store %.1f ms), updates %.1f ms (store %.1f ms), memory home %.1f MB, purchased %.1f MB\n",
                         round < 0 ? "warm-up " : "", names[who], purchased, purchasedStore, updates, updatesStore, homeMB, purchasedMB);
            std::fflush (stdout);

            if (round >= 0)
            {
                auto& f = figures[who];
                f.purchased.push_back (purchased);
                f.purchasedStore.push_back (purchasedStore);
                f.updates.push_back (updates);
                f.updatesStore.push_back (updatesStore);
                f.homeMB.push_back (homeMB);
                f.purchasedMB.push_back (purchasedMB);
            }
        }
    }

    XCloseDisplay (display);
    store.stop();

    if (exitCode == 0)
    {
        auto& p = figures[0];
        auto& b = figures[1];

        std::printf ("\nmedians of %d interleaved rounds, %d purchased products, %d installed with an update\n", rounds, purchasedCount, installedCount);

        for (auto [name, a, aStore, r, rStore] : { std::tuple { "purchased", &p.purchased, &p.purchasedStore, &b.purchased, &b.purchasedStore },
                                                   std::tuple { "updates", &p.updates, &p.updatesStore, &b.updates, &b.updatesStore } })
        {
            auto ms = median (*a), storeMs = median (*aStore), bareMs = median (*r);
            std::printf ("%s click, orvelant:   %7.1f ms to drawn (the store's answers: %.1f ms; %.1f ms above them)\n",
                         name, ms, storeMs, ms - storeMs);
            std::printf ("%s click, bare_views: %7.1f ms to drawn (the store's answers: %.1f ms)\n", name, bareMs, median (*rStore));
            std::printf ("ratio %s click orvelant / bare: %.2f\n", name, bareMs > 0.0 ? ms / bareMs : 0.0);
        }

        std::printf ("orvelant memory at the home view: %.1f MB, with the purchased view: %.1f MB\n", median (p.homeMB), median (p.purchasedMB));
        std::vector<double> above;

        for (size_t i = 0; i < p.homeMB.size(); ++i)
            above.push_back (p.purchasedMB[i] - p.homeMB[i]);

        std::printf ("memory above home: %.1f MB\n", median (above));
        std::printf ("bare_views memory at its home: %.1f MB, with the purchased rows: %.1f MB\n", median (b.homeMB), median (b.purchasedMB));
    }

    if (! settings.logFile)
        root.deleteRecursively();

    return exitCode;
}
