/*
 * Collects search paths in Windows form and finds the files below them that match the scan mask
 * and pass a relevance test. Paths are gathered first, from the settings, the registry and fixed
 * folders; scan() then walks the active ones through findS2SFiles(), where isRelevant() decides
 * what enters productFiles. Paths become host paths only for look-ups on the disk. The result is
 * sorted and freed of duplicates before it is saved to the cache.
 */
#include "Scanner.h"
#include "FolderWalker.h"
#include "ScanMask.h"

#include "platform/KnownFolders.h"
#include "platform/PlatformRegistry.h"
#include "platform/WinePaths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    const char* const vstPluginsPathValue   = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath";
    const char* const repositoryPathValue   = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenholt Audio\\S4TempRepository";

    juce::String addedText (int kind)
    {
        switch (kind)
        {
            case UserDefined:       return "Adding user defined product search path: ";
            case InstallerDefined:  return "Adding installer defined product search path: ";
            case Application:       return "Adding application product search path: ";
            default:                return "Adding factory defined product search path: ";
        }
    }

    // Turns a zero-based index into a right-aligned number: 0 gives " 1. " and 9 gives "10. ", so
    // up to 99 lines align.
    juce::String numbered (int index, const juce::String& text)
    {
        return juce::String (index + 1).paddedLeft (' ', 2) + ". " + text;
    }
}

Scanner::Scanner (SettingsBlock* s, LogCallback callback)
    : settings (s), logCallback (callback)
{
    // Null settings are accepted; scanMask then keeps the value it was initialised with.
    if (settings != nullptr)
        scanMask = settings->searchMask;
}

Scanner::~Scanner() = default;

//==============================================================================
juce::String Scanner::normalisePath (const juce::String& path)
{
    // "c:\VST\\Pro\" becomes "c:\VST\Pro", so that the duplicate test in addSearchPath() sees one
    // spelling. A bare "c:\" shrinks to "c:", which WinePaths::toHost() still maps to the drive's
    // root.
    auto normalised = path.replace ("\\\\", "\\");

    while (normalised.endsWithChar ('\\') || normalised.endsWithChar ('/'))
        normalised = normalised.dropLastCharacters (1);

    return normalised;
}

// The first entry for a folder wins: a later one that differs only in letter case or trailing
// separators is dropped together with its kind, recursive and repository values.
void Scanner::addSearchPath (const juce::String& path, bool active, int kind, bool recursive, int repository)
{
    auto normalised = normalisePath (path);
    auto lower = normalised.toLowerCase();

    for (auto* existing : searchPaths)
    {
        if (existing->path.toLowerCase() == lower)
        {
            log ("Ignoring duplicated folder: " + normalised);
            return;
        }
    }

    // The entry is stored whether or not the folder exists; the look-up below only picks the log
    // line. A folder still absent at scan time adds no files, as walk() returns 0 for it.
    searchPaths.add (new SearchPath (normalised, active, kind, recursive, repository));

    auto host = WinePaths::toHost (normalised);

    if (host != juce::File() && host.isDirectory())
        log (addedText (kind) + normalised);
    else
        log ("Ignoring non-existing folder: " + normalised);
}

// The order decides who owns a folder named twice: one that is both in the settings file and a
// factory default is stored as UserDefined, so removeUserSearchPaths() removes it.
void Scanner::addStartupSearchPaths()
{
    addSettingsFileSearchPaths();
    addFactorySearchPaths();
    addPluginPathSettingSearchPaths();
}

void Scanner::addSettingsFileSearchPaths()
{
    if (settings == nullptr)
        return;

    // The stored active flag is not read back: every entry starts active.
    for (auto& entry : settings->pluginPaths)
        addSearchPath (entry.folder, true, UserDefined, true, 0);
}

