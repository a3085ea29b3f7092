#pragma once

#include <juce_events/juce_events.h>
#include "settings/LogCallback.h"

#include <functional>
#include <mutex>

/**
    Makes the Windows plug-ins in the prefix visible to Linux hosts through the plug-in bridge's
    command-line tool, "yabridgectl".

    The bridge keeps its own list of plug-in folders: a sync first adds the folders it is given
    that "yabridgectl list" doesn't name yet ("yabridgectl add <folder>"), then runs
    "yabridgectl sync", with "--prune" when plug-ins were removed. The tool runs on a thread of
    this object, never through a shell, each call bounded in time; its output goes to the log.

    A sync asked for while one runs is merged into the next one. stop() ends the running call
    (the tool is killed) and returns within a second. The end of a sync is told on the message
    thread.
*/
class BridgeSync  : private juce::Thread
{
public:
    /** @param log  told each call and each line of its output (from the sync's thread) */
    explicit BridgeSync (LogCallback log);

    /** Stops a running sync. */
    ~BridgeSync() override;

    /** The tool on the PATH; an invalid File when it isn't installed. */
    static juce::File findTool();

    static bool isToolInstalled()       { return findTool() != juce::File(); }

    /** Starts a sync of these host folders (the plug-in folders in use); prune removes the
        bridge's files of plug-ins that are gone. Returns false when the tool isn't installed. */
    bool sync (const juce::StringArray& hostFolders, bool prune);

    /** True while a sync runs or waits. */
    bool isSyncing() const;

    /** Ends the running call and the thread; returns within a second. */
    void stop();

    /** Called on the message thread when a sync has ended: an empty text on success, else what
        went wrong (the tool's own words where it said any). */
    std::function<void (const juce::String& failure)> onSyncEnded;

    /** The folders a "yabridgectl list" output names: every line that is an absolute path,
        without a trailing separator. Reads at most maxListLines lines. */
    static juce::StringArray parseList (const juce::String& output);

    /** How long one call of the tool may take before it is ended. */
    static constexpr int callLimitMs = 120000;

    /** What is kept of one call's output. */
    static constexpr int maxOutputBytes = 64 * 1024;
    static constexpr int maxListLines = 4096;

    static constexpr const char* statusText = "Syncing plug-ins for Linux hosts";
    static constexpr const char* toolName = "yabridgectl";

private:
    struct Call
    {
        int exitCode = -1;
        juce::String output, error;
        bool ok() const noexcept    { return error.isEmpty() && exitCode == 0; }
    };

    void run() override;
    juce::String runSync (const juce::StringArray& folders, bool prune);
    Call call (const juce::StringArray& arguments);

    LogCallback log;
    mutable std::mutex lock;
    juce::StringArray wantedFolders;
    bool wanted = false, wantedPrune = false, running = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BridgeSync)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BridgeSync)
};
