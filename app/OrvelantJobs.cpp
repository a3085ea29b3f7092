// The controller's side of the install jobs: job kinds, target masks, the answers to a job's
// questions and the end of an install-all run.

#include "Orvelant.h"
#include "OrvelantMessageEx.h"
#include "install/JobMessage.h"
#include "install/InstalledFileCheck.h"
#include "install/JobStarter.h"
#include "ui/PurchasedProductStrip.h"
#include "scanner/Scanner.h"
#include "server/Session.h"

int Orvelant::answerJobMessage (const juce::String& text)
{
    auto message = JobMessage::fromText (text);
    return showMessageBox (message.lines, message.buttons);
}

void Orvelant::installAll()
{
    installAllFlag = true;
    installAllCancelFlag = false;
    installAllRunning = true;

    // With OPTIONS on each install runs to its end inside the press; strips may go meanwhile.
    juce::Array<juce::Component::SafePointer<PurchasedProductStrip>> products;

    for (auto* strip : purchasedStrips)
        if (strip->stripKind == StripKind::Product && strip->isVisible())
            if (auto* product = dynamic_cast<PurchasedProductStrip*> (strip))
                products.add (product);

    for (auto& product : products)
    {
        if (installAllCancelFlag || closingFlag)
            break;

        // A strip that runs or waits already keeps its place (a press would stop it).
        if (product != nullptr && product->getJobState() == JobStarter::idle)
            product->pressInstall();
    }

    installAllRunning = false;

    if (jobQueue.size() == 0 && ! busyFlag)
    {
        installAllFlag = false;
        installAllCancelFlag = false;
    }
}

void Orvelant::stopInstallAll()
{
    auto waiting = jobQueue.getStrips();

    for (auto* strip : waiting)
        strip->cancelPendingInstall();

    jobQueue.clear();
    installAllFlag = false;
    installAllCancelFlag = false;
}

void Orvelant::jobEnded (JobStarter& starter, bool purchasedInstall)
{
    jobQueue.removeStrip (starter);

    if (! purchasedInstall)
        return;

    if (closingFlag || (installAllCancelFlag && jobQueue.size() > 0))
    {
        stopInstallAll();
        return;
    }

    if (jobQueue.size() == 0)
    {
        // An install-all run still pressing buttons ends the flags itself.
        if (! installAllRunning)
        {
            installAllFlag = false;
            installAllCancelFlag = false;
        }

        return;
    }

    busyFlag = true;
    juce::Component::SafePointer<Orvelant> self (this);
    juce::MessageManager::callAsync ([self] { if (self != nullptr) self->startNextQueuedJob(); });
}

void Orvelant::startNextQueuedJob()
{
    busyFlag = false;

    if (closingFlag)
        return;

    if (auto* next = jobQueue.getFirstStrip())
    {
        next->startQueuedInstall();
        return;
    }

    if (! installAllRunning)
    {
        installAllFlag = false;
        installAllCancelFlag = false;
    }
}

void Orvelant::cacheChangesApplied (const juce::StringArray& changes)
{
    // The purchased strips show the job's outcome without a new scan.
    if (installedReleases.hasBeenRead())
    {
        installedReleases.applyChanges (changes);
        setAvailableUpdateCount (installedReleases.countUpdates (session->getPurchasedViewList()));
    }
}

void Orvelant::stopAllJobs()
{
    closingFlag = true;
    stopInstallAll();

    for (auto* starter : juce::Array<JobStarter*> (jobStarters))
        starter->abort();
}

void Orvelant::refreshViews()
{
    sendActionMessage ({});
}

void Orvelant::postUpdateStripsRefresh()
{
    sendActionMessage ("refresh_update_strips");
}

void Orvelant::postJobLog (const juce::String& line)
{
    sendActionMessage ("MSG:" + line);
}

void Orvelant::dismissJobQuestion()
{
    // The question box is the dialog on top: close it as its close button would (result 0).
    auto* modal = juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal->getNumModalComponents(); ++i)    // 0 is the one on top
    {
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal->getModalComponent (i)))
        {
            if (dynamic_cast<OrvelantMessageEx*> (dialog->getContentComponent()) != nullptr)
            {
                dialog->exitModalState (0);
                return;
            }
        }
    }
}
