#include "support/StoreTestBase.h"
#include "support/TestEnvironment.h"
#include "KillTestFolders.h"
#include "platform/PlatformRegistry.h"
#include "platform/SystemEnvironment.h"
#include "platform/WinePaths.h"
#include "server/PartialDownload.h"
#include "support/ArchiveTools.h"

#include <juce_cryptography/juce_cryptography.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

/**
    Jobs of the demo catalogue run in a process of their own (orvelant_job_child), which the
    test stops at exact moments: after a chosen log line, or a little while after it, with
    SIGKILL. The program is then started again (its start-up recovery runs), and every plug-in
    folder and the repository must be, byte for byte, the release before the job or the one
    after it, with no temporary file anywhere; then the same job runs to its end.
*/
class KillTest  : public StoreTestBase
{
protected:
    using Snapshot = std::map<juce::String, juce::String>;

    struct Job
    {
        const char* name;
        juce::StringArray arguments;    // after the server, user, password and stage area
        std::function<juce::String()> runHere;
    };

    struct Child
    {
        juce::String result, lastLine;
        juce::StringArray lines;
        bool killed = false;
    };

    void SetUp() override
    {
        auto demo = StoreServer::getDemoCatalogue();
        ASSERT_TRUE (demo.isDirectory());
        catalogueFolder = TestEnvironment::makeTempFolder ("demo-catalogue");
        ASSERT_TRUE (demo.copyDirectoryTo (catalogueFolder));

        auto catalogue = juce::JSON::parse (catalogueFolder.getChildFile ("catalogue.json"));
        startStore (catalogue, "demo@orvelant.test", "Velvet-Heron-42");

        settings.stageAreaPath = "c:\\Stage\\";
        useKillTestFolders (settings);
        initialSettings = settings;

        logInWithPassword();
        session->setMessageCallback ([] (void*, Session& s, const juce::String&) { s.answerMessage (Session::answerCancel); });
        session->setMessageContext (nullptr, 0);
    }

    /** Runs a job in its own process; with killAt > 0 it is killed after that many log lines
        (and delayMicros after the last line was let through, when not 0). */
    Child runChild (const juce::StringArray& arguments, int killAt = 0, int delayMicros = 0,
                    const std::function<void (int, const juce::String&)>& onLine = {})
    {
        juce::StringArray all { ORVELANT_JOB_CHILD, settings.url, settings.userName, settings.password,
                                initialSettings.stageAreaPath };
        all.addArray (arguments);

        std::vector<std::string> storage;
        for (auto& a : all)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        int toChild[2], fromChild[2];
        EXPECT_EQ (pipe2 (toChild, O_CLOEXEC), 0);
        EXPECT_EQ (pipe2 (fromChild, O_CLOEXEC), 0);

        auto pid = fork();

        if (pid == 0)
        {
            dup2 (toChild[0], 0);
            dup2 (fromChild[1], 1);
            execv (argv[0], argv.data());
            _exit (127);
        }

        close (toChild[0]);
        close (fromChild[1]);

        Child child;
        FILE* output = fdopen (fromChild[0], "r");
        char* line = nullptr;
        size_t capacity = 0;

        while (getline (&line, &capacity, output) > 0)
        {
            auto text = juce::String::fromUTF8 (line).trimEnd();
            child.lines.add (text);
            child.lastLine = text;

            if (text.startsWith ("RESULT:"))
                child.result = text.substring (7);

            if (onLine)
                onLine (child.lines.size(), text);

            if (killAt > 0 && child.lines.size() == killAt)
            {
                if (delayMicros > 0)
                {
                    char go = 1;
                    (void) ::write (toChild[1], &go, 1);
                    usleep ((useconds_t) delayMicros);
                }

                kill (pid, SIGKILL);
                child.killed = true;
                break;
            }

            char go = 1;
            (void) ::write (toChild[1], &go, 1);
        }

        free (line);
        close (toChild[1]);
        fclose (output);

        int status = 0;
        waitpid (pid, &status, 0);

        // a kill after the job's last line finds the program gone already
        if (child.killed && WIFEXITED (status))
            child.killed = false;

        return child;
    }

