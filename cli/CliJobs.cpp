// The commands that run jobs: install, update, downgrade and uninstall, one job at a time
// through the command line's starter, as the window's strips start them.

#include "CliCommands.h"
#include "CliHost.h"
#include "CliJobStarter.h"
#include "CliTerminal.h"
#include "install/JobStarter.h"
#include "platform/StageAreaLock.h"
#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"
#include "server/StatusTable.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Builds the JSON object for one job. The "error" member exists only when there is an error
    // text, so a reader of the document must test for it instead of expecting an empty string. The
    // returned var takes over the reference-counted object, so nothing has to delete it.
    juce::var makeReport (const juce::String& item, const juce::String& action, const juce::String& result,
                          const juce::String& error)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("item", item);
        object->setProperty ("action", action);
        object->setProperty ("result", result);

        if (error.isNotEmpty())
            object->setProperty ("error", error);

        return object;
    }
}

// The exit code is passed in and not worked out from the reports, because a command can fail
// before its first job starts. "jobs" is then an empty array and "error" carries the reason.
void CliCommands::printJobReports (int exitCode)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("jobs", jobReports);

    if (lastError.isNotEmpty())
        document->setProperty ("error", lastError);

    document->setProperty ("exitCode", exitCode);
    // The temporary var holds the only reference to the document and frees it once the line is
    // printed, so document must not be used after this.
    std::printf ("%s\n", juce::JSON::toString (juce::var (document)).toRawUTF8());
}

// The stage area is checked before the login, so a run that can't start its job ends without
// asking the store for anything. fetchInstalled comes last because it needs the login; it fills
// the lists that findInstalled and updates are read from.
int CliCommands::prepareInstalledJob()
{
    if (auto code = checkNoOtherJob(); code != Code::done)
        return code;

    if (auto code = connect(); code != Code::done)
        return code;

    return fetchInstalled();
}

// Tries the lock only as a probe: it is a local object, and the job isn't run under it. Another
// program can therefore still get in between this check and the job, which is why finishJob also
// looks for the same message in a job's error. A lock that can't be taken but isn't held elsewhere
// doesn't stop the command.
int CliCommands::checkNoOtherJob()
{
    StageAreaLock lock;

    if (! lock.tryAcquire (WinePaths::toHost (host.settings.stageAreaPath)) && lock.isHeldElsewhere())
        return fail (Code::anotherJob, Session::anotherInstanceInstalling);

    return Code::done;
}

