// The controller's updates flows: the full refresh (scan, then the installed-products exchange),
// rebuilding the updates strips after a job, and update-all.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "scanner/Scanner.h"
#include "scanner/ScannerThread.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "ui/UpdatesLists.h"
#include "ui/UpdatesProductStrip.h"

namespace
{
    bool quitRequested()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->hasStopMessageBeenSent();
    }

    /** Runs the message loop in 2 ms slices while the condition holds; false when the program
        is quitting. */
    template <typename Condition>
    bool dispatchWhile (Condition condition)
    {
        while (condition())
        {
            if (quitRequested())
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return ! quitRequested();
    }
}

bool Orvelant::scanProducts (const juce::String& mask)
{
    const auto cacheFile = scanner->getCacheFile();
    const auto useCache = settings.cache && cacheFile.isNotEmpty() && WinePaths::toHost (cacheFile).existsAsFile();
    showStatus (useCache ? "Using product cache" : "Scanning products");

    scanner->setScanMask (mask);
    ScannerThread thread (*scanner);
    thread.startThread (ScannerThread::priorityFromSetting (settings.scannerThreadPriority));

    // The thread is deleted (and a scan still running is stopped) when the program quits.
    return dispatchWhile ([&] { return thread.isThreadRunning(); });
}

juce::String Orvelant::refreshUserStateFull (const juce::String& mask, bool buildView)
{
    log ("Orvelant::refreshUserStateFull() - scanning products: " + mask);

    if (! scanProducts (mask))
        return "Scan stopped";

    showStatus ("Getting data from the server");
    auto result = session->requestUserState (settings.userName, settings.password, *scanner);

    if (result.failed())
    {
        handleRefreshError ("User state request error: ", result.getErrorMessage());
        return result.getErrorMessage();
    }

    settings.status = true;

    if (buildView)
        buildUpdatesView();

    return {};
}

void Orvelant::classifyUpdates()
{
    updatesLists.classify (session->getInstalledProducts(),
                            UpdatesLists::getMasterIds (session->getAllItemsList()));
    setAvailableUpdateCount (updatesLists.availableUpdates.size());
}

void Orvelant::readInstalledReleases()
{
    // Only a look: the strips show what the disk holds; the product cache is left as it was.
    scanner->setCacheWritable (false);
    const auto scanned = scanProducts (settings.searchMask);
    scanner->setCacheWritable (true);

    if (! scanned)
        return;

    installedReleases.read (scanner->getProductFiles());
    setAvailableUpdateCount (installedReleases.countUpdates (session->getPurchasedViewList()));
}

void Orvelant::setAvailableUpdateCount (int count)
{
    availableUpdateCount = juce::jmax (0, count);

    if (content != nullptr)
        content->setUpdateCount (availableUpdateCount);
}

//==============================================================================
void Orvelant::refreshUpdateStrips()
{
    if (currentView != updatesView)
        return;

    // A job that is still running belongs to one of the strips: rebuild once it has ended.
    if (busyFlag)
    {
        juce::Component::SafePointer<Orvelant> self (this);
        juce::Timer::callAfterDelay (100, [self]
        {
            if (self != nullptr)
                self->refreshUpdateStrips();
        });
        return;
    }

    buildUpdatesView();
    updateAllStepFlag = false;
}

void Orvelant::updateAll()
{
    // One walk at a time: a second click while it runs changes nothing.
    if (updateAllItem > 0)
        return;

    updateAllCancelFlag = false;
    updateAllItem = 1;
    updateAllJobs = updateAllFailures = 0;
    const auto startTime = juce::Time::getMillisecondCounter();

    // Every step rebuilds the strips, so the next one is looked up again each time; a product
    // that has been tried is not tried again, whatever its job's outcome.
    juce::StringArray tried;

    auto findNext = [this, &tried]() -> UpdatesProductStrip*
    {
        for (auto* strip : updatesStrips)
            if (auto* product = dynamic_cast<UpdatesProductStrip*> (strip))
                if (product->getKind() == UpdatesProductStrip::upgradeKind
                     && ! product->getEntry().availableUpdates.releases.isEmpty()
                     && ! tried.contains (product->getHistoryPath(), true))
                    return product;

        return nullptr;
    };

    while (! updateAllCancelFlag && currentView == updatesView)
    {
        auto* next = findNext();

        if (next == nullptr)
            break;

        tried.add (next->getHistoryPath());
        log ("Update all - item " + juce::String (updateAllItem) + ": " + next->getHistoryPath());

        updateAllStepFlag = true;
        next->getVersionBox().setSelectedId (1, juce::dontSendNotification);

        juce::Component::SafePointer<UpdatesProductStrip> strip (next);
        const auto finishedBefore = next->getJobsFinished();
        next->pressAction();

        // With OPTIONS on the press returns once the job has ended; otherwise its thread runs now.
        if (! dispatchWhile ([&] { return strip != nullptr && strip->getJobState() == JobStarter::running; }))
            break;

        // A press that started nothing (the controller was busy) sends no rebuild to wait for.
        if (strip != nullptr && strip->getJobsFinished() == finishedBefore)
        {
            updateAllStepFlag = false;
            break;
        }

        if (! dispatchWhile ([&] { return updateAllStepFlag && ! updateAllCancelFlag && currentView == updatesView; }))
            break;

        ++updateAllItem;
    }

    updateAllStepFlag = false;
    updateAllItem = 0;
    updateAllCompleted (updateAllJobs, updateAllFailures, startTime);
}
