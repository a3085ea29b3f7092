#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "SearchPath.h"
#include "settings/LogCallback.h"
#include "settings/SettingsBlock.h"

#include <atomic>
#include <functional>
#include <string>

class FolderWalker;
class ScanMask;

/**
    Finds the descriptor files of installed products in an ordered list of search paths and
    keeps the result in an enciphered product cache file between runs.

    The search paths are built on the message thread (addStartupSearchPaths, or addSearchPath one
    by one); a scan runs on a ScannerThread, and its result, getProductFiles(), is read after the
    thread has ended. Install and uninstall flows keep the cache current through updateCache.

    The settings block may be null: filtering is then off, nothing is logged about the thread,
    and there is no cache file.

    Paths are in Windows form throughout; the folders are read on the host through WinePaths.
*/
class Scanner   : public juce::Component
{
public:
    Scanner (SettingsBlock* settings, LogCallback logCallback);
    ~Scanner() override;

    //==============================================================================
    // Search paths

    /** Normalises the path and appends it, unless a path equal to it (ignoring case) is there
        already. A folder that does not exist is kept, and logged as such.
        @param kind        a SearchPathKind value
        @param repository  1 for a folder of the engine repository, else 0
    */
    void addSearchPath (const juce::String& path, bool active, int kind, bool recursive, int repository);

    /** Adds everything a start of the program adds, in this order: the PLUGINPATH entries of the
        settings, the factory folders and registry values, then the plug-in path settings and the
        engine repository. */
    void addStartupSearchPaths();

    /** The PLUGINPATH entries of the settings block, each active, recursive and UserDefined. */
    void addSettingsFileSearchPaths();

    /** The factory folders and the folders named by the registry. */
    void addFactorySearchPaths();

    /** The non-empty plug-in path settings, then S4REPOSITORYPATH as a repository folder. */
    void addPluginPathSettingSearchPaths();

    /** Removes every UserDefined and InstallerDefined entry (the settings dialog adds them again). */
    void removeUserSearchPaths();

    /** The UserDefined entries in list order, as the settings file stores them. */
    juce::Array<SettingsBlock::UserSearchPath> getUserDefinedPaths() const;

    const juce::OwnedArray<SearchPath>& getSearchPaths() const noexcept    { return searchPaths; }

    //==============================================================================
    // Scanning

    /** The file patterns to look for, from SEARCHMASK; several may be separated by ";". */
    void setScanMask (const juce::String& mask)           { scanMask = mask; }
    const juce::String& getScanMask() const noexcept      { return scanMask; }

    /** Runs one complete scan on the calling thread; the outcome is in getProductFiles(). */
    void scan();

    /** Searches one folder and appends its relevant descriptor files to the product files. */
    void findS2SFiles (const SearchPath& searchPath);

    /** The relevance rules: whether a descriptor file found in the search path belongs to an
        installed product. Logs "Ignored " when it does not. */
    bool isRelevantFile (const SearchPath& searchPath, const juce::String& file);

    /** Full Windows paths of the relevant descriptor files of the last scan or of the cache. */
    const juce::StringArray& getProductFiles() const noexcept   { return productFiles; }

    /** Number of files that matched the scan mask in the last scan. */
    int getFilesVisited() const noexcept                   { return filesVisited; }

    /** Duration of the last scan in milliseconds. */
    double getElapsedMilliseconds() const noexcept         { return elapsed; }

    /** Asks a running scan to stop before its next folder. */
    void requestCancel() noexcept                          { cancelRequested = true; }
    bool isCancelRequested() const noexcept                { return cancelRequested; }

    /** Asks a running scan to stop as soon as possible, also inside a folder (the scanner
        thread is being deleted). */
    void requestAbort() noexcept                           { abortRequested = true; cancelRequested = true; }

    /** Clears an abort request before a new scan thread starts (scan itself leaves it alone,
        so that a request made while the thread was starting is not lost). */
    void clearAbortRequest() noexcept                      { abortRequested = false; }

    //==============================================================================
    // Product cache

    /** With false, a scan leaves the cache file as it is (a look at what is installed that
        must change nothing on disk); set it only while no scan runs. */
    void setCacheWritable (bool writable) noexcept         { cacheWritable = writable; }

    /** Fills the product files from the cache file; false when the folders must be walked. */
    bool loadCache();

    /** Writes the product files to the cache file and updates CHUNKDESCRIPTOR. */
    void saveCache();

    /** Applies "+" (added) and "-" (removed) descriptor paths to the cache. */
    void updateCache (const juce::StringArray& changes);

    /** Whether a newly installed descriptor file belongs in the cache. */
    bool isRelevantForUpdate (const juce::String& file);

    /** The cache file's Windows path ("orvelant.cache" in the resources folder); empty without settings. */
    juce::String getCacheFile() const;

    /** The temporary file written before it replaces the cache ("orvelant.tempcache"). */
    juce::String getTemporaryCacheFile() const;

    /** One in this many cache loads is refused so that the folders are walked again. */
    static constexpr int forcedScanOdds = 30;

    /** Replaces the source of the random numbers (each in 0 .. forcedScanOdds - 1) that decide
        the forced scan. An empty function restores the default source. */
    void setRandomSource (std::function<int()> source);

    //==============================================================================
    static constexpr const char* cacheFileName = "orvelant.cache";
    static constexpr const char* temporaryCacheFileName = "orvelant.tempcache";
    static constexpr const char* cacheStartMarker = "[OrvCacheStart]";
    static constexpr const char* cacheEndMarker = "[OrvCacheEnd]";

    /** A cache file larger than this is not read; the folders are walked instead. */
    static constexpr juce::int64 maxCacheFileBytes = 64 * 1024 * 1024;

    /** Removes paths that differ only in letter case (the first one stays), then sorts ignoring case. */
    static void makeUniqueAndSorted (juce::StringArray& paths);

    /** The text with every character in upper case, as UTF-8: equal for texts that
        String::compareIgnoreCase finds equal, and ordered like it. */
    static std::string caseFoldedKey (const juce::String& text);

    /** Single backslashes, no trailing "/" or "\". */
    static juce::String normalisePath (const juce::String& path);

    /** A path as a scan lists it: backslashes only, single, no trailing separator. */
    static juce::String toScannedForm (const juce::String& path);

private:
    void log (const juce::String& message) const           { logCallback (message); }
    bool filtersOn() const noexcept                        { return settings != nullptr && settings->mapFilters; }
    bool isRelevant (const SearchPath&, const juce::String& file, const std::function<bool (const juce::String&)>& siblingExists);
    static juce::String parentOf (const juce::String& windowsPath);
    int nextRandom();

    SettingsBlock* settings;
    LogCallback logCallback;
    juce::OwnedArray<SearchPath> searchPaths;
    juce::String scanMask { "*.S2S" };
    juce::StringArray productFiles;
    int filesVisited = 0;
    double elapsed = 0.0;
    std::atomic<bool> cancelRequested { false }, abortRequested { false };
    bool cacheWritable = true;
    std::function<int()> randomSource;

    struct LoadedCache
    {
        juce::MemoryBlock plain, stored;   // the deciphered content and the file's bytes
        juce::String digest;
    };

    LoadedCache loaded;    // what the last successful loadCache read, until the next save
    bool scanForced = false;     // the last loadCache refused a sound cache at random
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scanner)
};