void Scanner::addFactorySearchPaths()
{
    using View = PlatformRegistry::View;

    auto addIfSet = [this] (const juce::String& folder, int kind, bool recursive, int repository)
    {
        if (folder.isNotEmpty())
            addSearchPath (folder, true, kind, recursive, repository);
    };

    // Windows keeps separate 64-bit and 32-bit views of HKEY_LOCAL_MACHINE\SOFTWARE, so one value
    // name can hold two different folders.
    auto vst64        = PlatformRegistry::getValue (vstPluginsPathValue, View::view64);
    auto vst32        = PlatformRegistry::getValue (vstPluginsPathValue, View::view32);
    auto repository64 = PlatformRegistry::getValue (repositoryPathValue, View::view64);
    auto repository32 = PlatformRegistry::getValue (repositoryPathValue, View::view32);
    auto appData      = KnownFolders::getApplicationData();

    addSearchPath ("c:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins", true, FactoryAax, true, 0);
    addSearchPath ("c:\\Program Files (x86)\\Common Files\\Avid\\Audio\\Plug-Ins", true, FactoryAax, true, 0);
    addIfSet (vst64, FactoryVst2, true, 0);
    addSearchPath ("c:\\Program Files\\Steinberg\\VstPlugins", true, FactoryVst2, true, 0);
    addIfSet (vst32, FactoryVst2, true, 0);
    addSearchPath ("c:\\Program Files (x86)\\Steinberg\\VSTPlugins", true, FactoryVst2, true, 0);

    if (repository64.isNotEmpty())
    {
        // Repository 1 switches isRelevant() from the sibling test to its folder name rules. The
        // second path lies inside the first, which is recursive, so files directly in it can be
        // found twice; makeUniqueAndSorted() merges them. If the registry value ends in "\",
        // normalisePath() folds the doubled separator.
        addSearchPath (repository64, true, FactoryVst2, true, 1);
        addSearchPath (repository64 + "\\Veltaplugins", true, FactoryVst2, false, 1);
    }

    addIfSet (repository32, FactoryVst2, true, 0);
    addSearchPath ("c:\\Program Files\\Common Files\\Steinberg\\VST2", true, FactoryVst2, true, 0);
    addSearchPath ("c:\\Program Files (x86)\\Common Files\\Steinberg\\VST2", true, FactoryVst2, true, 0);
    addSearchPath ("c:\\Program Files (x86)\\Common Files\\VST3", true, FactoryVst3, true, 0);
    addSearchPath ("c:\\Program Files\\Common Files\\VST3", true, FactoryVst3, true, 0);
    addSearchPath ("c:\\VSTPlugins", true, FactoryVst2, true, 0);
    addSearchPath (appData + "\\Brenholt\\TavlinSystemWide\\", true, Application, true, 0);
    addSearchPath (appData + "\\Brenholt\\TavlinSphereSystemWide\\", true, Application, true, 0);
}

void Scanner::addPluginPathSettingSearchPaths()
{
    if (settings == nullptr)
        return;

    for (auto* folder : { &settings->vst2x64PluginPath, &settings->vst2x86PluginPath,
                          &settings->vst3x64PluginPath, &settings->vst3x86PluginPath,
                          &settings->aaxx64PluginPath,  &settings->aaxx86PluginPath })
        if (folder->isNotEmpty())
            addSearchPath (*folder, true, UserDefined, true, 0);

    // Unlike the six folders above, this one is marked as a repository, so its files need no
    // sibling plug-in.
    if (settings->s4RepositoryPath.isNotEmpty())
        addSearchPath (settings->s4RepositoryPath, true, UserDefined, true, 1);
}

void Scanner::removeUserSearchPaths()
{
    // Counts down because removing an entry moves the later ones forward; counting up would skip
    // the entry after each removed one.
    for (int i = searchPaths.size(); --i >= 0;)
        if (searchPaths[i]->kind == UserDefined || searchPaths[i]->kind == InstallerDefined)
            searchPaths.remove (i);
}

// Also returns the folders added from the separate plug-in path settings, as they share the
// UserDefined kind; InstallerDefined entries are left out.
juce::Array<SettingsBlock::UserSearchPath> Scanner::getUserDefinedPaths() const
{
    juce::Array<SettingsBlock::UserSearchPath> paths;

    for (auto* entry : searchPaths)
        if (entry->kind == UserDefined)
            paths.add ({ entry->path, entry->active });

    return paths;
}