    /** Every file of the folders that jobs change, with the MD5 of its bytes. */
    static Snapshot snapshot()
    {
        Snapshot files;
        auto driveC = WinePaths::getDriveC();

        for (auto* folder : { "VST2", "VST3", "AAX", "Repo", "Presets", "Program Files", "Program Files (x86)", "Windows" })
        {
            auto root = driveC.getChildFile (folder);

            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
                files[entry.getFile().getRelativePathFrom (driveC)] = juce::MD5 (entry.getFile()).toHexString();
        }

        return files;
    }

    /** Temporary files of checked writes, downloads and patches anywhere in the prefix; a
        download kept to be continued (its record beside it) is none. */
    static juce::StringArray leftovers()
    {
        juce::StringArray found;
        auto driveC = WinePaths::getDriveC();

        for (const auto& entry : juce::RangedDirectoryIterator (driveC, true, "*", juce::File::findFiles))
        {
            auto name = entry.getFile().getFileName();
            auto path = entry.getFile().getRelativePathFrom (driveC);
            PartialDownload::Record record;

            if (name.endsWithIgnoreCase (".tmp")
                 && PartialDownload::readRecord (PartialDownload::recordFileFor (entry.getFile()), record))
                continue;

            if (name.endsWithIgnoreCase (".orv.temp") || name.endsWithIgnoreCase (".tmp")
                 || name.endsWithIgnoreCase (".orv_bck") || path.contains ("VST3Resources")
                 || path.containsIgnoreCase ("{0A1B}temp") || path.contains ("Journal"))
                found.add (path);
        }

        return found;
    }

    /** The whole prefix, to start each moment from the same world. */
    void saveWorld (const juce::File& copy)
    {
        copy.deleteRecursively();
        ASSERT_TRUE (TestEnvironment::getPrefix().copyDirectoryTo (copy));
    }

    void restoreWorld (const juce::File& copy)
    {
        TestEnvironment::getPrefix().deleteRecursively();
        ASSERT_TRUE (copy.copyDirectoryTo (TestEnvironment::getPrefix()));
        settings = initialSettings;
    }

    /** The program's start after the kill: returns what the user is told. */
    juce::String startAgain()
    {
        Session restarted (&settings, {});
        return restarted.recoverInterruptedJob();
    }

    static const char* describe (const Snapshot& now, const Snapshot& before, const Snapshot& after)
    {
        return now == before ? "old release" : now == after ? "new release" : "MIXED";
    }

    SettingsBlock initialSettings;
};

