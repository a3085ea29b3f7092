/*
 * Carries out one command of the command line against the host's settings, session and scanner,
 * and returns its exit code. Commands that talk to the server with a saved login call connect()
 * first; listing installed products then goes through fetchInstalled(), which fills the session's
 * lists and the update lists that describe() reads. Results are built as juce::var documents and
 * written to standard output as JSON, or as a table or plain lines without that option. Methods
 * return Code::done or the code that fail() handed back after reporting the message, so a caller
 * passes a failed code on without reporting it again.
 */
#include "CliCommands.h"
#include "CliHost.h"
#include "CliJobStarter.h"
#include "CliTerminal.h"
#include "install/StageAreaPurge.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "scanner/ScannerThread.h"
#include "server/CatalogueEntry.h"
#include "server/InstalledProduct.h"
#include "server/ProductInfoServerTask.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "server/TokenServerTask.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Tells a refused login from other server failures by the start of the result text, since more
    // text may follow the number. Callers turn a match into Code::loginNeeded and anything else
    // into Code::failed.
    bool isLoginRefused (const juce::String& result)
    {
        return result.startsWith ("STATUS600") || result.startsWith ("STATUS603") || result.startsWith ("STATUS609");
    }

    // Members keep the order they are listed in, which is also their order in the JSON output. The
    // returned var takes a counted reference to the new object, so nobody has to delete it.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* object = new juce::DynamicObject();

        for (auto& member : members)
            object->setProperty (member.first, member.second);

        return object;
    }

    // Flushes at once, so that the output keeps its place relative to prompts and errors written
    // to other streams.
    void writeOut (const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stdout);
        std::fflush (stdout);
    }
}

CliCommands::CliCommands (const CliOptions& o, CliHost& h)
    : options (o), host (h)
{
}

CliCommands::~CliCommands() = default;

// The commands up to purge return straight away, so whatever they change in the settings they must
// save themselves, as login() and logout() do. The others share the save and the job report at the
// end.
int CliCommands::run()
{
    // When both options are given, yes wins; confirm() follows the same rule.
    host.setAnswers (options.yes ? CliHost::Answers::yes : options.no ? CliHost::Answers::no : CliHost::Answers::ask);
    const auto& c = options.command;

    if (c == "login")       return login();
    if (c == "logout")      return logout();
    if (c == "whoami")      return whoami();
    if (c == "search")      return search();
    if (c == "info")        return info();
    if (c == "purge")       return purge();

    // These scan: the product cache and its digest in the settings file go together, and what a
    // job changed in the settings (system folders) is kept, as the window keeps it at its end.
    auto code = c == "list"      ? list()
              : c == "scan"      ? scan()
              : c == "install"   ? install()
              : c == "update"    ? update()
              : c == "downgrade" ? downgrade()
              : c == "uninstall" ? uninstall()
                                 : fail (Code::usage, "unknown command " + c);

    // A usage error or a missing login ends a command before it has scanned, so there is nothing
    // to keep. After other outcomes, failures and interrupts included, the settings are written. A
    // failed write is reported but leaves the exit code as it was.
    if (code != Code::usage && code != Code::loginNeeded && ! host.saveSettings())
        host.getTerminal().printError ("orvelant-cli: the settings file could not be written: " + host.settings.settingsFile);

    if (options.json && isJobCommand())
        printJobReports (code);

    return code;
}

// Both fail() and run() go by this list: fail() holds back its own JSON document for these
// commands because run() prints one for them at the end. A command missing from the list would not
// get that report.
bool CliCommands::isJobCommand() const
{
    return juce::StringArray { "install", "update", "downgrade", "uninstall" }.contains (options.command);
}

// Returns the code it was given, so that a caller can report and leave in one statement. The
// message is kept in lastError as well, because a job command with JSON output writes no document
// here.
int CliCommands::fail (int code, const juce::String& message)
{
    host.getTerminal().printError ("orvelant-cli: " + message);
    lastError = message;

    // A job command reports everything in its one document at the end.
    if (options.json && ! isJobCommand())
        writeOut (juce::JSON::toString (makeObject ({ { "error", message }, { "exitCode", code } })) + "\n");

    return code;
}