//==============================================================================
void Scanner::scan()
{
    cancelRequested = false;
    filesVisited = 0;
    // clearQuick() keeps the array's memory, so a repeated scan can reuse it.
    productFiles.clearQuick();

    if (settings != nullptr && settings->scannerStorageAllocation > 0)
        productFiles.ensureStorageAllocated (settings->scannerStorageAllocation);

    if (settings != nullptr)
    {
        log ("Scanner::scan() - thread target priority: " + juce::String (settings->scannerThreadPriority));
        log ("Scanner::scan() - allocated storage: " + juce::String (settings->scannerStorageAllocation));
    }

    log ("Scanner::scan() - following folders will be scanned:");

    for (int i = 0; i < searchPaths.size(); ++i)
        log (numbered (i, searchPaths[i]->path));

    const auto start = juce::Time::getMillisecondCounterHiRes();

    // A true result replaces the walk; the statistics and the sorting below run either way.
    if (! loadCache())
    {
        // After an abort this loop still runs on, but each remaining walk returns before it opens
        // its folder.
        for (auto* entry : searchPaths)
        {
            if (! entry->active)
                continue;

            // Checked between search paths only, as the walker watches abortRequested instead.
            // Returning here skips the sorting and the cache, so productFiles stays partial and in
            // the order found.
            if (cancelRequested)
                return;

            findS2SFiles (*entry);
        }

        // An abort stops inside a folder: what was found is incomplete and must not be cached.
        if (abortRequested)
            return;
    }

    // Kept in milliseconds and divided for the log: 1530 is shown as 1.530 seconds.
    elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    log ({});
    log ("Scanner::scan() - scanning statistics:");
    log ("Scanner::scan() - elapsed time: " + juce::String (elapsed / 1000.0, 3) + " seconds");
    // After a walk the three totals narrow down: files that match the mask, those isRelevant()
    // accepted, and those left once equal paths are merged.
    log ("Scanner::scan() - total S2S files found: " + juce::String (filesVisited));
    log ("Scanner::scan() - total relevant S2S files found: " + juce::String (productFiles.size()));

    makeUniqueAndSorted (productFiles);

    log ("Scanner::scan() - total unique S2S files found: " + juce::String (productFiles.size()));
    log ({});

    if (cacheWritable)
        saveCache();
}

void Scanner::findS2SFiles (const SearchPath& entry)
{
    log ("Scanner::findS2SFiles() - scanning " + entry.path
          + (entry.recursive ? " (including subfolders)" : ""));

    ScanMask mask (scanMask);

    if (mask.isEmpty())
    {
        log ("Scanner::findS2SFiles() - ERROR - the scan mask is empty");
        return;
    }

    // The folder is resolved on the host once; the names found below it are joined to the
    // Windows form of the search path.
    auto hostFolder = WinePaths::toHost (entry.path);
    // The walker keeps a reference to mask, so mask has to outlive it. An invalid hostFolder, from
    // a drive that does not exist, makes walk() return 0.
    FolderWalker walker (mask, entry.recursive, &abortRequested);

    walker.walk (hostFolder, [&] (const FolderWalker::Listing& listing)
    {
        // With the search path "c:\VST", the relative path "a/b" and the name "X.S2S", the file
        // becomes "c:\VST\a\b\X.S2S".
        auto folder = entry.path;

        if (! listing.getRelativePath().empty())
            folder << "\\" << juce::String::fromUTF8 (listing.getRelativePath().data(),
                                                      (int) listing.getRelativePath().size()).replaceCharacter ('/', '\\');

        // Answers from the names already read for this folder, so testing a file's siblings needs
        // no further disk access.
        auto siblingExists = [&listing] (const juce::String& name) { return listing.contains (name); };

        for (auto& name : listing.getMatches())
        {
            ++filesVisited;
            auto file = folder + "\\" + juce::String::fromUTF8 (name.data(), (int) name.size());

            if (isRelevant (entry, file, siblingExists))
            {
                productFiles.add (file);
                log ("Product added " + file);
            }
        }
    });
}

// Gives a single file the verdict a scan would, when no Listing of its folder is at hand.
bool Scanner::isRelevantFile (const SearchPath& entry, const juce::String& file)
{
    auto folder = parentOf (file);

    // Resolved through the path layer, so the letter case of the sibling does not matter.
    return isRelevant (entry, file, [&folder] (const juce::String& name)
    {
        auto sibling = WinePaths::toHost (folder + "\\" + name);
        return sibling != juce::File() && sibling.exists();
    });
}

