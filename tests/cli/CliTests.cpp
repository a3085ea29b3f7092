// orvelant-cli run as a process against the store, without a display.

#include "CliFixture.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "support/TestEnvironment.h"

using juce::String;
using juce::StringArray;

namespace
{
    /** The history files in a folder. */
    StringArray historiesIn (const juce::File& folder)
    {
        // Only the folder itself is searched, not its subfolders, and the names come without their
        // paths.
        StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.orv"))
            names.add (f.getFileName());

        return names;
    }
}

using CliTest = CliFixture;

TEST_F (CliTest, HelpVersionAndWrongUsage)
{
    struct Case { StringArray arguments; int code; const char* text; };
    // Wrong usage ends with 2 and a message that names the problem; asking for help or the version
    // is a success. None of these cases logs in first.
    const Case cases[] = {
        { { "--help" },                                 0, "Usage: orvelant-cli" },
        { { "--version" },                              0, "orvelant-cli 2.6.037" },
        { {},                                           2, "no command given" },
        { { "frobnicate" },                             2, "unknown command frobnicate" },
        { { "--frobnicate", "list", "purchased" },      2, "unknown option --frobnicate" },
        { { "list", "everything" },                     2, "list takes purchased, installed or updates" },
        { { "install" },                                2, "install needs more arguments" },
        { { "install", "Heron", "--bits", "16" },       2, "--bits takes 32 or 64" },
        { { "install", "Heron", "--format", "dxi" },    2, "--format takes vst2, vst3 or aax" },
        { { "update" },                                 2, "update needs product names or --all" },
        { { "update", "Heron", "--all" },               2, "not both" },
        { { "--yes", "--no", "purge" },                 2, "can't both be given" },
        { { "--server", "file:///etc", "whoami" },      2, "--server takes an http or https address" },
        { { "login", "a@b.c", "--password", "x" },      2, "never given on the command line" },
    };

    for (auto& c : cases)
    {
        auto run = cli (c.arguments);
        EXPECT_EQ (run.code, c.code) << c.arguments.joinIntoString (" ");
        // Both outputs are searched together, so the table doesn't have to say which of them
        // carries the text.
        EXPECT_TRUE ((run.output + run.errors).contains (c.text)) << c.arguments.joinIntoString (" ") << "\n" << run.output << run.errors;
    }
}

TEST_F (CliTest, LoginWhoamiAndLogoutShareTheWindowsSettingsFile)
{
    auto before = cli ({ "whoami" });
    // Exit code 3 stands for a missing or refused login here, apart from 2 for wrong usage and 1
    // for a job that failed.
    EXPECT_EQ (before.code, 3);
    EXPECT_TRUE (before.errors.contains ("not logged in")) << before.errors;
    EXPECT_EQ (cli ({ "list", "purchased" }).code, 3) << "a command that needs the store says so";

    // no terminal and no --password-stdin: nothing to ask with
    auto noTerminal = cli ({ "login", user });
    // This counts as wrong usage and not as a failed login, since no password was ever sent.
    EXPECT_EQ (noTerminal.code, 2);
    EXPECT_TRUE (noTerminal.errors.contains ("--password-stdin")) << noTerminal.errors;

    auto refused = cli ({ "login", user, "--password-stdin" }, "wrong-password\n");
    EXPECT_EQ (refused.code, 3);
    EXPECT_TRUE (refused.errors.contains ("Bad password")) << refused.errors;

    // The refused attempt just before must not get in the way of a correct one.
    auto loggedIn = cli ({ "--json", "login", user, "--password-stdin" }, String (password) + "\n");
    ASSERT_EQ (loggedIn.code, 0) << loggedIn.errors;
    EXPECT_EQ (loggedIn.json["user"].toString(), user);
    EXPECT_EQ (loggedIn.json["server"].toString(), store.getBaseAddress());

    // remembered in the settings file the window reads, the password enciphered; never logged
    auto settings = settingsFile().loadFileAsString();
    EXPECT_TRUE (settings.fromFirstOccurrenceOf ("<USERNAME>", false, false).trim().startsWith (user)) << settings;
    // Only the plain password is searched for; the file does hold an enciphered form of it.
    EXPECT_FALSE (settings.contains (password));

    // The whole prefix is searched, so a log in an unexpected folder counts too. At least one must
    // exist, or the loop below would prove nothing.
    auto logs = TestEnvironment::getPrefix().findChildFiles (juce::File::findFiles, true, "*.log");
    EXPECT_FALSE (logs.isEmpty()) << "logging is on";

    for (auto& log : logs)
        EXPECT_FALSE (log.loadFileAsString().contains (password)) << log.getFullPathName();

    auto who = cli ({ "whoami" });
    EXPECT_EQ (who.code, 0);
    // The complete output is compared, so an extra line or notice would fail here.
    EXPECT_EQ (who.output, String (user) + " on " + store.getBaseAddress() + "\n");
    auto whoJson = cli ({ "--json", "whoami" });
    EXPECT_TRUE ((bool) whoJson.json["loggedIn"]);

    auto out = cli ({ "--json", "logout" });
    EXPECT_EQ (out.code, 0);
    EXPECT_FALSE ((bool) out.json["loggedIn"]);
    EXPECT_EQ (cli ({ "whoami" }).code, 3);
    // The session was already ended above, yet a second logout still prints the same line with the
    // remembered name.
    EXPECT_EQ (cli ({ "logout" }).output, String ("Logged out ") + user + "\n");
    EXPECT_EQ (cli ({ "--json", "whoami" }).json["user"].toString(), user) << "the user name stays for the next login";
}