TEST_F (KillTest, AJobKilledAtAnyMomentLeavesTheOldOrTheNewRelease)
{
    auto world = TestEnvironment::makeTempFolder ("world");
    const char* raven = "c:\\VST3\\VELTA_RAVEN.orv";

    auto ravenInstall = [this] { session->setProductKind (false, false, false, false);
                                 return runJob ([this] { return session->installProduct (settings.userName, settings.password,
                                                                                          "VELTA-RAVEN", 0x8406, 0x8406); }); };
    auto sorvexInstall = [this] { session->setProductKind (false, true, false, false);
                                  return runJob ([this] { return session->installProduct (settings.userName, settings.password,
                                                                                           "SORVEX-S4", 0x4406, 0x4406); }); };

    // Each job starts from the world the one before left (and is killed in copies of it).
    const Job jobs[] = {
        { "install Velta with engine and runtime", { "install", "VELTA-RAVEN", "33798" }, ravenInstall },
        { "downgrade Velta 1.10 to 1.8", { "update", "1.8", raven },
          [&] { session->setProductKind (false, false, false, false);
                return runJob ([&] { return session->installProductUpdate (settings.userName, settings.password, "1.8", raven); }); } },
        { "uninstall Velta", { "uninstall", raven },
          [&] { session->setProductKind (false, false, false, false);
                return runJob ([&] { return session->uninstall (settings.userName, settings.password, raven); }); } },
        { "install Sorvex library", { "install", "SORVEX-S4", "17414", "sorvex" }, sorvexInstall },
        { "install S3 library of 300 files", { "install", "S3-BRASS", "17414", "s3" },
          [this] { session->setProductKind (true, false, false, false);
                   return runJob ([this] { return session->installProduct (settings.userName, settings.password,
                                                                            "S3-BRASS", 17414, 17414); }); } },
    };

    juce::StringArray table { "job | kill after line | delay us | line | after restart | user told" };
    int count = 0;

    for (auto& job : jobs)
    {
        SCOPED_TRACE (job.name);
        saveWorld (world);
        auto before = snapshot();

        // the reference run: the whole job, its number of log lines and the world after it
        auto reference = runChild (job.arguments);
        ASSERT_EQ (reference.result, "") << job.name;
        auto after = snapshot();
        ASSERT_NE (before, after);
        auto afterWorld = TestEnvironment::makeTempFolder ("after");
        saveWorld (afterWorld);

        // The moments: spread over the whole job (request, download, unpack), then the lines
        // of the placement (copies, deletes, engine, history) more densely, some of them a
        // little while after the line so the kill lands inside the write that follows, and
        // after the job's last line.
        const auto total = reference.lines.size();
        struct Moment { int line, delayMicros; bool pacedDownload = false; };
        juce::Array<Moment> moments;

        for (int k = 1; k <= 3; ++k)
            moments.add ({ total * k / 4, 0 });

        // inside an archive's body: the provider sends it slowly, the kill comes mid-way
        for (int i = 0; i < total; ++i)
            if (reference.lines[i].startsWith ("Provider address"))
            {
                moments.add ({ i + 1, 150000, true });
                break;
            }

        // inside the history write: right after the line that starts it
        for (int i = 0; i < total; ++i)
            if (reference.lines[i].startsWith ("Writing history file"))
                for (auto delay : { 0, 200, 1000 })
                    moments.add ({ i + 1, delay });

        juce::Array<int> placement;

        for (int i = 0; i < total; ++i)
            for (auto* start : { "Installing file", "Deleting file", "History file", "Session::installEngineDependencyComponent",
                                 "Session::installComponent" })
                if (reference.lines[i].startsWith (start))
                    placement.addIfNotAlreadyThere (i + 1);

        for (int k = 0; k < 5 && ! placement.isEmpty(); ++k)
            moments.add ({ placement[placement.size() * k / 5], (k % 2) * 300 });

        moments.add ({ placement.getLast(), 2000 });
        moments.add ({ total, 0 });

        for (auto& [line, delay, paced] : moments)
        {
            restoreWorld (world);

            if (paced)
                store.setProviderFault ("primary", StoreServer::ProviderFault::paced);

            auto child = runChild (job.arguments, line, delay);
            store.setProviderFault ("primary", StoreServer::ProviderFault::none);

            if (paced)
            {
                auto partial = WinePaths::toHost (initialSettings.stageAreaPath).findChildFiles (juce::File::findFiles, true, "*.tmp");
                // (small archives stay in the writer's buffer: the file may still be empty)
                EXPECT_EQ (partial.size(), 1) << "killed while the archive came in";
            }

            auto told = startAgain();
            auto now = snapshot();
            auto outcome = describe (now, before, after);
            ++count;

            table.add (juce::String (job.name) + " | " + juce::String (line) + "/" + juce::String (total)
                       + " | " + juce::String (delay) + (paced ? " (slow download)" : "") + " | " + child.lastLine.substring (0, 60)
                       + " | " + outcome + " | " + (told.isNotEmpty() ? "restored" : "-"));

            EXPECT_NE (juce::String (outcome), "MIXED") << "killed after line " << line << ": " << child.lastLine;
            EXPECT_TRUE (told.isEmpty() || now == before) << "told of a restore that did not happen";
            EXPECT_TRUE (told.isEmpty() || told.contains ("has been restored to the release that was installed before")) << told;
            EXPECT_TRUE (leftovers().isEmpty()) << leftovers().joinIntoString ("\n");

            // the same job again, to its end, when the kill took it back
            if (now == before)
            {
                clearLog();
                EXPECT_EQ (job.runHere(), "") << logText();
                EXPECT_EQ (juce::String (describe (snapshot(), before, after)), "new release") << "after line " << line;
            }
        }

        restoreWorld (afterWorld);
    }

    std::printf ("\nKill moments and outcomes (%d):\n%s\n", count, table.joinIntoString ("\n").toRawUTF8());
    EXPECT_GE (count, 20);
}

