/*
 * Queues sync requests and carries them out on one background thread. sync() merges folders and
 * the prune flag into the wanted fields and starts the thread when none is running. run() takes
 * the whole request, has runSync() make the tool calls one after another, posts the result to the
 * message thread, and looks for a new request before it ends. The wanted fields and running are
 * shared between threads and are touched under the lock.
 */
#include "BridgeSync.h"
#include "PlatformProcess.h"

BridgeSync::BridgeSync (LogCallback logCallback)
    : juce::Thread ("orvelant_bridge_sync"), log (logCallback)
{
}

BridgeSync::~BridgeSync()
{
    stop();
}

juce::File BridgeSync::findTool()
{
    auto tool = PlatformProcess::findProgram (toolName, {});
    return tool.existsAsFile() ? tool : juce::File();
}

//==============================================================================
bool BridgeSync::sync (const juce::StringArray& hostFolders, bool prune)
{
    if (! isToolInstalled())
        return false;

    bool start = false;

    {
        std::lock_guard<std::mutex> guard (lock);

        for (auto& folder : hostFolders)
            wantedFolders.addIfNotAlreadyThere (folder);

        wantedPrune = wantedPrune || prune;
        wanted = true;

        // Set under the lock, so of two callers at once just one starts the thread; the other's
        // folders are picked up by the running loop.
        if (! running)
            running = start = true;
    }

    if (start)
    {
        // The thread of the last sync may still be on its way out.
        waitForThreadToExit (1000);
        startThread();
    }

    return true;
}

bool BridgeSync::isSyncing() const
{
    std::lock_guard<std::mutex> guard (lock);
    return running;
}

void BridgeSync::stop()
{
    // The thread ends the running call itself: it looks at the stop every 50 ms.
    signalThreadShouldExit();
    waitForThreadToExit (1000);

    std::lock_guard<std::mutex> guard (lock);
    // Requests that came in during the run are dropped too.
    wanted = false;
    wantedFolders.clear();
}

//==============================================================================
void BridgeSync::run()
{
    for (;;)
    {
        juce::StringArray folders;
        bool prune = false;

        {
            std::lock_guard<std::mutex> guard (lock);

            // The test and the reset of running share one lock: a request made just after it finds
            // running false and starts the thread again instead of being lost.
            if (! wanted || threadShouldExit())
            {
                running = false;
                return;
            }

            // Swapping with the empty local list takes the folders and clears the queue in one
            // step.
            folders.swapWith (wantedFolders);
            prune = wantedPrune;
            wanted = wantedPrune = false;
        }

        auto failure = runSync (folders, prune);

        // Goes back to the top rather than returning, since that is where running is reset. A
        // stopped sync reports no end.
        if (threadShouldExit())
            continue;

        juce::WeakReference<BridgeSync> self (this);
        juce::MessageManager::callAsync ([self, failure]
        {
            // Runs later on the message thread; self is null if this object was deleted meanwhile.
            if (self != nullptr && self->onSyncEnded)
                self->onSyncEnded (failure);
        });
    }
}

juce::String BridgeSync::runSync (const juce::StringArray& folders, bool prune)
{
    auto describe = [] (const Call& c, const juce::String& what)
    {
        if (c.error.isNotEmpty())
            return what + ": " + c.error;

        auto text = c.output.trim();
        return what + " failed (exit code " + juce::String (c.exitCode) + ")" + (text.isNotEmpty() ? ":\n" + text : juce::String());
    };

    if (! folders.isEmpty())
    {
        auto list = call ({ toolName, "list" });

        // A call cut short by stop() would look like a failure of the tool, so the stop is tested
        // before the result.
        if (threadShouldExit())
            return {};

        if (! list.ok())
            return describe (list, "yabridgectl list");

        auto known = parseList (list.output);

        for (auto& folder : folders)
        {
            // Trimmed as parseList() trims, or "/opt/plugins/" would miss the known "/opt/plugins"
            // and be added again. "/" trims to nothing and is skipped.
            auto trimmed = folder.trimCharactersAtEnd ("/");

            if (trimmed.isEmpty() || known.contains (trimmed))
                continue;

            // Ends with "--" so that no folder name is ever read as an option of the tool.
            auto added = call ({ toolName, "add", "--", trimmed });

            if (threadShouldExit())
                return {};

            if (! added.ok())
                return describe (added, "yabridgectl add " + trimmed);
        }
    }

    juce::StringArray arguments { toolName, "sync" };

    if (prune)
        arguments.add ("--prune");

    auto synced = call (arguments);

    if (threadShouldExit() || synced.ok())
        return {};

    return describe (synced, arguments.joinIntoString (" "));
}

BridgeSync::Call BridgeSync::call (const juce::StringArray& arguments)
{
    Call result;
    log ("Running " + arguments.joinIntoString (" "));
    result.exitCode = PlatformProcess::runCaptured (arguments, callLimitMs, [this] { return threadShouldExit(); },
                                                    result.output, result.error, maxOutputBytes);

    for (auto& line : juce::StringArray::fromLines (result.output))
        if (line.trim().isNotEmpty())
            log ("yabridgectl: " + line);

    if (result.error.isNotEmpty())
        log ("yabridgectl: " + result.error);
    else if (result.exitCode != 0)
        log ("yabridgectl ended with exit code " + juce::String (result.exitCode));

    return result;
}

//==============================================================================
juce::StringArray BridgeSync::parseList (const juce::String& output)
{
    juce::StringArray folders;
    int lines = 0;

    // Blank and skipped lines count towards the limit too.
    for (auto p = output.getCharPointer(); ! p.isEmpty() && lines < maxListLines; ++lines)
    {
        auto start = p;

        while (! p.isEmpty() && *p != '\n')
            ++p;

        auto line = juce::String (start, p).trim();

        if (! p.isEmpty())
            ++p;

        // Some versions indent the entries, or end them with a note after a separator.
        if (line.startsWith ("- ") || line.startsWith ("* "))
            line = line.substring (2).trim();

        if (! line.startsWithChar ('/'))
            continue;

        // "* /opt/plugins/ :: note" has lost its bullet by now and becomes "/opt/plugins/"; the
        // slash goes below.
        if (auto note = line.indexOf (" :: "); note > 0)
            line = line.substring (0, note).trim();

        line = line.trimCharactersAtEnd ("/");

        if (line.isNotEmpty())
            folders.addIfNotAlreadyThere (line);
    }

    return folders;
}
