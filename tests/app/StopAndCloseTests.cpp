// Stop and close while the program waits for something that doesn't come: for each kind of wait
// (a job's requests to a server that doesn't answer properly, a view's thumbnail, an installer
// under Wine that never ends, a copy question nobody answers) the strip's Stop ends the job
// promptly with "Installation stopped", and closing the window (the user agreeing to stop the
// installation) ends the program promptly; in both cases nothing is placed.
// Its own program: closing quits the message loop for good.

#include <gtest/gtest.h>

#include "platform/WineLauncher.h"
#include "server/StatusTable.h"
#include "ClosableProgram.h"
#include "DialogDriver.h"

#include <iostream>
#include <vector>

using juce::String;
using Abuse = StoreServer::Abuse;

namespace
{
    struct Program  : public ClosableProgram
    {
        Program (StoreServer& store, bool options)  : ClosableProgram (store, options, "SC") {}
    };

    const char* const installerProduct = "INSTALLER-BRENHOLTCONNECT";

    /** The demo catalogue, but the setup of the installer product is a Windows program that
        never ends (it waits, after writing "started.txt" into the folder it starts in). */
    juce::File catalogueWithEndlessInstaller()
    {
        auto folder = TestEnvironment::makeTempFolder ("catalogue");
        EXPECT_TRUE (StoreServer::getDemoCatalogue().copyDirectoryTo (folder));

        const auto packed = String (installerProduct) + "-0.9.0";
        auto archive = folder.getChildFile ("archives/" + packed + ".zip");
        const juce::File probe (ORVELANT_WINE_PROBE);
        juce::ZipFile::Builder builder;
        builder.addFile (probe, 6, "INSTALLER/setup.exe");
        builder.addFile (probe, 6, "UNINSTALLER/uninstall.exe");
        archive.deleteFile();

        {
            juce::FileOutputStream out (archive);
            EXPECT_TRUE (out.openedOk() && builder.writeToStream (out, nullptr));
        }

        auto catalogueFile = folder.getChildFile ("catalogue.json");
        auto catalogue = juce::JSON::parse (catalogueFile);
        catalogue["archives"][juce::Identifier (packed)].getDynamicObject()->setProperty ("size", archive.getSize());
        EXPECT_TRUE (catalogueFile.replaceWithText (juce::JSON::toString (catalogue)));
        return folder;
    }

    /** Files the job placed: in the plug-in and repository folders, and temporary files or
        partial archives in the stage area. (A whole archive stays in its work folder of the
        stage area after a job, stopped or not, until the stage area is purged.) */
    juce::StringArray placedFiles (const juce::File& catalogue)
    {
        juce::StringArray placed;

        for (auto* folder : { "c:\\SC\\Repo\\", "c:\\SC\\VST3\\" })
            for (auto& file : WinePaths::toHost (folder).findChildFiles (juce::File::findFiles, true))
                placed.add (file.getFullPathName());

        for (auto& file : WinePaths::toHost ("c:\\SC\\Stage\\").findChildFiles (juce::File::findFiles, true, "*.zip;*.tmp"))
            if (file.getSize() > 0 && file.getSize() != catalogue.getChildFile ("archives").getChildFile (file.getFileName()).getSize())
                placed.add (file.getFullPathName());

        return placed;
    }

    bool received (const StoreServer& store, const String& pathPart)
    {
        for (auto& request : store.getRequestLog())
            if (request.path.contains (pathPart))
                return true;

        return false;
    }

    /** What one round of the table has at hand. */
    struct Round
    {
        StoreServer& store;
        Program& program;
        DialogDriver& dialogs;
    };

    /** Once the program waits in the round's way (and a moment more, so that it really waits),
        presses Stop or Close, while it still waits. */
    struct Actor  : public juce::Timer
    {
        Actor (std::function<bool()> waitingNow, std::function<bool()> stillBusy, int delayMs, std::function<void()> act)
            : waiting (std::move (waitingNow)), busy (std::move (stillBusy)), delay (delayMs), action (std::move (act))
        {
            startTimer (10);
        }

        void timerCallback() override
        {
            if (seenAt == 0)
            {
                if (waiting())
                    seenAt = juce::Time::getMillisecondCounter();

                return;
            }

            if (juce::Time::getMillisecondCounter() - seenAt < (juce::uint32) delay)
                return;

            stopTimer();

            if (! busy())
                return;     // it ended by itself first

            actedAt = juce::Time::getMillisecondCounterHiRes();
            action();
        }

        std::function<bool()> waiting, busy;
        const int delay;
        std::function<void()> action;
        juce::uint32 seenAt = 0;
        double actedAt = 0.0;
    };

    struct Kind
    {
        const char* name;