// An option decides without asking. With neither option and no terminal on standard input the
// answer is no, so an unattended run never waits for a reply; the question is still printed with
// that answer, to show why nothing was done.
bool CliCommands::confirm (const juce::String& question)
{
    if (options.yes || options.no)
        return options.yes;

    if (! host.getTerminal().isInputTerminal())
    {
        host.getTerminal().printError (question + " no (no terminal to ask; --yes answers yes)");
        return false;
    }

    return host.getTerminal().askYesNo (question);
}

//==============================================================================
int CliCommands::login()
{
    auto& s = host.settings;
    auto& terminal = host.getTerminal();
    auto email = options.arguments[0];

    // With --password-stdin the email isn't asked for, because the first line of standard input is
    // the password and would be taken as the email.
    if (email.isEmpty() && ! options.passwordStdin && terminal.isInputTerminal())
    {
        // The prompt goes to stderr to keep standard output for the result alone. The joined
        // string is a temporary that lives until fputs returns, so passing its raw pointer is
        // valid here.
        std::fputs (s.userName.isNotEmpty() ? ("Email [" + s.userName + "]: ").toRawUTF8() : "Email: ", stderr);
        std::fflush (stderr);

        if (! terminal.readInputLine (email))
            return fail (Code::usage, "no email given");
    }

    email = email.trim();

    // An empty argument, or just Enter at the prompt, means the remembered user name, the one the
    // prompt shows in brackets.
    if (email.isEmpty())
        email = s.userName;

    if (email.isEmpty())
        return fail (Code::usage, "login needs an email");

    juce::String password;

    if (options.passwordStdin)
    {
        if (! terminal.readInputLine (password))
            return fail (Code::usage, "no password on standard input");
    }
    else if (! terminal.isInputTerminal())
    {
        return fail (Code::usage, "no terminal to ask for the password: give it on standard input with --password-stdin");
    }
    else if (! terminal.readPassword ("Password for " + email + ": ", password))
    {
        // An interrupt at the password prompt gets its own exit code; a prompt that ended for
        // another reason counts as wrong usage.
        return fail (CliTerminal::isInterrupted() ? Code::interrupted : Code::usage, "no password given");
    }

    if (password.isEmpty())
        return fail (Code::usage, "the password is empty");

    // The credentials are tried on the server before anything is stored, so a refused login leaves
    // the remembered user and password as they were.
    TokenServerTask task (&host.getSession());
    task.setCredentials (email, password, {});
    auto result = task.execute();

    if (result.failed())
    {
        auto error = result.getErrorMessage();
        return fail (isLoginRefused (error) ? Code::loginNeeded : Code::failed, getStatusDescription (error));
    }

    // Remembered as the window's login form with "Remember me" does.
    s.userName = email;
    // connect() needs the name, the password and the status together; with one of them missing,
    // later commands report that nobody is logged in.
    s.password = password;
    s.rememberMe = true;
    s.status = true;
    // A failure here doesn't fail the login: it only leaves the vendor empty in the JSON document.
    auto vendor = host.getSession().requestOrvelantVendor (email, password);

    // run() returns directly after this command, so the save has to happen here.
    if (! host.saveSettings())
        return fail (Code::failed, "logged in, but the settings file could not be written: " + s.settingsFile);

    if (options.json)
        writeOut (juce::JSON::toString (makeObject ({ { "user", email },
                                                      { "server", host.getSession().getServerAddress() },
                                                      { "vendor", vendor.wasOk() ? host.getSession().getVendorLabel() : juce::String() } })) + "\n");
    else
        writeOut ("Logged in as " + email + "\n");

    return Code::done;
}