// Writes formatChoice only when it returns an empty text. The type flag is looked at first,
// because the same --format leads to different numbers: "vst3" gives 11 for flag "4" and 4 for
// flags "N" and "A".
juce::String CliCommands::chooseFormat (const CatalogueEntry& entry, int& formatChoice) const
{
    const auto& s = host.settings;
    const auto& format = options.format;
    const auto bits = options.bits;

    if (entry.itemTypeFlag == "4")
    {
        // Engine libraries: the engine itself, or the engine's plug-in in a format (64 bit only).
        if (bits == 32)
            return "this product installs in 64 bit only";

        // With no --format the choice is 9, the engine itself.
        formatChoice = format == "vst2" ? 10 : format == "vst3" ? 11 : format == "aax" ? 12 : 9;
        return {};
    }

    if (entry.itemTypeFlag == "N")
    {
        if (bits == 32)
            return "this product installs in 64 bit only";

        formatChoice = format == "vst3" ? 4 : format == "aax" ? 6 : 2;
        return {};
    }

    // Libraries, installers and the like go to their own places.
    if (entry.itemTypeFlag != "A")
    {
        // Even --bits 64 is refused here, since bits is 0 only when the option wasn't given.
        if (format.isNotEmpty() || bits != 0)
            return entry.itemShortDesc + " installs in its own place: --format and --bits don't apply";

        formatChoice = 2;
        return {};
    }

    // The product's own formats, as its strip offers them.
    const auto mask = entry.targetMaskNum & 0x3fffff;
    // Example: a mask of 0x28000 has bits 15 and 17 set, so the product offers VST3 and AAX but
    // not VST2.
    const bool vst2 = (mask & (1 << 14)) != 0, vst3 = (mask & (1 << 15)) != 0, aax = (mask & (1 << 17)) != 0;

    // Says whether the product and the settings both allow a choice. The 32-bit choices 1 and 5
    // also need x86Enabled. Choice 3, 32-bit VST3, has no case and so is refused for every
    // product.
    auto offered = [&] (int choice)
    {
        switch (choice)
        {
            case 1:  return vst2 && s.x86Enabled;
            case 2:  return vst2;
            case 4:  return vst3;
            case 5:  return aax && s.x86Enabled;
            case 6:  return aax;
            default: return false;
        }
    };

    if (format.isEmpty())
    {
        // The candidates in order of preference; the first one offered wins. Without --bits 32
        // these are the format from the settings, then 2, 4 and 6: with 4 in the settings and a
        // product that has only VST2 and AAX, 4 is refused and 2 is taken. With --bits 32 they are
        // 1 and 5, and the zeros are fillers that offered() turns down.
        for (auto choice : { bits == 32 ? 0 : s.format, bits == 32 ? 1 : 2, bits == 32 ? 5 : 4, bits == 32 ? 0 : 6 })
        {
            if (offered (choice) && (bits != 32 || choice == 1 || choice == 5))
            {
                formatChoice = choice;
                return {};
            }
        }

        return "the product offers no format for " + juce::String (bits == 32 ? "32 bit" : "this computer");
    }

    // Odd numbers are 32 bit and even ones 64 bit. A missing --bits counts as 64 here, so
    // "--format vst3" alone gives 4. A format other than vst2 and vst3 is taken as AAX.
    const auto choice = format == "vst2" ? (bits == 32 ? 1 : 2)
                      : format == "vst3" ? (bits == 32 ? 3 : 4)
                                         : (bits == 32 ? 5 : 6);

    if (! offered (choice))
        return entry.itemShortDesc + " is not offered as " + format.toUpperCase() + (bits == 32 ? " x86" : " x64")
               + (bits == 32 && ! s.x86Enabled ? " (32-bit formats are switched off in the settings)" : "");

    formatChoice = choice;
    return {};
}

// The error is taken by reference and read only after waitForJob. Callers pass the host's error
// field before the job has ended, so a copy made at the call could miss what the job writes into
// it later.
int CliCommands::finishJob (const juce::String& item, const juce::String& action, const juce::String& error)
{
    starter->waitForJob();
    juce::String result = "done";
    int code = Code::done;

    // Checked before the error text, so a job that ended with an error because of Ctrl-C is
    // reported as stopped, not failed. The terminal's flag is asked too, because the host's own
    // follows only at its next timer tick.
    if (host.wasInterrupted() || CliTerminal::isInterrupted())
    {
        result = "stopped";
        code = Code::interrupted;
    }
    else if (error.isNotEmpty())
    {
        // Another program took the stage area after checkNoOtherJob had passed. This gets its own
        // exit code, so that callers can tell it from a failure of the product itself.
        const auto another = error.contains (Session::anotherInstanceInstalling);
        result = "failed";
        code = another ? Code::anotherJob : Code::failed;
    }

    auto report = makeReport (item, action, result, error.isNotEmpty() ? getStatusDescription (error).trim() : juce::String());
    juce::Array<juce::var> questions;

    // The host keeps the questions by their text, so one asked several times during a job appears
    // once, with its last answer.
    for (auto& question : host.getQuestions().getAllKeys())
    {
        auto* asked = new juce::DynamicObject();
        asked->setProperty ("question", question);
        asked->setProperty ("answer", host.getQuestions()[question]);
        questions.add (asked);
    }

    report.getDynamicObject()->setProperty ("questions", questions);
    // The host gathers questions across jobs; without this the next job's report would list this
    // job's questions as well.
    host.clearMessages();
    jobReports.add (report);

    if (! options.json)
        std::printf ("%s %s: %s\n", action.toRawUTF8(), item.toRawUTF8(),
                     result == "done" ? "done" : (result + (error.isNotEmpty() ? " - " + getStatusDescription (error).trim() : juce::String())).toRawUTF8());

    return code;
}