        /** The request the server holds; nullptr when the wait involves no server. */
        const char* heldPath;

        /** Whether a job waits this way (a strip's Stop applies), or a view. */
        bool job;
        bool options;

        /** The job's product; what the user installs. */
        const char* product;

        /** Sets the scene before the user acts. */
        void (*prepare) (Round&);

        /** True while the program waits this kind's way (asked only for kinds without a held
            request). */
        bool (*waiting) (Round&);

        /** What the user does that leads to the wait (a job's kinds: Install). */
        void (*start) (Round&);
    };

    void pressInstall (Round& r, const char* product)
    {
        auto* strip = r.program.strip (product);
        ASSERT_NE (strip, nullptr) << product;
        strip->getComboBox().setSelectedId (4, juce::dontSendNotification);
        strip->pressInstall();
    }

    bool installerStarted (Round&)
    {
        return ! WinePaths::toHost ("c:\\SC\\Stage\\").findChildFiles (juce::File::findFiles, true, "started.txt").isEmpty();
    }

    /** The first file the install copies can't be placed: an empty folder holds its place, and
        the job asks the copy question. */
    void blockFirstCopy (Round&)
    {
        WinePaths::toHost ("c:\\SC\\VST3\\VELTA_RAVEN.S2S").createDirectory();
    }

    void blockFirstCopyAndKeepTheQuestion (Round& r)
    {
        blockFirstCopy (r);
        r.dialogs.then ([] (juce::DialogWindow&) {});     // nobody answers it
    }

    bool copyQuestionOpen (Round& r)
    {
        for (auto& shown : r.dialogs.shown)
            if (shown.lines[0].startsWith ("COPY ERROR"))
                return true;

        return false;
    }

    void nothing (Round&) {}

    const Kind kinds[] = {
        { "store request of a job",  "/getOrvelantRetrieveNew", true, false, "VELTA-RAVEN", nothing, nullptr, nullptr },
        { "token renewal in a job",  "/setOrvelantLogin", true, false, "VELTA-RAVEN",
          [] (Round& r) { r.store.expireNextToken(); }, nullptr, nullptr },
        { "alternate providers",     "/getOrvelantRetrieveProviderAddress", true, false, "VELTA-RAVEN",
          [] (Round& r) { r.store.setProviderFault ("primary", StoreServer::ProviderFault::fail); }, nullptr, nullptr },
        { "option analysis",         "/getOrvelantRetrieveNew", true, true, "VELTA-RAVEN", nothing, nullptr, nullptr },
        { "download",                "/providers/", true, false, "VELTA-RAVEN", nothing, nullptr, nullptr },
        { "thumbnail",               "/media/", false, false, nullptr,
          [] (Round& r)
          {
              auto thumbnails = WinePaths::toHost (r.program.controller().settings.thumbnailsFolder);
              thumbnails.deleteRecursively();
              thumbnails.createDirectory();
          },
          nullptr,
          // the purchased view shown again: it fetches the missing thumbnails while the window waits
          [] (Round& r) { r.program.controller().refresh(); } },
        { "installer under Wine",    nullptr, true, false, installerProduct, nothing, installerStarted, nullptr },
        { "copy question open",      nullptr, true, false, "VELTA-RAVEN", blockFirstCopyAndKeepTheQuestion, copyQuestionOpen, nullptr },
    };

    struct Behaviour
    {
        const char* name;
        Abuse abuse;
    };

    const std::vector<Behaviour> behaviours {
        { "silent",                    Abuse::silent },
        { "trickling a byte a second", Abuse::trickle },
        { "endless body",              Abuse::endlessChunked },
    };

    const std::vector<Behaviour> noServer { { "not involved", Abuse::none } };

    double millisecondsSince (double start)    { return juce::Time::getMillisecondCounterHiRes() - start; }
}

