/*
 * Turns a product's type flag and format choice into the flags and the bit mask its job works
 * with, and passes a finished job's cache changes on. setJobKind has to come before the
 * one-argument targetMaskForFormat, which reads the Sorvex flag it sets. applyPendingCacheChanges
 * compares the changes with the disk, so it belongs after the job's thread has ended.
 */
#include "JobHost.h"
#include "InstalledFileCheck.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"

void JobHost::setJobKind (const juce::String& itemTypeFlag, int formatChoice)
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

int JobHost::targetMaskForFormat (int formatChoice)
{
    return targetMaskForFormat (formatChoice, getJobSettings().legacyMode, jobKind.sorvex);
}

int JobHost::targetMaskForFormat (int choice, bool legacyMode, bool sorvexJob)
{
    // Choice 2 without legacyMode gives 0x4 | 0x2 | 0x4000 | 0x400 = 0x4406; choice 1 with it, for
    // a job that is not Sorvex, gives 0x4805.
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

void JobHost::applyPendingCacheChanges()
{
    juce::StringArray agreed;

    // The placed plug-in binaries ("=size path" entries): checked now that the job's thread has ended.
    installCheckProblems.addArray (InstalledFileCheck::forSettings (getJobSettings()).check (pendingCacheChanges));

    for (auto& change : pendingCacheChanges)
    {
        juce::String path;
        juce::int64 size = 0;

        if (InstalledFileCheck::parseEntry (change, path, size))
            continue;

        auto file = WinePaths::toHost (change.substring (1));
        // An empty File counts as missing, so a "-" entry for it agrees and a "+" entry is left
        // out.
        auto exists = file != juce::File() && file.existsAsFile();

        if ((change.startsWithChar ('+') && exists) || (change.startsWithChar ('-') && ! exists))
            agreed.add (change);
        else
            log ("Cache change left out - the disk disagrees: " + change);
    }

    getScanner().updateCache (agreed);
    // The host gets the whole list, including the entries the scanner did not.
    cacheChangesApplied (pendingCacheChanges);
}