TEST_F (CliTest, ListsSearchAndInfoAsTablesAndJson)
{
    logIn();

    auto purchased = cli ({ "--json", "list", "purchased" });
    ASSERT_EQ (purchased.code, 0) << purchased.errors;
    auto raven = findIn (purchased.json["purchased"], "id", "VELTA-RAVEN");
    EXPECT_EQ (raven["name"].toString(), "Raven");
    EXPECT_EQ (raven["releaseId"].toString(), "1.10");
    EXPECT_TRUE ((bool) raven["purchased"]);

    auto table = cli ({ "list", "purchased" });
    ASSERT_EQ (table.code, 0);
    // The final newline is trimmed first, since fromLines would otherwise add an empty last line
    // and the count below would be one too high.
    auto lines = StringArray::fromLines (table.output.trimEnd());
    EXPECT_TRUE (lines[0].startsWith ("ID ")) << lines[0];
    // The table and the JSON come from two separate runs and must agree on the number of products.
    EXPECT_EQ (lines.size(), purchased.json["purchased"].size() + 1) << "a header and one line a product";
    EXPECT_TRUE (table.output.contains ("VELTA-RAVEN")) << table.output;

    auto search = cli ({ "--json", "search", "raven" });
    ASSERT_EQ (search.code, 0) << search.errors;
    EXPECT_EQ (search.json["query"].toString(), "raven");
    // findIn gives void when no object matches, so "not void" means the product was found.
    EXPECT_FALSE (findIn (search.json["results"], "id", "VELTA-RAVEN").isVoid()) << search.output;
    EXPECT_TRUE (cli ({ "search", "raven" }).output.contains ("Raven"));

    // by name, ignoring case, or by id
    auto info = cli ({ "--json", "info", "raVEN" });
    ASSERT_EQ (info.code, 0) << info.errors;
    EXPECT_EQ (info.json["id"].toString(), "VELTA-RAVEN");
    EXPECT_TRUE (info.json["web"].toString().startsWith ("https://")) << info.output;
    auto infoTable = cli ({ "info", "VELTA-RAVEN" });
    // The spaces are part of the expected text: the value starts in a fixed column after the
    // label.
    EXPECT_TRUE (infoTable.output.contains ("name        Raven\n")) << infoTable.output;

    auto installed = cli ({ "--json", "list", "installed" });
    ASSERT_EQ (installed.code, 0) << installed.errors;
    // An empty list is still a success and a JSON array of size 0, while the plain form prints
    // "(none)".
    EXPECT_EQ (installed.json["installed"].size(), 0);
    EXPECT_EQ (cli ({ "list", "updates" }).output, "(none)\n");
}