// Works without contacting the server through connect(), and succeeds when nobody was logged in.
// The method itself clears the password and the status but not the user name, which login() falls
// back to when no email is given.
int CliCommands::logout()
{
    auto& s = host.settings;
    const auto user = s.userName;

    // The next login starts clean, as after the window's logout.
    host.getSession().forgetUser();
    s.password.clear();
    s.status = false;

    if (! host.saveSettings())
        return fail (Code::failed, "the settings file could not be written: " + s.settingsFile);

    if (options.json)
        writeOut (juce::JSON::toString (makeObject ({ { "user", user }, { "loggedIn", false } })) + "\n");
    else
        writeOut (user.isNotEmpty() ? "Logged out " + user + "\n" : juce::String ("Nobody was logged in\n"));

    return Code::done;
}

// Answers from the saved settings alone and doesn't check the credentials with the server. With
// JSON the document is printed in both cases, and the exit code still says whether a login is
// needed; without JSON, a missing login leaves standard output empty.
int CliCommands::whoami()
{
    const auto& s = host.settings;
    const auto loggedIn = s.status && s.userName.isNotEmpty() && s.password.isNotEmpty();

    if (options.json)
        writeOut (juce::JSON::toString (makeObject ({ { "user", s.userName },
                                                      { "loggedIn", loggedIn },
                                                      { "server", host.getSession().getServerAddress() } })) + "\n");
    else if (loggedIn)
        writeOut (s.userName + " on " + host.getSession().getServerAddress() + "\n");

    if (! loggedIn)
    {
        host.getTerminal().printError ("orvelant-cli: not logged in - run: orvelant-cli login");
        return Code::loginNeeded;
    }

    return Code::done;
}

// Logs in afresh with the saved credentials, so each run of the program gets its own token. It
// comes before the session's requests in a command. A refusal adds the advice to log in again,
// while other failures, such as those a new login wouldn't cure, keep the plain description.
int CliCommands::connect()
{
    const auto& s = host.settings;

    if (! s.status || s.userName.isEmpty() || s.password.isEmpty())
        return fail (Code::loginNeeded, "not logged in - run: orvelant-cli login");

    TokenServerTask task (&host.getSession());
    task.setCredentials (s.userName, s.password, {});
    auto result = task.execute();

    if (result.failed())
    {
        auto error = result.getErrorMessage();

        if (isLoginRefused (error))
            return fail (Code::loginNeeded, getStatusDescription (error) + " - run: orvelant-cli login");

        return fail (Code::failed, getStatusDescription (error));
    }

    return Code::done;
}

//==============================================================================
juce::var CliCommands::describe (const CatalogueEntry& e) const
{
    // These keys are also the column names that list() and search() pass to print() and the names
    // info() goes through. A key renamed here alone would leave its column empty without an error.
    return makeObject ({ { "id", e.itemId }, { "name", e.itemShortDesc }, { "category", e.catShortDesc },
                         { "type", e.itemTypeFlag }, { "release", e.releaseLongDesc }, { "releaseId", e.releaseId },
                         { "releaseDate", e.releaseDate }, { "developer", e.developer }, { "purchased", e.purchased } });
}

// Reads the updates member, so fetchInstalled() must have run before. The item id and release id
// come from the history path, not from the entry's own fields.
juce::var CliCommands::describe (const InstalledEntry& e) const
{
    const auto history = e.getHistoryPath();
    juce::Array<juce::var> releases;

    for (auto* r : e.availableUpdates.releases)
        releases.add (makeObject ({ { "releaseId", r->releaseId }, { "release", r->releaseLongDesc },
                                    { "date", r->releaseDate }, { "size", (double) r->releaseSize } }));

    // Compares addresses, not ids: an entry counts only if it is the very object that classify()
    // put in the list. This is separate from "newest", which is the first of the entry's own
    // releases and void when it has none, so a newest release can be shown while updateAvailable
    // is false.
    const bool hasUpdate = std::any_of (updates.availableUpdates.begin(), updates.availableUpdates.end(),
                                        [&] (const UpdatesLists::Entry& u) { return u.entry == &e; });

    return makeObject ({ { "id", Session::readHistoryItemId (history) }, { "name", e.name }, { "path", e.path },
                         { "history", history }, { "releaseId", Session::readHistoryReleaseId (history) },
                         { "newest", releases.isEmpty() ? juce::var() : releases.getFirst().getProperty ("releaseId", {}) },
                         { "updateAvailable", hasUpdate }, { "releases", releases } });
}