TEST (StopAndCloseTest, StopEndsTheJobAndCloseEndsTheProgramWhateverTheWaitIsFor)
{
    StoreServer store;
    const auto catalogue = catalogueWithEndlessInstaller();
    ASSERT_TRUE (store.start (catalogue));
    const auto noAnswer = getStatusDescription ("STATUS700");

    std::cout << "  (times from the press of Stop, or of the window's close button, to the job's end, or the"
                 " program's end with the window deleted)" << std::endl;

    for (auto close : { false, true })
    {
        for (auto& kind : kinds)
        {
            for (auto& behaviour : kind.heldPath != nullptr ? behaviours : noServer)
            {
                const auto what = String (close ? "close" : "stop") + " during " + kind.name + ", server " + behaviour.name;

                if (! close && ! kind.job)
                {
                    std::cout << "  " << what << ": not applicable (no job waits for it: closing the window is its row)"
                              << std::endl;
                    continue;
                }

                WinePaths::getDriveC().getChildFile ("SC").deleteRecursively();
                store.resetFaults();

                DialogDriver dialogs;

                Program program (store, kind.options);
                Round round { store, program, dialogs };

                // (the loops that wait for a job end with the job: the quit itself isn't needed
                // for that, and the next rounds still need the message loop)
                int quits = 0;
                program.window->onQuit = [&quits] { ++quits; };

                store.clearRequestLog();
                kind.prepare (round);

                // Closing asks first whether the running installation may be stopped: yes.
                // (when the job failed by itself first, its own box is closed instead; a dialog
                // the kind keeps open, the copy question, comes before it)
                if (close)
                    dialogs.then ([] (juce::DialogWindow& dialog)
                    {
                        auto* box = dynamic_cast<OrvelantMessageEx*> (dialog.getContentComponent());

                        if (box != nullptr && box->getButton (OrvelantMessageEx::yes) != nullptr)
                            DialogDriver::click (*box->getButton (OrvelantMessageEx::yes));
                        else
                            dialog.closeButtonPressed();
                    });

                if (kind.heldPath != nullptr)
                    store.setAbuse (kind.heldPath, behaviour.abuse);

                // (looked up each time: a refresh of the view at the job's end makes new strips)
                auto strip = [&] { return program.strip (kind.product); };
                ASSERT_TRUE (kind.product == nullptr || strip() != nullptr) << what;

                auto waiting = [&]
                {
                    return kind.heldPath != nullptr ? received (store, kind.heldPath) : kind.waiting (round);
                };

                auto busy = [&]
                {
                    if (kind.product == nullptr)
                        return program.controller().busyFlag;

                    auto* s = strip();
                    return s != nullptr && s->getJobState() == JobStarter::running;
                };

                // An endless body ends the request by itself: the press comes as soon as it can.
                const auto endless = behaviour.abuse == Abuse::endlessChunked;
                Actor actor (waiting, busy, endless ? 0 : 500, [&]
                {
                    if (close)
                        program.window->closeButtonPressed();
                    else
                        strip()->pressInstall();    // the stop button now (the job still runs)
                });

                if (kind.start != nullptr)
                    kind.start (round);
                else
                    pressInstall (round, kind.product);

                // (the first Windows program of the run prepares Wine's prefix first)
                if (! kind.options)
                    ASSERT_TRUE (dispatchUntil ([&] { return close ? quits > 0 : ! busy(); }, 180000)) << what;

                if (close)
                    program.window.reset();     // what the program's end does

                const auto ended = actor.actedAt > 0.0 ? millisecondsSince (actor.actedAt) : -1.0;
                const auto stopped = actor.actedAt > 0.0;

                if (! close && ! stopped)
                    ASSERT_TRUE (dispatchUntil ([&] { return ! busy(); }, 60000));

                std::cout << "  " << what << ": " << (stopped ? "ended " + String (juce::roundToInt (ended)) + " ms after the press"
                                                                : String ("the wait ended by itself before the press"))
                          << std::endl;

                EXPECT_TRUE (stopped || endless) << what << ": the press never came";
                EXPECT_LT (ended, 3000.0) << what;
                EXPECT_EQ (placedFiles (catalogue).joinIntoString ("\n"), "") << what;

                if (close)
                {
                    EXPECT_EQ (quits, 1) << what;

                    // (a view waiting for a thumbnail runs no installation: nothing to ask)
                    const auto asked = dialogs.messages().contains ("An installation is running. Stop it and quit?");

                    if (stopped)
                        EXPECT_EQ (asked, kind.product != nullptr) << what << ": " << dialogs.messages().joinIntoString (" | ");
                }
                else
                {
                    ASSERT_NE (strip(), nullptr) << what;
                    EXPECT_EQ (strip()->getJobState(), JobStarter::idle) << what;

                    // (an endless body may have ended the request before the press took effect)
                    if (stopped && ! endless)
                    {
                        EXPECT_EQ (program.controller().installError, "ASTATUS100") << what;
                        EXPECT_FALSE (dialogs.messages().contains (noAnswer)) << what << ": " << dialogs.messages().joinIntoString (" | ");

                        // (the copy question came first, and closed at the stop)
                        if (! kind.options)
                        {
                            auto messages = dialogs.messages();

                            if (kind.prepare == blockFirstCopyAndKeepTheQuestion)
                                messages.remove (0);

                            EXPECT_EQ (messages, juce::StringArray ("Installation stopped")) << what << ": "
                                                                                            << dialogs.messages().joinIntoString (" | ");
                        }
                    }
                }

                store.resetFaults();
            }
        }
    }

    // Wine's server outlives the programs for a few seconds: not beyond the run.
    WineLauncher::endPrefixProcesses();
    store.stop();
}