TEST_F (CliTest, InstallUpdateDowngradeAndUninstallOneProduct)
{
    logIn();
    // The file name has an underscore where the product id VELTA-HERON has a hyphen.
    const auto descriptor = hostFolder ("VST3").getChildFile ("VELTA_HERON.S2S");

    // an older release at once, in the format asked for
    auto install = cli ({ "--json", "install", "Heron", "--format", "vst3", "--release", "1.0" });
    ASSERT_EQ (install.code, 0) << install.errors;
    // Read as text, so the comparison holds whether the JSON has a number or a string.
    EXPECT_EQ (install.json["exitCode"].toString(), "0");
    EXPECT_EQ (install.json["jobs"][0]["result"].toString(), "done") << install.output;
    EXPECT_TRUE (descriptor.existsAsFile());
    // Progress goes to standard error, which leaves standard output as a single JSON document for
    // a script to parse.
    EXPECT_TRUE (install.errors.contains ("Downloading VELTA-HERON-1.0.zip: 100% (")) << "plain progress lines without a terminal:\n" << install.errors;

    auto installed = cli ({ "--json", "list", "installed" });
    auto heron = findIn (installed.json["installed"], "id", "VELTA-HERON");
    EXPECT_EQ (heron["releaseId"].toString(), "1.0") << installed.output;
    // Release 1.0 is installed and 1.1 is the newest, and that difference is what makes
    // updateAvailable true and puts the product in the list of updates below.
    EXPECT_EQ (heron["newest"].toString(), "1.1");
    EXPECT_TRUE ((bool) heron["updateAvailable"]);

    auto updates = cli ({ "--json", "list", "updates" });
    EXPECT_FALSE (findIn (updates.json["updates"], "id", "VELTA-HERON").isVoid()) << updates.output;
    auto table = StringArray::fromLines (cli ({ "list", "installed" }).output.trimEnd());
    // Two lines: the header and the one installed product.
    ASSERT_EQ (table.size(), 2) << table.joinIntoString ("\n");
    EXPECT_TRUE (table[1].startsWith ("VELTA-HERON  Heron  1.0") && table[1].contains ("1.1")) << table[1];

    auto update = cli ({ "update", "--all" });
    ASSERT_EQ (update.code, 0) << update.errors;
    EXPECT_TRUE (update.output.contains ("update VELTA-HERON: done")) << update.output;
    // The product is already at 1.1 after the update of everything. Naming it again is no error:
    // the code is 0 and the job counts as done.
    auto upToDate = cli ({ "--json", "update", "Heron" });
    EXPECT_EQ (upToDate.code, 0);
    EXPECT_EQ (upToDate.json["jobs"][0]["result"].toString(), "done") << upToDate.output;
    EXPECT_EQ (findIn (cli ({ "--json", "list", "installed" }).json["installed"], "id", "VELTA-HERON")["releaseId"].toString(), "1.1");
    // With nothing to do the line repeats the name as it was typed, in small letters, whereas the
    // update that ran above was reported under the product id.
    EXPECT_EQ (cli ({ "update", "heron" }).output, "update heron: up to date\n");

    auto downgrade = cli ({ "--json", "downgrade", "heron", "1.0" });
    ASSERT_EQ (downgrade.code, 0) << downgrade.errors;
    EXPECT_EQ (downgrade.json["jobs"][0]["action"].toString(), "downgrade");
    // The installed list is read again because the job's own report doesn't prove which release is
    // now on disk.
    EXPECT_EQ (findIn (cli ({ "--json", "list", "installed" }).json["installed"], "id", "VELTA-HERON")["releaseId"].toString(), "1.0");

    // The refusal is run in both forms: the message must reach standard error either way, and with
    // --json the document on standard output must carry it as well.
    for (auto json : { false, true })
    {
        auto unknownRelease = cli (json ? StringArray { "--json", "downgrade", "heron", "0.1" } : StringArray { "downgrade", "heron", "0.1" });
        EXPECT_EQ (unknownRelease.code, 1);
        EXPECT_TRUE (unknownRelease.errors.contains ("release 0.1 is not offered for VELTA-HERON; offered: ")) << unknownRelease.errors;

        if (json)
        {
            // one document, with what went wrong
            ASSERT_TRUE (unknownRelease.json.isObject()) << unknownRelease.output;
            EXPECT_TRUE (unknownRelease.json["error"].toString().startsWith ("release 0.1 is not offered")) << unknownRelease.output;
            EXPECT_EQ (unknownRelease.json["exitCode"].toString(), "1");
        }
    }

    auto uninstall = cli ({ "--json", "uninstall", "VELTA-HERON" });
    ASSERT_EQ (uninstall.code, 0) << uninstall.errors;
    EXPECT_EQ (uninstall.json["jobs"][0]["result"].toString(), "done");
    // exists() is also true for a folder, so nothing at all may be left under the descriptor's
    // name.
    EXPECT_FALSE (descriptor.exists());
    EXPECT_EQ (cli ({ "--json", "list", "installed" }).json["installed"].size(), 0);

    auto notInstalled = cli ({ "uninstall", "Heron" });
    // Removing a product that isn't there is a failure with code 1, unlike an update that finds
    // nothing to do.
    EXPECT_EQ (notInstalled.code, 1);
    EXPECT_TRUE (notInstalled.errors.contains ("Heron is not installed")) << notInstalled.errors;
}