TEST_F (KillTest, ASecondProgramNeitherPurgesTheRunningJobNorStartsOne)
{
    juce::File workFolder;
    Child child;
    juce::String told, refused;
    int requestsBefore = 0, requestsAfter = 0;
    bool workFolderKept = false;

    // the first program is held while it places its files; the second starts meanwhile
    child = runChild ({ "install", "VELTA-RAVEN", "33798" }, 0, 0, [&] (int, const juce::String& line)
    {
        if (! line.startsWith ("Installing file ") || told.isNotEmpty() || refused.isNotEmpty())
            return;

        auto files = WinePaths::getDriveC().getChildFile ("Stage").findChildFiles (juce::File::findFiles, true, "*");
        told = startAgain() + "(start-up done)";
        workFolderKept = files.size() == WinePaths::getDriveC().getChildFile ("Stage").findChildFiles (juce::File::findFiles, true, "*").size();

        requestsBefore = store.getRequestLog().size();
        refused = runJob ([this] { return session->installProduct (settings.userName, settings.password, "VELTA-RAVEN", 0x8406, 0x8406); });
        requestsAfter = store.getRequestLog().size();
    });

    EXPECT_EQ (told, "(start-up done)") << "nothing to restore: the running job is not undone";
    EXPECT_TRUE (workFolderKept) << "the start-up purge left the running job's files alone";
    EXPECT_EQ (refused, juce::String (Session::anotherInstanceInstalling));
    EXPECT_EQ (requestsAfter, requestsBefore) << "the refused job sent nothing";

    // the first program finishes normally
    EXPECT_EQ (child.result, "");
    EXPECT_EQ (Session::readHistoryReleaseId ("c:\\VST3\\VELTA_RAVEN.orv"), "1.10");
    EXPECT_TRUE (leftovers().isEmpty()) << leftovers().joinIntoString ("\n");
}

