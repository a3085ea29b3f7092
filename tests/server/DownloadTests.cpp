/*
 * Downloads one archive from the test store with URLDownloadThread and checks the result flags,
 * the reported phases and the files on disk. Every test goes through download(), which hands the
 * thread pointers to a local Outcome and to the fixture's PhaseLog, waits for it to end and
 * returns the outcome. The phases add up over several downloads until a test clears them. A
 * pack1.tmp beside the destination must never outlast a download, and an older destination may
 * change only on success.
 */
#include "StoreFixture.h"
#include "ForwardProxy.h"
#include "server/URLDownloadThread.h"
#include "server/TransferRunner.h"
#include "support/TestEnvironment.h"

namespace
{
    /** Collects the phases the callback reports (from two threads). */
    struct PhaseLog
    {
        // Guards the fields below, which the callback writes while a test may be reading.
        juce::CriticalSection lock;
        juce::Array<int> phases;
        float lastDownloaded = 0.0f, lastTotal = 0.0f;
        double lastElapsed = -1.0;
        // When set, this thread is told to exit as soon as the download reports its start. It has
        // to be set before the download begins.
        juce::Thread* cancelOnStart = nullptr;

        // Static because the download takes a plain function pointer; the log itself travels as
        // the first context.
        static void callback (int phase, void* context1, void* context2, const juce::String&,
                              float downloaded, float total, double elapsed, double)
        {
            auto* self = static_cast<PhaseLog*> (context1);
            juce::ignoreUnused (context2);

            const juce::ScopedLock sl (self->lock);
            self->phases.add (phase);
            self->lastDownloaded = downloaded;
            self->lastTotal = total;
            self->lastElapsed = elapsed;

            if (phase == URLDownloadThread::started && self->cancelOnStart != nullptr)
                self->cancelOnStart->signalThreadShouldExit();
        }

        /** Phases without the periodic progress reports in between. */
        juce::Array<int> milestones()
        {
            const juce::ScopedLock sl (lock);
            juce::Array<int> result;

            // Keeps a progress report only in the last place but one, just before the ending
            // phase. Started, progress, progress, finished becomes started, progress, finished, so
            // the result does not depend on how many reports the timing allowed.
            for (int i = 0; i < phases.size(); ++i)
                if (phases[i] != URLDownloadThread::progress || i == phases.size() - 2)
                    result.add (phases[i]);

            return result;
        }
    };

    /** A worker thread that is never started: only its exit flag is used, as the cancel source. */
    struct IdleWorker  : public juce::Thread
    {
        IdleWorker() : juce::Thread ("worker") {}
        void run() override {}
    };

    // Filled through pointers by the download thread. The defaults describe a failure without a
    // code, so success has to be written explicitly.
    struct Outcome
    {
        bool success = false;
        int errorCode = 0;
        float progress = 0.0f;
    };
}

class Download  : public StoreFixture
{
protected:
    Outcome download (const juce::String& provider, const juce::String& destination,
                      juce::Thread* cancelSource = nullptr, float startProgress = 0.0f)
    {
        Outcome outcome;
        outcome.progress = startProgress;

        // 1234 is not the archive's size; it is a value to recognise, which should come back
        // unchanged as the total in the callback.
        URLDownloadThread thread ("download", &phases, nullptr,
                                  store.getBaseAddress() + "/providers/" + provider + "/pack1.zip",
                                  destination, &PhaseLog::callback, 1234.0f, &outcome.progress,
                                  cancelSource, &outcome.success, &outcome.errorCode);
        // Nothing else here starts the thread. The wait must last until it has ended, since it
        // writes into the local outcome.
        TransferRunner::wait (thread, TransferRunner::WaitForm::pump);
        failure = thread.getFailure();
        return outcome;
    }

    juce::File folder = TestEnvironment::makeTempFolder ("stage");
    // Built from folder, which must stay declared before it because members are initialised in the
    // order of declaration.
    juce::File destination = folder.getChildFile ("pack1.zip");
    PhaseLog phases;
    juce::String failure;
};

TEST_F (Download, ACompleteDownloadReplacesTheDestination)
{
    ASSERT_TRUE (destination.replaceWithText ("older archive"));

    auto outcome = download ("primary", destination.getFullPathName(), nullptr, 100.0f);

    EXPECT_TRUE (outcome.success);
    EXPECT_EQ (outcome.errorCode, 0);
    // The count goes on from the value passed in: a start of 100 ends at 100 plus the bytes of the
    // archive, so several downloads can share one progress figure.
    EXPECT_EQ (outcome.progress, 100.0f + (float) archiveData.getSize());

    juce::MemoryBlock stored;
    ASSERT_TRUE (destination.loadFileAsData (stored));
    EXPECT_TRUE (stored == archiveData);
    EXPECT_FALSE (folder.getChildFile ("pack1.tmp").exists());

    EXPECT_EQ (phases.milestones(), juce::Array<int> ({ URLDownloadThread::started, URLDownloadThread::progress,
                                                        URLDownloadThread::finished }));
    EXPECT_EQ (phases.lastTotal, 1234.0f);
    EXPECT_GE (phases.lastElapsed, 0.0);
}

TEST_F (Download, AWindowsFormDestinationLandsInThePrefix)
{
    // The folder on disk is Stage Area, while the path below says stage area. The download must
    // map the C: drive to drive_c in the prefix and find the existing folder whatever its case.
    ASSERT_TRUE (TestEnvironment::getPrefix().getChildFile ("drive_c/Stage Area").createDirectory().wasOk());
    auto outcome = download ("primary", "C:\\stage area\\pack1.zip");

    EXPECT_TRUE (outcome.success);
    EXPECT_EQ (TestEnvironment::getPrefix().getChildFile ("drive_c/Stage Area/pack1.zip").getSize(),
               (juce::int64) archiveData.getSize());
}

