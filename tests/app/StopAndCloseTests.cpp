// Stop and close while a job waits for a server that doesn't answer properly: for each kind of
// wait of an install and each way a server can hold a request, the strip's Stop ends the job
// promptly with "Installation stopped", and closing the window (the user agreeing to stop the
// installation) ends the program promptly; in both cases nothing is placed.
// Its own program: closing quits the message loop for good.

#include <gtest/gtest.h>

#include "server/StatusTable.h"
#include "ClosableProgram.h"
#include "DialogDriver.h"

#include <iostream>

using juce::String;
using Abuse = StoreServer::Abuse;

namespace
{
    struct Program  : public ClosableProgram
    {
        Program (StoreServer& store, bool options)  : ClosableProgram (store, options, "SC") {}
    };

    /** Files the job placed: in the plug-in and repository folders, and archives or their
        temporary files in the stage area. */
    int placedFiles()
    {
        int n = 0;

        for (auto* folder : { "c:\\SC\\Repo\\", "c:\\SC\\VST3\\" })
            n += WinePaths::toHost (folder).findChildFiles (juce::File::findFiles, true).size();

        for (auto& file : WinePaths::toHost ("c:\\SC\\Stage\\").findChildFiles (juce::File::findFiles, true, "*.zip;*.tmp"))
            n += file.getSize() > 0 ? 1 : 0;

        return n;
    }

    bool received (const StoreServer& store, const String& pathPart)
    {
        for (auto& request : store.getRequestLog())
            if (request.path.contains (pathPart))
                return true;

        return false;
    }

    /** Once the store has received the held request (and a moment more, so that the job waits
        for it), presses Stop or Close, while the strip's job still runs. */
    struct Actor  : public juce::Timer
    {
        Actor (Program& p, StoreServer& s, const String& path, int delayMs, std::function<void()> act)
            : program (p), store (s), heldPath (path), delay (delayMs), action (std::move (act))
        {
            startTimer (10);
        }

        void timerCallback() override
        {
            if (seenAt == 0)
            {
                if (received (store, heldPath))
                    seenAt = juce::Time::getMillisecondCounter();

                return;
            }

            if (juce::Time::getMillisecondCounter() - seenAt < (juce::uint32) delay)
                return;

            stopTimer();

            if (program.raven()->getJobState() != JobStarter::running)
                return;     // the job ended by itself first

            actedAt = juce::Time::getMillisecondCounterHiRes();
            action();
        }

        Program& program;
        StoreServer& store;
        const String heldPath;
        const int delay;
        std::function<void()> action;
        juce::uint32 seenAt = 0;
        double actedAt = 0.0;
    };

    struct Kind
    {
        const char* name;
        const char* heldPath;
        bool options;
        std::function<void (StoreServer&)> prepare;
    };

    const Kind kinds[] = {
        { "store request of a job",  "/getOrvelantRetrieveNew", false, [] (StoreServer&) {} },
        { "token renewal in a job",  "/setOrvelantLogin", false, [] (StoreServer& s) { s.expireNextToken(); } },
        { "alternate providers",     "/getOrvelantRetrieveProviderAddress", false,
          [] (StoreServer& s) { s.setProviderFault ("primary", StoreServer::ProviderFault::fail); } },
        { "option analysis",         "/getOrvelantRetrieveNew", true, [] (StoreServer&) {} },
        { "download",                "/providers/", false, [] (StoreServer&) {} },
    };

    struct Behaviour
    {
        const char* name;
        Abuse abuse;
    };

    const Behaviour behaviours[] = {
        { "silent",                    Abuse::silent },
        { "trickling a byte a second", Abuse::trickle },
        { "endless body",              Abuse::endlessChunked },
    };

    double millisecondsSince (double start)    { return juce::Time::getMillisecondCounterHiRes() - start; }
}