TEST_F (KillTest, AKilledDownloadContinuesFromWhatWasSynced)
{
    constexpr juce::int64 mib = 1024 * 1024;
    const juce::StringArray arguments { "install", "S3-HARP", "17414", "s3" };
    const juce::String sample = "S3 Libraries/Concert Harp/Samples/Harp Sustain.smp";

    // The harp's archive gets a sample file of 256 MiB (pseudo-random, stored).
    auto source = TestEnvironment::makeTempFolder ("big-harp");
    auto archive = catalogueFolder.getChildFile ("archives/S3-HARP-3.1.zip");
    auto sampleFile = source.getChildFile (sample);
    {
        ASSERT_TRUE (sampleFile.getParentDirectory().createDirectory().wasOk());
        juce::FileOutputStream out (sampleFile);
        juce::HeapBlock<juce::uint64> block (mib / 8);
        juce::uint64 state = 0x2545f4914f6cdd1dull;

        for (int m = 0; m < 256; ++m)
        {
            for (juce::int64 i = 0; i < mib / 8; ++i)
            {
                state ^= state << 13;  state ^= state >> 7;  state ^= state << 17;
                block[i] = state;
            }

            ASSERT_TRUE (out.write (block.get(), (size_t) mib));
        }

        out.flush();
        ASSERT_TRUE (out.getStatus().wasOk());
    }

    juce::String output;
    ASSERT_EQ (ArchiveTools::run ("cd " + ArchiveTools::quoted (source) + " && zip -0 -qX "
                                    + ArchiveTools::quoted (archive) + " '" + sample + "'", &output), 0)
        << output;
    sampleFile.deleteFile();
    const auto archiveBytes = archive.getSize();

    auto catalogueFile = catalogueFolder.getChildFile ("catalogue.json");
    auto catalogue = juce::JSON::parse (catalogueFile);
    catalogue["archives"]["S3-HARP-3.1"].getDynamicObject()->setProperty ("size", archiveBytes);

    for (auto& item : *catalogue["items"].getArray())
        if (item["itemId"] == "S3-HARP")
            for (auto& release : *item["releases"].getArray())
                for (auto& component : *release["components"].getArray())
                    if (component["placedFiles"].isArray())
                        component["placedFiles"].getArray()->add (sample);

    ASSERT_TRUE (catalogueFile.replaceWithText (juce::JSON::toString (catalogue)));
    const auto port = store.getPort();
    store.stop();
    ASSERT_TRUE (store.start (catalogueFolder, port));

    auto world = TestEnvironment::makeTempFolder ("world");
    saveWorld (world);

    // the uninterrupted install
    auto reference = runChild (arguments);
    ASSERT_EQ (reference.result, "");
    auto uninterrupted = snapshot();
    ASSERT_EQ (uninterrupted.count ("Repo/" + sample), 1u);
    restoreWorld (world);

    // killed while the archive comes in (about 3 seconds), half-way
    int providerLine = reference.lines.indexOf (reference.lines[0]);
    for (int i = 0; i < reference.lines.size(); ++i)
        if (reference.lines[i].startsWith ("Provider address") && reference.lines[i].contains ("S3-HARP-3.1"))
            providerLine = i + 1;

    store.setProviderFault ("primary", StoreServer::ProviderFault::paced);
    auto killed = runChild (arguments, providerLine, 1500000);
    store.setProviderFault ("primary", StoreServer::ProviderFault::none);
    ASSERT_TRUE (killed.killed);

    auto partial = WinePaths::toHost (initialSettings.stageAreaPath + "S3LIB\\S3-HARP\\S3-HARP-3.1.tmp");
    PartialDownload::Record record;
    ASSERT_TRUE (PartialDownload::readRecord (PartialDownload::recordFileFor (partial), record)) << partial.getFullPathName();
    EXPECT_GT (record.synced, 0);
    EXPECT_LT (record.synced, archiveBytes);

    // the program starts again and runs the install again
    EXPECT_EQ (startAgain(), "");
    ASSERT_TRUE (partial.existsAsFile()) << "the start kept the partial download";

    // the killed program's connection may still take a piece or two before the store sees it gone
    for (auto last = (juce::int64) -1; last != store.getProviderBytesSent();)
    {
        last = store.getProviderBytesSent();
        juce::Thread::sleep (300);
    }

    store.resetProviderBytesSent();
    store.clearRequestLog();

    auto resumed = runChild (arguments);
    ASSERT_EQ (resumed.result, "");
    std::printf ("\n%lld MiB archive killed at %lld synced bytes; the next run transferred %lld bytes (the rest: %lld)\n",
                 (long long) (archiveBytes / mib), (long long) record.synced, (long long) store.getProviderBytesSent(),
                 (long long) (archiveBytes - record.synced));
    EXPECT_EQ (store.getProviderBytesSent(), archiveBytes - record.synced);
    EXPECT_TRUE (resumed.lines.joinIntoString ("\n").contains ("Download continued from byte " + juce::String (record.synced)));
    EXPECT_TRUE (snapshot() == uninterrupted) << "byte for byte what the uninterrupted install placed";
    EXPECT_TRUE (leftovers().isEmpty()) << leftovers().joinIntoString ("\n");

    restoreWorld (world);
}
