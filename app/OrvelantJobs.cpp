// The controller's side of the install jobs: job kinds, target masks, the answers to a job's
// questions and the end of an install-all run.

#include "Orvelant.h"
#include "install/JobMessage.h"
#include "install/InstalledFileCheck.h"
#include "install/JobStarter.h"
#include "ui/PurchasedProductStrip.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"

void Orvelant::setJobKind (const juce::String& itemTypeFlag, int formatChoice)
{
    jobKind.s3 = itemTypeFlag == "3";
    jobKind.sorvex = itemTypeFlag == "N";
    jobKind.s4 = itemTypeFlag == "4";
    jobKind.a14 = itemTypeFlag == "A" && formatChoice == 14;

    if (jobKind.s4)
    {
        switch (formatChoice)
        {
            case 9:  jobKind.s4Variant = 0; break;
            case 10: jobKind.s4Variant = 1; break;
            case 11: jobKind.s4Variant = 2; break;
            case 12: jobKind.s4Variant = 4; break;
            case 13: jobKind.s4Variant = 8; break;
            default: break;
        }
    }
}

int Orvelant::targetMaskForFormat (int formatChoice) const
{
    return targetMaskForFormat (formatChoice, settings.legacyMode, jobKind.sorvex);
}

int Orvelant::targetMaskForFormat (int choice, bool legacyMode, bool sorvexJob)
{
    int mask = 0x4;
    mask |= (choice == 2 || choice == 4 || choice == 6 || (choice >= 8 && choice <= 14)) ? 0x2 : 0x1;

    if (choice == 1 || choice == 2 || (choice >= 9 && choice <= 14))
        mask |= 0x4000;
    else if (choice == 3 || choice == 4)
        mask |= 0x8000;
    else if (choice == 5 || choice == 6)
        mask |= 0x20000;
    else if (choice == 7 || choice == 8)
        mask |= 0x10000;
    else
        mask |= 0x1;

    mask |= (legacyMode && choice == 1 && ! sorvexJob) ? 0x800 : 0x400;
    return mask;
}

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

void Orvelant::applyPendingCacheChanges()
{
    juce::StringArray agreed;

    // The placed plug-in binaries: checked now that the job's thread has ended.
    installCheckProblems.addArray (InstalledFileCheck::forSettings (settings).check (pendingCacheChanges));

    for (auto& change : pendingCacheChanges)
    {
        juce::String path;
        juce::int64 size = 0;

        if (InstalledFileCheck::parseEntry (change, path, size))
            continue;

        auto file = WinePaths::toHost (change.substring (1));
        auto exists = file != juce::File() && file.existsAsFile();

        if ((change.startsWithChar ('+') && exists) || (change.startsWithChar ('-') && ! exists))
            agreed.add (change);
        else
            log ("Cache change left out - the disk disagrees: " + change);
    }

    getScanner().updateCache (agreed);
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