bool Scanner::isRelevant (const SearchPath& entry, const juce::String& file,
                          const std::function<bool (const juce::String&)>& siblingExists)
{
    // With the filters off, or below an Application path, every file is accepted without a look at
    // its folder or siblings.
    if (! filtersOn() || entry.kind == Application)
        return true;

    bool relevant = false;

    if (entry.repository == 1)
    {
        auto parent = parentOf (file);

        // The first test reads the whole parent path, search path included: "c:\Repo\Skins\A.S2S"
        // is out, while "c:\Repo\A Skins.S2S" stays. The second also reads the file name, which
        // the first does not see.
        relevant = ! parent.containsIgnoreCase ("skins")
                    && ! (parent.containsIgnoreCase ("Veltaplugins") && file.containsIgnoreCase ("MERGESKINSCREWS"));
    }
    else
    {
        // Only the last extension is replaced: Product.S2S looks for Product.dll and so on.
        auto name = file.substring (parentOf (file).length() + 1);
        // "Product.v2.S2S" gives "Product.v2", so the first sibling tried is "Product.v2.dll". A
        // name without a dot is used whole.
        auto base = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;

        for (auto* extension : { ".dll", ".vst3", ".aaxplugin", ".orv" })
        {
            // A folder counts as much as a file here, so a plug-in stored as a ".vst3" folder is
            // enough. One hit settles it.
            if (siblingExists (base + extension))
            {
                relevant = true;
                break;
            }
        }
    }

    if (! relevant)
        log ("Ignored " + file);

    return relevant;
}

juce::String Scanner::parentOf (const juce::String& windowsPath)
{
    // The later of the two separators ends the parent: "c:\a/b.S2S" gives "c:\a". Both searches
    // return -1 when the path has no separator, and the result is empty.
    auto separator = juce::jmax (windowsPath.lastIndexOfChar ('\\'), windowsPath.lastIndexOfChar ('/'));
    return separator < 0 ? juce::String() : windowsPath.substring (0, separator);
}

void Scanner::makeUniqueAndSorted (juce::StringArray& paths)
{
    // Paths are compared the way String::compareIgnoreCase does it, character by character in
    // upper case; the folded keys are made once, so the sort compares plain bytes.
    struct Keyed
    {
        std::string key;
        int index;
    };

    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) paths.size());

    for (int i = 0; i < paths.size(); ++i)
        keyed.push_back ({ caseFoldedKey (paths.getReference (i)), i });

    std::sort (keyed.begin(), keyed.end(), [] (const Keyed& a, const Keyed& b)
    {
        // std::sort may reorder equal elements, so equal keys fall back to the original index;
        // this puts the first found in front, where the loop below keeps it.
        auto order = a.key.compare (b.key);
        return order != 0 ? order < 0 : a.index < b.index;
    });

    juce::StringArray sorted;
    sorted.ensureStorageAllocated ((int) keyed.size());

    // Sorting has made equal keys neighbours, so comparing with the previous one finds every
    // duplicate: "c:\A.S2S" and "c:\a.s2s" share a key, and one remains.
    for (size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i].key != keyed[i - 1].key)     // the first found of equal paths stays
            sorted.add (paths.getReference (keyed[i].index));

    paths.swapWith (sorted);
}

// Folding to upper rather than lower case affects the order: "_" lies between "Z" and "a", so "AB"
// sorts before "A_", and lower-case keys would reverse them.
std::string Scanner::caseFoldedKey (const juce::String& text)
{
    auto* utf8 = text.toRawUTF8();
    std::string key (utf8);
    bool ascii = true;

    for (auto& c : key)
    {
        if ((unsigned char) c >= 0x80)
        {
            // The key is only partly folded at this point; it is discarded and rebuilt from text
            // below.
            ascii = false;
            break;
        }

        if (c >= 'a' && c <= 'z')
            c = (char) (c - ('a' - 'A'));
    }

    if (ascii)
        return key;

    // UTF-8 keeps the order of the code points, so the bytes of the folded text compare alike.
    key.clear();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // A code point takes at most four bytes in UTF-8. write() moves out past the bytes it
        // stores, so the distance from buffer is the length to append.
        char buffer[8] = {};
        juce::CharPointer_UTF8 out (buffer);
        out.write (juce::CharacterFunctions::toUpperCase (p.getAndAdvance()));
        key.append (buffer, (size_t) (out.getAddress() - buffer));
    }

    return key;
}