//==============================================================================
int CliCommands::install()
{
    if (auto code = checkNoOtherJob(); code != Code::done)
        return code;

    if (auto code = connect(); code != Code::done)
        return code;

    auto& s = host.settings;
    auto& session = host.getSession();
    auto purchased = session.requestPurchasedList (s.userName, s.password, true, false);

    if (purchased.failed())
        return fail (Code::failed, getStatusDescription (purchased.getErrorMessage()));

    // Every product is checked before the first job starts.
    juce::Array<JobStarter::InstallRequest> requests;

    for (auto& word : options.arguments)
    {
        auto* entry = findPurchased (word);

        if (entry == nullptr)
            return fail (Code::failed, word + " is not among the products you own (see: orvelant-cli list purchased)");

        JobStarter::InstallRequest request;
        request.itemId = entry->itemId;
        request.grantMaskNum = entry->grantMaskNum;
        request.masterId = entry->releaseMasterId;
        request.itemTypeFlag = entry->itemTypeFlag;

        // A format the product can't be installed in counts as wrong usage, unlike an unknown
        // product, which is a failure.
        if (auto problem = chooseFormat (*entry, request.formatChoice); problem.isNotEmpty())
            return fail (Code::usage, problem);

        requests.add (request);
    }

    starter = std::make_unique<CliJobStarter> (host);
    int worst = Code::done;

    for (auto& request : requests)
    {
        // The host has one such field for all install jobs. A text left by the previous job would
        // make this one count as failed.
        host.installError.clear();
        // Must come before the start: a job may already end inside installClicked, and resetting
        // the finished flag afterwards would wipe out that end. It also makes Ctrl-C stop the job
        // instead of ending the program.
        starter->prepareForJob();
        starter->installClicked (request);
        auto code = finishJob (request.itemId, "install", host.installError);
        // Keeps the numerically highest code, so the result depends on the order of the values in
        // ExitCode.
        worst = juce::jmax (worst, code);

        // An ordinary failure lets the remaining products go on; after Ctrl-C or with another
        // program's job running, they are not started.
        if (code == Code::interrupted || code == Code::anotherJob)
            break;
    }

    // --release: the product goes on to that release once it is installed.
    if (worst == Code::done && options.release.isNotEmpty())
    {
        // The products installed just now have to be found with their history files and offered
        // releases, so the lists are fetched again.
        if (auto code = fetchInstalled(); code != Code::done)
            return code;

        for (auto& request : requests)
        {
            for (auto* entry : findInstalled (request.itemId))
            {
                // Adds a second "install" report for the product, after the one for the
                // installation itself.
                auto code = moveToRelease (*entry, options.release, "install");
                worst = juce::jmax (worst, code);
            }
        }
    }

    return worst;
}

// Moves one installed copy, identified by its history file, to a release the store offers for it.
// Update, downgrade and install with --release share it and differ only in the action text; the
// direction of the move isn't checked here.
int CliCommands::moveToRelease (InstalledEntry& entry, const juce::String& release, const juce::String& action)
{
    const auto history = entry.getHistoryPath();
    const auto item = Session::readHistoryItemId (history).isNotEmpty() ? Session::readHistoryItemId (history) : entry.name;

    // Already there: nothing to do.
    if (Session::readHistoryReleaseId (history).equalsIgnoreCase (release))
    {
        // Still reported, so that the JSON document has an entry for a product that needed no job.
        jobReports.add (makeReport (item, action, "done", {}));

        if (! options.json)
            std::printf ("%s %s: already at %s\n", action.toRawUTF8(), item.toRawUTF8(), release.toRawUTF8());

        return Code::done;
    }

    UpdateRelease* target = nullptr;
    juce::StringArray offered;

    for (auto* r : entry.availableUpdates.releases)
    {
        offered.add (r->releaseLongDesc.isNotEmpty() ? r->releaseLongDesc + " (" + r->releaseId + ")" : r->releaseId);

        // The release may be given by its id or by its long description, ignoring case, and the
        // first match wins. The loop runs on after a match because it also gathers the names for
        // the failure message.
        if (target == nullptr && (r->releaseId.equalsIgnoreCase (release) || r->releaseLongDesc.equalsIgnoreCase (release)))
            target = r;
    }

    if (target == nullptr)
        return fail (Code::failed, "release " + release + " is not offered for " + item
                                   + (offered.isEmpty() ? juce::String() : "; offered: " + offered.joinIntoString (", ")));

    // Update and downgrade arrive here without a starter; later moves, and install with --release,
    // reuse the one already there.
    if (starter == nullptr)
        starter = std::make_unique<CliJobStarter> (host);

    host.updateError.clear();
    starter->prepareForJob();
    starter->updateClicked (target->releaseId, history);
    return finishJob (item, action, host.updateError);
}

