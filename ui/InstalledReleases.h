#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>

struct CatalogueEntry;

/**
    What is installed of each product, read once per refresh from the history files next to the
    product files the scanner found: the installed release and the format it was installed in.

    The purchased strips look their product up here (by its release master id, which names the
    product file) instead of reading history files while they paint. A finished job passes the
    files it added or removed, so the strips can show its outcome without a new scan.

    Paths are in Windows form.
*/
class InstalledReleases
{
public:
    InstalledReleases() = default;

    /** One installed copy of a product: one history file. */
    struct Release
    {
        juce::String historyPath;
        juce::String releaseId;
        int targetMask = 0;

        /** "1.10 - VST3 x64"; the release alone when the mask names no plug-in format. */
        juce::String describe() const;
    };

    /** Forgets everything and reads the history file next to each product file. */
    void read (const juce::StringArray& productFiles);

    /** Reads again the history files of changed files ("+path" added, "-path" removed, as a job
        reports them); a history file that is gone is forgotten. */
    void applyChanges (const juce::StringArray& changes);

    /** The installed copies of a product, in history-path order; empty when none is. */
    juce::Array<Release> find (const juce::String& releaseMasterId) const;

    /** The line a purchased strip shows: "Installed 1.10 - VST3 x64" (copies joined by ", "),
        empty when nothing of the product is installed. */
    juce::String getInstalledText (const juce::String& releaseMasterId) const;

    /** True when a copy of the product is older than the offered release. */
    bool isUpdateAvailable (const CatalogueEntry& item) const;

    /** How many of the items have a copy older than their offered release. */
    int countUpdates (const juce::OwnedArray<CatalogueEntry>& items) const;

    bool isEmpty() const noexcept       { return byHistoryPath.empty(); }

    /** False until the first read(). */
    bool hasBeenRead() const noexcept   { return wasRead; }

    /** The plug-in format a target mask names: "VST2 x64", "VST3 x64", "AAX x86"; empty when
        it names none. */
    static juce::String formatName (int targetMask);

private:
    void readHistory (const juce::String& productFile);
    void remember (const juce::String& key, const Release&);
    void forget (const juce::String& key);

    /** Keyed by the history path in lower case, so a file found twice counts once. */
    std::map<juce::String, Release> byHistoryPath;

    /** The keys of byHistoryPath by the master id their file is named after (in lower case):
        every strip of a view looks its product up, which must not walk every history. */
    std::unordered_map<std::string, std::set<juce::String>> keysByMasterId;
    bool wasRead = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstalledReleases)
};