TEST_F (CliTest, AFailingInstallSaysWhyAndExitsWithOne)
{
    logIn();

    // Refused by name before any job: the message speaks of the products owned and not of a failed
    // download.
    auto notOwned = cli ({ "install", "Nightingale" });
    EXPECT_EQ (notOwned.code, 1);
    EXPECT_TRUE (notOwned.errors.contains ("Nightingale is not among the products you own")) << notOwned.errors;

    // From here on the store answers this request with a failure carrying STATUS602, which the
    // program must turn into the words "Product not allowed".
    store.setAnswerFault ("getOrvelantRetrieveNew", StoreServer::AnswerFault::failureEnvelope, "STATUS602");

    for (auto json : { false, true })
    {
        auto run = cli (json ? StringArray { "--json", "install", "Heron" } : StringArray { "install", "Heron" });
        EXPECT_EQ (run.code, 1);
        // The reason goes to standard error in both forms; the branches below check how standard
        // output repeats it.
        EXPECT_TRUE (run.errors.contains ("Product not allowed")) << run.errors;

        if (json)
        {
            EXPECT_EQ (run.json["jobs"][0]["result"].toString(), "failed") << run.output;
            EXPECT_EQ (run.json["jobs"][0]["error"].toString(), "Product not allowed");
        }
        else
        {
            EXPECT_TRUE (run.output.contains ("install VELTA-HERON: failed - Product not allowed")) << run.output;
        }
    }

    // A history file would make the product count as installed, so a failed install must not leave
    // one.
    EXPECT_TRUE (historiesIn (hostFolder ("VST3")).isEmpty());
}

TEST_F (CliTest, CtrlCInADownloadStopsTheJobAndPlacesNothing)
{
    logIn();
    // All three providers stall, so the program can't finish the download by moving on to another
    // one.
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::stall);
    // The process is held directly because cli() returns only after the end, and this test has to
    // act while the program runs.
    CliProcess install (program, { "install", "Raven", "--format", "vst3" });

    // the download has begun: its first piece came, the rest doesn't
    auto limit = juce::Time::getMillisecondCounter() + 60000;

    while (! install.getErrors().contains ("Downloading") && juce::Time::getMillisecondCounter() < limit)
        juce::Thread::sleep (20);

    // The loop also ends at its time limit, so this makes sure that the download really began
    // before the interrupt.
    ASSERT_TRUE (install.getErrors().contains ("Downloading")) << install.getErrors();
    const auto interrupted = juce::Time::getMillisecondCounter();
    install.interrupt();
    ASSERT_TRUE (install.waitForExit (10000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - interrupted, 5000u) << "the stop ends the transfer at once";

    // 130 is 128 + 2, the number of SIGINT. A process killed by the signal would give the same
    // code, so the "stopped" line below is what shows that the program ended in its own way.
    EXPECT_EQ (install.getExitCode(), 130) << install.getErrors();
    EXPECT_TRUE (install.getOutput().contains ("install VELTA-RAVEN: stopped")) << install.getOutput();
    // Folders count too, at any depth: not even an empty product folder may remain.
    EXPECT_TRUE (hostFolder ("VST3").findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_TRUE (historiesIn (hostFolder ("VST3")).isEmpty());

    // the stage area is free again
    store.resetFaults();
    // The same install must now succeed, so the interrupted run may not leave a lock or partial
    // files that stand in the way.
    auto again = cli ({ "install", "Raven", "--format", "vst3" });
    EXPECT_EQ (again.code, 0) << again.errors;
    EXPECT_TRUE (hostFolder ("VST3").getChildFile ("VELTA_RAVEN.S2S").existsAsFile());
}

TEST_F (CliTest, ACopyQuestionIsAnsweredNoWithoutATerminal)
{
    logIn();

    // a folder where the harp's descriptor must go: the copy fails as on a locked file
    auto blocked = hostFolder ("Repo").getChildFile ("S3_CONCERTHARP.S2S");
    // Creating a file inside makes the descriptor's name a folder with content, which a file
    // copied there can't replace.
    ASSERT_TRUE (blocked.getChildFile ("keep").create().wasOk());

    struct Case { StringArray flags; const char* said; };
    // Both ways lead to the answer no, but the text says why: the flag was given, or there was no
    // terminal to ask on.
    const Case cases[] = { { { "--no" }, "Retry? no (--no)" }, { {}, "Retry? no (no terminal to ask)" } };

    for (auto& c : cases)
    {
        auto arguments = c.flags;
        arguments.addArray ({ "--json", "install", "S3-HARP" });
        auto run = cli (arguments);

        EXPECT_EQ (run.code, 1) << run.errors;
        EXPECT_TRUE (run.errors.contains ("COPY ERROR")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.said)) << run.errors;
        // The question and its answer are also recorded with the job, so a script can see what was
        // decided without reading standard error.
        auto asked = run.json["jobs"][0]["questions"][0];
        EXPECT_TRUE (asked["question"].toString().startsWith ("COPY ERROR")) << run.output;
        EXPECT_EQ (asked["answer"].toString(), "no");
        EXPECT_EQ (run.json["jobs"][0]["result"].toString(), "failed");
        // Checked in both cases, as the second run starts from what the first one left behind.
        EXPECT_TRUE (historiesIn (hostFolder ("Repo")).isEmpty());
    }
}

