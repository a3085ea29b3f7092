/*
    A job of the install engine in a process of its own, for the tests that kill it or run two
    programs side by side. The settings are those of the test fixtures (folders in the Wine
    prefix that $WINEPREFIX names).

        orvelant_job_child <server> <user> <password> <stage> install <itemId> <mask>
        orvelant_job_child <server> <user> <password> <stage> update <releaseId> <historyPath>
        orvelant_job_child <server> <user> <password> <stage> uninstall <historyPath>

    A last argument "sorvex" or "s4" sets the job's product kind, as the controller does for
    those products.

    Every log line goes to the standard output; after each one the program waits for one byte
    on its standard input before it goes on, so the parent can stop it at an exact moment (or
    let it run: closing the input lets every line pass). The last line is "RESULT:" + the job's
    result. Questions are answered with Cancel.
*/

#include "server/Session.h"
#include "KillTestFolders.h"
#include "server/TokenServerTask.h"
#include "support/SessionJobThread.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
    juce::CriticalSection outputLock;
    bool inputOpen = true;

    void logLine (void*, const juce::String& message)
    {
        const juce::ScopedLock sl (outputLock);
        auto line = message.replaceCharacters ("\r\n", "  ") + "\n";
        auto* data = line.toRawUTF8();
        auto size = line.getNumBytesAsUTF8();

        while (size > 0)
        {
            auto written = ::write (1, data, size);

            if (written <= 0)
                break;

            data += written;
            size -= (size_t) written;
        }

        char go = 0;

        if (inputOpen && ::read (0, &go, 1) != 1)
            inputOpen = false;
    }

    void answerCancel (void*, Session& session, const juce::String&)
    {
        session.answerMessage (Session::answerCancel);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.size() < 6)
        return 2;

    SettingsBlock settings;
    settings.url = settings.defaultServerAddress = args[0];
    settings.userName = args[1];
    settings.password = args[2];
    settings.stageAreaPath = args[3];
    useKillTestFolders (settings);

    Session session (&settings, LogCallback (&logLine, nullptr));

    if (args.contains ("s3"))
        session.setProductKind (true, false, false, false);

    if (args.contains ("sorvex"))
        session.setProductKind (false, true, false, false);

    if (args.contains ("s4"))
    {
        session.setProductKind (false, false, true, false);
        session.setS4Variant (1);
    }

    session.setMessageCallback (&answerCancel);
    session.setMessageContext (nullptr, 0);

    {
        TokenServerTask login (&session);
        login.setCredentials (settings.userName, settings.password, {});

        if (login.execute().failed())
        {
            logLine (nullptr, "RESULT:login failed");
            return 1;
        }
    }

    auto kind = args[4];
    SessionJobThread job (session, [&]
    {
        if (kind == "install")
            return session.installProduct (settings.userName, settings.password, args[5], args[6].getIntValue(),
                                           args[6].getIntValue());

        if (kind == "update")
            return session.installProductUpdate (settings.userName, settings.password, args[5], args[6]);

        return session.uninstall (settings.userName, settings.password, args[5]);
    });

    job.startThread();
    job.waitForThreadToExit (-1);

    logLine (nullptr, "RESULT:" + job.result);
    return 0;
}