TEST (StopAndCloseTest, StopEndsTheJobAndCloseEndsTheProgramWhateverTheServerDoes)
{
    StoreServer store;
    ASSERT_TRUE (store.start (StoreServer::getDemoCatalogue()));
    const auto noAnswer = getStatusDescription ("STATUS700");

    for (auto close : { false, true })
    {
        for (auto& kind : kinds)
        {
            for (auto& behaviour : behaviours)
            {
                const auto what = String (close ? "close" : "stop") + " during " + kind.name + ", server " + behaviour.name;
                WinePaths::getDriveC().getChildFile ("SC").deleteRecursively();
                store.resetFaults();

                DialogDriver dialogs;

                // Closing asks first whether the running installation may be stopped: yes.
                // (when the job failed by itself first, its own box is closed instead)
                if (close)
                    dialogs.then ([] (juce::DialogWindow& dialog)
                    {
                        auto* box = dynamic_cast<OrvelantMessageEx*> (dialog.getContentComponent());

                        if (box != nullptr && box->getButton (OrvelantMessageEx::yes) != nullptr)
                            DialogDriver::click (*box->getButton (OrvelantMessageEx::yes));
                        else
                            dialog.closeButtonPressed();
                    });

                Program program (store, kind.options);
                ASSERT_NE (program.raven(), nullptr);
                program.raven()->getComboBox().setSelectedId (4, juce::dontSendNotification);

                // (the loops that wait for a job end with the job: the quit itself isn't needed
                // for that, and the next rounds still need the message loop)
                int quits = 0;
                program.window->onQuit = [&quits] { ++quits; };

                store.clearRequestLog();
                kind.prepare (store);
                store.setAbuse (kind.heldPath, behaviour.abuse);

                // An endless body ends the request by itself: the press comes as soon as it can.
                const auto endless = behaviour.abuse == Abuse::endlessChunked;
                Actor actor (program, store, kind.heldPath, endless ? 0 : 500, [&]
                {
                    if (close)
                        program.window->closeButtonPressed();
                    else
                        program.raven()->pressInstall();    // the stop button now
                });

                program.raven()->pressInstall();

                if (! kind.options)
                    ASSERT_TRUE (dispatchUntil ([&] { return close ? quits > 0 : program.raven()->getJobState() == JobStarter::idle; },
                                                60000)) << what;

                if (close)
                    program.window.reset();     // what the program's end does

                const auto ended = actor.actedAt > 0.0 ? millisecondsSince (actor.actedAt) : -1.0;
                const auto stopped = actor.actedAt > 0.0;

                if (! close && ! stopped)
                    ASSERT_TRUE (dispatchUntil ([&] { return program.raven()->getJobState() == JobStarter::idle; }, 60000));

                std::cout << "  " << what << ": " << (stopped ? "ended " + String (juce::roundToInt (ended)) + " ms after the press"
                                                                : String ("the request failed by itself before the press"))
                          << std::endl;

                EXPECT_TRUE (stopped || endless) << what << ": the press never came";
                EXPECT_LT (ended, 3000.0) << what;
                EXPECT_EQ (placedFiles(), 0) << what;

                if (close)
                {
                    EXPECT_EQ (quits, 1) << what;

                    if (stopped)
                        EXPECT_EQ (dialogs.messages(), juce::StringArray ("An installation is running. Stop it and quit?")) << what;
                }
                else
                {
                    EXPECT_EQ (program.raven()->getJobState(), JobStarter::idle) << what;

                    // (an endless body may have ended the request before the press took effect)
                    if (stopped && ! endless)
                    {
                        EXPECT_EQ (program.controller().installError, "ASTATUS100") << what;
                        EXPECT_FALSE (dialogs.messages().contains (noAnswer)) << what << ": " << dialogs.messages().joinIntoString (" | ");

                        if (! kind.options)
                            EXPECT_EQ (dialogs.messages(), juce::StringArray ("Installation stopped")) << what;
                    }
                }

                store.resetFaults();
            }
        }
    }

    store.stop();
}