TEST_F (Download, IncompleteDownloadsFailAndLeaveTheDestinationAlone)
{
    using PF = StoreServer::ProviderFault;

    // Without a Content-Length nothing tells a full body from one cut short, so that case has to
    // fail like the other two.
    struct Case { const char* what; PF fault; };
    const Case cases[] = {
        { "no Content-Length",   PF::noContentLength },
        { "short body",          PF::shortBody },
        { "error page",          PF::fail }
    };

    for (auto& c : cases)
    {
        // Written anew for each case, as the end of the loop deletes the file.
        ASSERT_TRUE (destination.replaceWithText ("older archive"));
        store.setProviderFault ("primary", c.fault);
        phases.phases.clear();

        auto outcome = download ("primary", destination.getFullPathName());

        EXPECT_FALSE (outcome.success) << c.what;
        // A failed transfer leaves the code at 0; an unwritable destination gives 1, so success
        // has to be checked separately from the code.
        EXPECT_EQ (outcome.errorCode, 0) << c.what;
        EXPECT_EQ (destination.loadFileAsString(), "older archive") << c.what;
        EXPECT_FALSE (folder.getChildFile ("pack1.tmp").exists()) << c.what;
        EXPECT_EQ (phases.phases.getLast(), (int) URLDownloadThread::failed) << c.what;

        // and without an older file, none appears
        destination.deleteFile();
        download ("primary", destination.getFullPathName());
        EXPECT_FALSE (destination.exists()) << c.what;
    }
}

TEST_F (Download, AnUnwritableFolderGivesErrorCodeOne)
{
    // A path that leads through a plain file can't be created under any user, so the test does not
    // depend on permissions.
    auto notAFolder = folder.getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    auto outcome = download ("primary", notAFolder.getChildFile ("pack1.zip").getFullPathName());

    EXPECT_FALSE (outcome.success);
    EXPECT_EQ (outcome.errorCode, 1);
    EXPECT_EQ (phases.phases.getLast(), (int) URLDownloadThread::failed);
}

TEST_F (Download, CancellingStopsWithoutTouchingTheDestination)
{
    ASSERT_TRUE (destination.replaceWithText ("older archive"));

    IdleWorker worker;
    // The exit flag is raised from within the started report, which makes the moment of cancelling
    // the same in every run.
    phases.cancelOnStart = &worker;

    auto outcome = download ("primary", destination.getFullPathName(), &worker);

    EXPECT_EQ (outcome.errorCode, 0);
    EXPECT_EQ (destination.loadFileAsString(), "older archive");
    EXPECT_FALSE (folder.getChildFile ("pack1.tmp").exists());
    // A progress report just before the end would be kept by milestones(), so this also shows that
    // the cancel came before one.
    EXPECT_EQ (phases.milestones(), juce::Array<int> ({ URLDownloadThread::started, URLDownloadThread::cancelled }));
}

TEST_F (Download, TheStandardProxyVariablesAreHonoured)
{
    ForwardProxy proxy;
    ASSERT_TRUE (proxy.start());

    // the test's own environment is put back whatever happens
    struct Saved
    {
        const char* name;
        juce::String value;
        // Tells a variable that was not set from one set to an empty value, which the string alone
        // can't.
        bool set;
    };

    juce::Array<Saved> saved;

    // Both spellings are removed, since a setting inherited from the machine could change the
    // route and upset the counts below.
    for (auto* name : { "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY" })
    {
        auto* value = ::getenv (name);
        // The value is copied first, because the pointer from getenv need not stay valid once the
        // environment changes.
        saved.add ({ name, value != nullptr ? juce::String (value) : juce::String(), value != nullptr });
        ::unsetenv (name);
    }

    // A null noProxy means that the variable is not set at all.
    struct Case { const char* what; const char* noProxy; bool throughProxy; };
    const Case cases[] = {
        { "http_proxy set",                    nullptr,     true },
        { "the server named in no_proxy",      "127.0.0.1", false },
        { "another server named in no_proxy",  "example.invalid", true },
    };

    ::setenv ("http_proxy", proxy.getAddress().toRawUTF8(), 1);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.noProxy != nullptr)
            ::setenv ("no_proxy", c.noProxy, 1);
        else
            ::unsetenv ("no_proxy");

        // Removed so that the bytes read below can only come from this download.
        destination.deleteFile();
        // The proxy's list grows over all cases, so only the difference belongs to this one.
        const auto before = proxy.getRequestLines().size();
        auto outcome = download ("primary", destination.getFullPathName());

        EXPECT_TRUE (outcome.success) << failure;
        juce::MemoryBlock stored;
        ASSERT_TRUE (destination.loadFileAsData (stored));
        EXPECT_TRUE (stored == archiveData);

        const auto lines = proxy.getRequestLines();
        EXPECT_EQ (lines.size() - before, c.throughProxy ? 1 : 0) << lines.joinIntoString ("\n");

        // A client names the full address in the request line when it talks to a proxy, and only
        // the path when it talks to the server itself.
        if (c.throughProxy)
            EXPECT_EQ (lines[lines.size() - 1], "GET " + store.getBaseAddress() + "/providers/primary/pack1.zip HTTP/1.1");
    }

    for (auto& s : saved)
    {
        if (s.set)
            ::setenv (s.name, s.value.toRawUTF8(), 1);
        else
            ::unsetenv (s.name);
    }
}