TEST_F (CliTest, ScanAndPurge)
{
    logIn();
    ASSERT_EQ (cli ({ "install", "Heron", "--format", "vst3" }).code, 0);

    // --no-cache makes the program walk the folders itself; the plain scan further down may then
    // answer from the product cache.
    auto walked = cli ({ "--json", "scan", "--no-cache" });
    ASSERT_EQ (walked.code, 0) << walked.errors;
    EXPECT_FALSE ((bool) walked.json["fromCache"]);
    // Paths are reported in Windows form, so the expected one is built from folder(), which
    // already ends with a backslash.
    EXPECT_FALSE (findIn (walked.json["files"], "path", folder ("VST3") + "VELTA_HERON.S2S").isVoid()) << walked.output;

    auto cached = cli ({ "scan" });
    ASSERT_EQ (cached.code, 0);
    EXPECT_TRUE (cached.output.contains ("(from the product cache)")) << cached.output;
    EXPECT_TRUE (cached.output.contains ("VELTA_HERON.S2S")) << cached.output;

    // a work folder of the engine in the stage area; what else is there stays
    auto uuid = settingsFile().loadFileAsString().fromFirstOccurrenceOf ("<UUID>", false, false).upToFirstOccurrenceOf ("<", false, false).trim();
    // The work folder's name is the UUID from the settings file followed by VELTA. The purge has
    // to recognise it by that name, since mine.txt lies right beside it.
    auto work = hostFolder ("Stage").getChildFile (uuid + "VELTA");
    ASSERT_TRUE (work.getChildFile ("left.zip").create().wasOk());
    auto other = hostFolder ("Stage").getChildFile ("mine.txt");
    ASSERT_TRUE (other.create().wasOk());

    // Nobody can be asked here, so the answer is no. Declining is not an error: the code is 0,
    // "purged" is false and the work folder is still there.
    auto declined = cli ({ "--json", "purge" });
    EXPECT_EQ (declined.code, 0);
    EXPECT_FALSE ((bool) declined.json["purged"]);
    EXPECT_TRUE (declined.errors.contains ("no terminal to ask")) << declined.errors;
    EXPECT_TRUE (work.isDirectory());

    auto purged = cli ({ "--yes", "--json", "purge" });
    EXPECT_EQ (purged.code, 0) << purged.errors;
    EXPECT_TRUE ((bool) purged.json["purged"]);
    EXPECT_FALSE (work.exists());
    // The purge removes the engine's work folder only; a file that belongs to someone else in the
    // stage area survives it.
    EXPECT_TRUE (other.existsAsFile());
    // A further purge, with the work folder already gone, still reports in the same form.
    EXPECT_TRUE (cli ({ "--yes", "purge" }).output.startsWith ("Purged "));
}