// JSON output gets the whole document, while the table shows just the array under listMember, cut
// down to the given columns. If that member isn't an array, no table is printed.
void CliCommands::print (const juce::var& document, const juce::StringArray& columns, const juce::String& listMember)
{
    if (options.json)
    {
        writeOut (juce::JSON::toString (document) + "\n");
        return;
    }

    if (auto* rows = document.getProperty (listMember, {}).getArray())
        printTable (*rows, columns);
}

void CliCommands::printTable (const juce::Array<juce::var>& rows, const juce::StringArray& columns)
{
    if (rows.isEmpty())
    {
        writeOut ("(none)\n");
        return;
    }

    juce::Array<int> widths;

    for (auto& column : columns)
        widths.add (column.length());

    // Each width is the longest of the heading and the cells. For a column "id" with the cells "7"
    // and "1234" it grows from 2 to 4, and the cells are then padded to 6 to leave two spaces
    // before the next column. A missing property counts as an empty cell.
    for (auto& row : rows)
        for (int i = 0; i < columns.size(); ++i)
            widths.set (i, juce::jmax (widths[i], row.getProperty (juce::Identifier (columns[i]), {}).toString().length()));

    // Shared by the heading and the rows so that both line up. The last column isn't padded, and
    // trimEnd() drops the padding left behind when the last cells of a row are empty.
    auto line = [&] (const std::function<juce::String (int)>& cell)
    {
        juce::String text;

        for (int i = 0; i < columns.size(); ++i)
            text << (i + 1 < columns.size() ? cell (i).paddedRight (' ', widths[i] + 2) : cell (i));

        writeOut (text.trimEnd() + "\n");
    };

    line ([&] (int i) { return columns[i].toUpperCase(); });

    for (auto& row : rows)
        line ([&] (int i) { return row.getProperty (juce::Identifier (columns[i]), {}).toString(); });
}

//==============================================================================
int CliCommands::list()
{
    // "purchased" needs only the server and returns before any scan; "updates" and the remaining
    // case, which lists all installed entries, need fetchInstalled().
    const auto what = options.arguments[0];

    if (auto code = connect(); code != Code::done)
        return code;

    auto& s = host.settings;
    auto& session = host.getSession();

    if (what == "purchased")
    {
        auto result = session.requestPurchasedList (s.userName, s.password, true, false);

        if (result.failed())
            return fail (Code::failed, getStatusDescription (result.getErrorMessage()));

        juce::Array<juce::var> rows;

        for (auto* entry : session.getPurchasedViewList())
            rows.add (describe (*entry));

        print (makeObject ({ { "purchased", rows } }), { "id", "name", "category", "releaseId" }, "purchased");
        return Code::done;
    }

    if (auto code = fetchInstalled(); code != Code::done)
        return code;

    juce::Array<juce::var> rows;

    if (what == "updates")
    {
        for (auto& u : updates.availableUpdates)
            rows.add (describe (*u.entry));
    }
    else
    {
        for (auto* product : session.getInstalledProducts())
            for (auto* entry : product->entries)
                rows.add (describe (*entry));
    }

    // The same word names the array in the document and tells print() where to find it, so the two
    // must stay equal. The raw pointer is valid because "what" outlives the call.
    print (makeObject ({ { what.toRawUTF8(), rows } }), { "id", "name", "releaseId", "newest", "path" }, what);
    return Code::done;
}

// The order matters: the scan must be complete before requestUserState() is handed the scanner,
// and classify() needs both the installed products and the owned items requested first. Each step
// that fails ends the method, so updates is filled only when all have succeeded.
int CliCommands::fetchInstalled()
{
    auto& s = host.settings;
    auto& session = host.getSession();

    // The records of everything owned: the updates are sorted with their master ids.
    auto purchased = session.requestPurchasedList (s.userName, s.password, false, false);

    if (purchased.failed())
        return fail (Code::failed, getStatusDescription (purchased.getErrorMessage()));

    if (! runScan())
        return fail (Code::interrupted, "scan stopped");

    auto result = session.requestUserState (s.userName, s.password, host.getScanner());

    if (result.failed())
        return fail (Code::failed, getStatusDescription (result.getErrorMessage()));

    updates.classify (session.getInstalledProducts(), UpdatesLists::getMasterIds (session.getAllItemsList()));
    return Code::done;
}