int CliCommands::update()
{
    if (auto code = prepareInstalledJob(); code != Code::done)
        return code;

    juce::Array<InstalledEntry*> entries;

    if (options.all)
    {
        for (auto& u : updates.availableUpdates)
            entries.add (u.entry);
    }
    else
    {
        for (auto& word : options.arguments)
        {
            auto found = findInstalled (word);

            if (found.isEmpty())
                return fail (Code::failed, word + " is not installed (see: orvelant-cli list installed)");

            for (auto* entry : found)
            {
                // Compares addresses, not names: findInstalled and the update list must point to
                // the same InstalledEntry objects.
                const bool hasUpdate = std::any_of (updates.availableUpdates.begin(), updates.availableUpdates.end(),
                                                    [&] (const UpdatesLists::Entry& u) { return u.entry == entry; });

                if (hasUpdate)
                {
                    entries.add (entry);
                }
                else
                {
                    // Being up to date is a success: it leaves the exit code alone and starts no
                    // job.
                    jobReports.add (makeReport (word, "update", "done", {}));

                    if (! options.json)
                        std::printf ("update %s: up to date\n", word.toRawUTF8());
                }
            }
        }
    }

    int worst = Code::done;

    for (auto* entry : entries)
    {
        // The newest release the store offers for it.
        auto* newest = entry->availableUpdates.releases.getFirst();
        // Relies on the entry having at least one release and on the list starting with the
        // newest. moveToRelease looks the id up again in that same list.
        auto code = moveToRelease (*entry, newest->releaseId, "update");
        worst = juce::jmax (worst, code);

        if (code == Code::interrupted || code == Code::anotherJob)
            break;
    }

    if (! options.json && entries.isEmpty() && options.all)
        std::printf ("Everything is up to date\n");

    return worst;
}

int CliCommands::downgrade()
{
    if (auto code = prepareInstalledJob(); code != Code::done)
        return code;

    // The first argument names the product and the second the release. A product with several
    // history files has each of its copies moved.
    auto found = findInstalled (options.arguments[0]);

    if (found.isEmpty())
        return fail (Code::failed, options.arguments[0] + " is not installed (see: orvelant-cli list installed)");

    int worst = Code::done;

    for (auto* entry : found)
        worst = juce::jmax (worst, moveToRelease (*entry, options.arguments[1], "downgrade"));

    return worst;
}

int CliCommands::uninstall()
{
    if (auto code = prepareInstalledJob(); code != Code::done)
        return code;

    // The word as typed is kept with each entry for the report, since one word can match several
    // installed copies.
    juce::Array<std::pair<juce::String, InstalledEntry*>> entries;

    for (auto& word : options.arguments)
    {
        auto found = findInstalled (word);

        // All words are looked up before the first job, so a mistyped second product leaves the
        // first one installed.
        if (found.isEmpty())
            return fail (Code::failed, word + " is not installed (see: orvelant-cli list installed)");

        for (auto* entry : found)
            entries.add ({ word, entry });
    }

    starter = std::make_unique<CliJobStarter> (host);
    int worst = Code::done;

    for (auto& [word, entry] : entries)
    {
        host.uninstallError.clear();
        starter->prepareForJob();
        starter->uninstallClicked (entry->getHistoryPath());
        auto code = finishJob (word, "uninstall", host.uninstallError);
        worst = juce::jmax (worst, code);

        if (code == Code::interrupted || code == Code::anotherJob)
            break;
    }

    return worst;
}
