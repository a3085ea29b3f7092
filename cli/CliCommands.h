#pragma once

#include <juce_core/juce_core.h>
#include "CliOptions.h"
#include "ui/UpdatesLists.h"

class CliHost;
class CliJobStarter;
struct CatalogueEntry;
struct InstalledEntry;

/**
    The commands of orvelant-cli over the program's core: each logs in when it needs to, asks
    the store or runs its jobs through a CliJobStarter, and prints a table (or one JSON document
    with --json) on standard output. Failures go to standard error; run() returns the exit code.

    The implementation is split by concern: CliCommands.cpp (login, the lists, search, info,
    scan, purge and the output), CliJobs.cpp (install, update, downgrade, uninstall).
*/
class CliCommands
{
public:
    CliCommands (const CliOptions& options, CliHost& host);
    ~CliCommands();

    /** Runs the command of the options; returns the exit code. */
    int run();

private:
    using Code = CliOptions::ExitCode;

    // CliCommands.cpp
    int login();
    int logout();
    int whoami();
    int list();
    int search();
    int info();
    int scan();
    int purge();

    /** Logs in with the remembered user, as the window does at its start. */
    int connect();

    /** Scans (from the product cache when it may) and asks the store which of the found
        products it knows and which releases they can go to; fills installed and updates. */
    int fetchInstalled();

    /** Runs the scanner on its thread with the message loop going; false when stopped. */
    bool runScan();

    /** The purchased record whose id or name is the text (ignoring case), or nullptr. */
    const CatalogueEntry* findPurchased (const juce::String& text) const;

    /** The installed entries (one per history file) whose name or product id is the text. */
    juce::Array<InstalledEntry*> findInstalled (const juce::String& text) const;

    juce::var describe (const CatalogueEntry& entry) const;
    juce::var describe (const InstalledEntry& entry) const;

    /** Prints the document (--json) or the table. */
    void print (const juce::var& document, const juce::StringArray& columns, const juce::String& listMember);
    void printTable (const juce::Array<juce::var>& rows, const juce::StringArray& columns);
    /** Says what failed on standard error (and as the JSON document of a command that isn't a
        job command); returns the code. */
    int fail (int code, const juce::String& message);
    bool isJobCommand() const;
    bool confirm (const juce::String& question);

    // CliJobs.cpp
    int install();
    int update();
    int downgrade();
    int uninstall();

    /** Before a job: exit code 4 when another program runs one in the stage area. */
    int checkNoOtherJob();

    /** Before a job on installed products: checkNoOtherJob, the login and fetchInstalled. */
    int prepareInstalledJob();

    /** Chooses the format choice of an install from --format and --bits, or the product's
        default; empty error or what is wrong. */
    juce::String chooseFormat (const CatalogueEntry& entry, int& formatChoice) const;

    /** Runs one started job to its end; returns its exit code and adds its report. */
    int finishJob (const juce::String& item, const juce::String& action, const juce::String& error);

    /** --json: the reports of the jobs run, and the exit code, as one document. */
    void printJobReports (int exitCode);

    int moveToRelease (InstalledEntry& entry, const juce::String& release, const juce::String& action);

    const CliOptions& options;
    CliHost& host;
    std::unique_ptr<CliJobStarter> starter;
    UpdatesLists updates;
    juce::Array<juce::var> jobReports;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliCommands)
};
