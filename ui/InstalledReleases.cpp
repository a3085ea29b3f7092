/*
 * Keeps an in-memory index of installed releases, filled from history files and queried by master
 * id. Both read() and applyChanges() go through readHistory(), which either remembers or forgets
 * one file, so the disk decides what the index holds. The two maps must change together: find()
 * follows keys from one into the other, and the text and update queries build on find().
 */
#include "InstalledReleases.h"
#include "install/HistoryFile.h"
#include "install/PathVariables.h"
#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "server/InstalledProduct.h"
#include "server/ReleaseVersion.h"

namespace
{
    // Borrows the path rule of InstalledEntry, so that the history file's place is worked out in
    // one spot only.
    juce::String historyPathOf (const juce::String& productFile)
    {
        InstalledEntry entry;
        entry.path = productFile;
        return entry.getHistoryPath();
    }

    /** The file name without its extension, whatever the separator. */
    juce::String masterIdOf (const juce::String& historyPath)
    {
        auto name = historyPath.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        return name.upToLastOccurrenceOf (".", false, false);
    }
}

// The first match wins, so a mask with both the vst2 and vst3 bits reads "VST2". A format without
// the bit64 bit is called x86.
juce::String InstalledReleases::formatName (int mask)
{
    juce::String format;

    if ((mask & PathVariables::vst2) != 0)           format = "VST2";
    else if ((mask & PathVariables::vst3) != 0)      format = "VST3";
    else if ((mask & PathVariables::aax) != 0)       format = "AAX";
    else if ((mask & PathVariables::component) != 0) format = "AU";
    else                                             return {};

    return format + ((mask & PathVariables::bit64) != 0 ? " x64" : " x86");
}

juce::String InstalledReleases::Release::describe() const
{
    auto format = formatName (targetMask);
    return format.isEmpty() ? releaseId : releaseId + " - " + format;
}

void InstalledReleases::read (const juce::StringArray& productFiles)
{
    byHistoryPath.clear();
    keysByMasterId.clear();
    wasRead = true;

    for (auto& file : productFiles)
        readHistory (file);
}

// The sign only marks a valid entry and is then cut off; whether the file is added or forgotten
// depends on the history file being there. Entries without a sign are skipped.
void InstalledReleases::applyChanges (const juce::StringArray& changes)
{
    for (auto& change : changes)
        if (change.startsWithChar ('+') || change.startsWithChar ('-'))
            readHistory (change.substring (1));
}

void InstalledReleases::readHistory (const juce::String& productFile)
{
    auto historyPath = historyPathOf (productFile);
    // Lower case makes two spellings of one Windows path the same key; the release keeps the path
    // as it was given.
    auto key = historyPath.toLowerCase();
    auto host = WinePaths::toHost (historyPath);

    if (host == juce::File() || ! host.existsAsFile())
    {
        forget (key);
        return;
    }

    auto history = HistoryFile::load (historyPath);
    Release release;
    release.historyPath = historyPath;

    // Only the first item of the list supplies the release; an absent or empty list leaves it
    // empty.
    if (auto* items = history.getProperty ("detail", {}).getProperty ("items", {}).getArray())
        if (! items->isEmpty())
            release.releaseId = items->getFirst().getProperty ("releaseId", {}).toString();

    // The mask may be stored as text or as a number. A missing one becomes 0, which names no
    // format.
    auto mask = history.getProperty ("targetMaskNum", {});
    release.targetMask = mask.isString() ? mask.toString().trim().getIntValue() : (int) mask;

    // A history without a release is a damaged install: the updates view asks for a re-install.
    if (release.releaseId.isEmpty())
        forget (key);
    else
        remember (key, release);
}

void InstalledReleases::remember (const juce::String& key, const Release& release)
{
    byHistoryPath[key] = release;
    // The key is already lower case, so the master id taken from it matches the lowered id find()
    // looks up. The set absorbs a repeated read of the same file.
    keysByMasterId[masterIdOf (key).toStdString()].insert (key);
}

void InstalledReleases::forget (const juce::String& key)
{
    byHistoryPath.erase (key);
    auto found = keysByMasterId.find (masterIdOf (key).toStdString());

    if (found != keysByMasterId.end())
    {
        found->second.erase (key);

        if (found->second.empty())
            keysByMasterId.erase (found);
    }
}

juce::Array<InstalledReleases::Release> InstalledReleases::find (const juce::String& releaseMasterId) const
{
    juce::Array<Release> found;

    if (releaseMasterId.isEmpty())
        return found;

    auto keys = keysByMasterId.find (releaseMasterId.toLowerCase().toStdString());

    // at() throws for an unknown key, so a key may stay in this set only as long as its release is
    // in byHistoryPath.
    if (keys != keysByMasterId.end())
        for (auto& key : keys->second)
            found.add (byHistoryPath.at (key));

    return found;
}

juce::String InstalledReleases::getInstalledText (const juce::String& releaseMasterId) const
{
    juce::StringArray copies;

    // Two copies in different folders with the same release and format give the same text, which
    // is listed once.
    for (auto& release : find (releaseMasterId))
        copies.addIfNotAlreadyThere (release.describe());

    return copies.isEmpty() ? juce::String() : "Installed " + copies.joinIntoString (", ");
}

bool InstalledReleases::isUpdateAvailable (const CatalogueEntry& item) const
{
    // One outdated copy is enough, even if another copy is already current.
    for (auto& release : find (item.releaseMasterId))
        if (ReleaseVersion::isNewer (item.releaseId, release.releaseId))
            return true;

    return false;
}

int InstalledReleases::countUpdates (const juce::OwnedArray<CatalogueEntry>& items) const
{
    int count = 0;

    for (auto* item : items)
        if (isUpdateAvailable (*item))
            ++count;

    return count;
}