// Scans on a thread of its own while this one keeps dispatching messages in slices of 20 ms, so
// that an interrupt can be acted on during a long scan. The result says whether the host was
// interrupted, not whether the scan found anything: no product files is still true.
bool CliCommands::runScan()
{
    auto& scanner = host.getScanner();
    scanner.setScanMask (host.settings.searchMask);
    // Has to be a named object to last for the whole scan. Being declared before the thread, it is
    // also destroyed after it.
    const CliTerminal::ScopedInterruptHold hold;
    ScannerThread thread (scanner);
    host.onInterrupt = [&thread] { thread.signalThreadShouldExit(); };
    thread.startThread (ScannerThread::priorityFromSetting (host.settings.scannerThreadPriority));

    while (thread.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The handler refers to the local thread object, so it must be removed before this method
    // returns; left in place it would point at a destroyed thread.
    host.onInterrupt = nullptr;
    return ! host.wasInterrupted();
}

// Works on the local disk without connect(), so no login is needed.
int CliCommands::scan()
{
    auto& s = host.settings;
    const auto cacheWas = s.cache;

    // Without the cache the disk is walked again, and the cache is written anew from it.
    if (options.noCache)
        s.cache = false;

    const auto cacheFile = host.getScanner().getCacheFile();
    // Must be decided before the scan, which can write the cache file: checked afterwards, a first
    // scan would claim to come from the cache.
    const auto fromCache = s.cache && cacheFile.isNotEmpty() && WinePaths::toHost (cacheFile).existsAsFile();
    const auto completed = runScan();
    // Put back before the result is looked at, so that a stopped scan restores it too. Otherwise
    // run() would save the switched-off cache, and an option meant for one run would become a
    // lasting setting.
    s.cache = cacheWas;

    if (! completed)
        return fail (Code::interrupted, "scan stopped");

    juce::Array<juce::var> rows;

    for (auto& file : host.getScanner().getProductFiles())
        rows.add (makeObject ({ { "path", file } }));

    // The text form starts with the count, as in "1 product file" or "2 product files", then gives
    // one path a line. With no files the closing line break is left out, so "0 product files"
    // isn't followed by a blank line.
    if (options.json)
        writeOut (juce::JSON::toString (makeObject ({ { "fromCache", fromCache }, { "files", rows } })) + "\n");
    else
        writeOut (juce::String (rows.size()) + " product file" + (rows.size() == 1 ? "" : "s")
                  + (fromCache ? " (from the product cache)" : "") + "\n"
                  + host.getScanner().getProductFiles().joinIntoString ("\n") + (rows.isEmpty() ? "" : "\n"));

    return Code::done;
}

int CliCommands::search()
{
    if (auto code = connect(); code != Code::done)
        return code;

    auto& s = host.settings;
    auto& session = host.getSession();
    // The words needn't be quoted on the command line: the arguments "grand" and "piano" are
    // searched for as "grand piano".
    const auto text = options.arguments.joinIntoString (" ");
    auto result = session.requestSearch (s.userName, s.password, text);

    if (result.failed())
        return fail (Code::failed, getStatusDescription (result.getErrorMessage()));

    juce::Array<juce::var> rows;

    for (auto* hit : session.getSearchHits())
        rows.add (describe (*hit));

    print (makeObject ({ { "query", text }, { "results", rows } }), { "id", "name", "category", "purchased" }, "results");
    return Code::done;
}

// Matches a whole id or name without regard to case; part of a name finds nothing. The first match
// wins, with the view list searched before the list of all items. Both lists must have been
// requested before, and the result points to the session's entry, not to a copy.
const CatalogueEntry* CliCommands::findPurchased (const juce::String& text) const
{
    auto& session = host.getSession();

    for (auto* list : { &session.getPurchasedViewList(), &session.getAllItemsList() })
        for (auto* entry : *list)
            if (entry->itemId.equalsIgnoreCase (text) || entry->itemShortDesc.equalsIgnoreCase (text))
                return entry;

    return nullptr;
}

// Can return several entries, as different installations may share a name or id. Entries with the
// same history path, compared without regard to case, are taken as one installation and only the
// first is kept: two entries on one path and a third on another give two results.
juce::Array<InstalledEntry*> CliCommands::findInstalled (const juce::String& text) const
{
    juce::Array<InstalledEntry*> found;
    juce::StringArray histories;

    for (auto* product : host.getSession().getInstalledProducts())
    {
        for (auto* entry : product->entries)
        {
            const auto history = entry->getHistoryPath();

            if ((entry->name.equalsIgnoreCase (text) || Session::readHistoryItemId (history).equalsIgnoreCase (text))
                 && ! histories.contains (history, true))
            {
                histories.add (history);
                found.add (entry);
            }
        }
    }

    return found;
}

int CliCommands::info()
{
    if (auto code = connect(); code != Code::done)
        return code;

    auto& s = host.settings;
    auto& session = host.getSession();

    // A name is looked up among the owned products; anything else is taken as an id.
    auto itemId = options.arguments[0];

    // A failed request isn't an error here: the argument is then used as the id as it stands, just
    // like a name that isn't among the owned products.
    if (session.requestPurchasedList (s.userName, s.password, false, false).wasOk())
        if (auto* owned = findPurchased (itemId))
            itemId = owned->itemId;

    ProductInfoServerTask task (&session);
    task.setParameters (s.userName, s.password, itemId);
    auto result = task.execute();

    if (result.failed())
        return fail (Code::failed, getStatusDescription (result.getErrorMessage()));

    const auto& p = task.getProduct();
    auto document = describe (p);

    // The var and this pointer share one object, so properties set here appear in the document
    // printed below.
    if (auto* object = document.getDynamicObject())
    {
        object->setProperty ("description", p.detailLongDesc.isNotEmpty() ? p.detailLongDesc : p.itemLongDesc);
        object->setProperty ("web", p.detailAddress);
        object->setProperty ("manual", p.detailManual);
    }

    if (options.json)
    {
        writeOut (juce::JSON::toString (document) + "\n");
        return Code::done;
    }

    // Sets the order of the lines; empty values are skipped. The name column of 12 leaves one
    // space after the longest names, "releaseDate" and "description" with 11 letters, so a longer
    // name needs a wider column.
    for (auto* name : { "id", "name", "category", "developer", "release", "releaseDate", "purchased", "web", "manual", "description" })
    {
        auto property = document.getProperty (name, {});
        auto value = property.isBool() ? juce::String ((bool) property ? "yes" : "no") : property.toString();

        if (value.isNotEmpty())
            writeOut (juce::String (name).paddedRight (' ', 12) + value + "\n");
    }

    return Code::done;
}

// Needs no login. Declining is a normal outcome with Code::done, so a script must read "purged" in
// the JSON document to tell it from a completed purge.
int CliCommands::purge()
{
    const auto path = host.settings.stageAreaPath;

    if (path.isEmpty())
        return fail (Code::failed, StageAreaPurge::notDefined);

    if (! confirm ("Purge the work folders of the stage area " + path + "?"))
    {
        if (options.json)
            writeOut (juce::JSON::toString (makeObject ({ { "stageArea", path }, { "purged", false } })) + "\n");
        else
            writeOut ("Nothing purged\n");

        return Code::done;
    }

    // An empty string means the purge went through; otherwise it is the reason, which is both
    // reported and compared to pick the exit code, so that a caller can tell another running job
    // from other failures.
    if (auto refused = StageAreaPurge::purge (host.settings, path); refused.isNotEmpty())
        return fail (refused == Session::anotherInstanceInstalling ? Code::anotherJob : Code::failed, refused);

    if (options.json)
        writeOut (juce::JSON::toString (makeObject ({ { "stageArea", path }, { "purged", true } })) + "\n");
    else
        writeOut ("Purged " + path + "\n");

    return Code::done;
}
