#include "Scanner.h"

#include "platform/CheckedFile.h"
#include "platform/WinePaths.h"
#include "settings/PasswordCipher.h"
#include "settings/BoundedParser.h"

#include <juce_cryptography/juce_cryptography.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    /**
        Answers "does this Windows path exist" for many paths in a row.

        The cached paths lie below the search paths, so each search path's host folder is opened
        once and a path below it is looked up relative to it, as written. A path not found that
        way is tried below its drive's host folder, then below its own folder resolved through
        the path layer, and finally through the path layer alone, which also matches names in
        another letter case.
    */
    class ExistenceCheck
    {
    public:
        explicit ExistenceCheck (const juce::OwnedArray<SearchPath>& searchPaths)
        {
            for (auto* entry : searchPaths)
                if (entry->path.isNotEmpty())
                {
                    auto prefix = entry->path + "\\";
                    searchFolders.push_back ({ prefix, Scanner::caseFoldedKey (prefix), notOpened });
                }
        }

        ~ExistenceCheck()
        {
            for (auto& folder : searchFolders)
                if (folder.descriptor >= 0)
                    ::close (folder.descriptor);
        }

        bool exists (const juce::String& windowsPath)
        {
            if (existsBelowSearchPath (windowsPath))
                return true;

            auto direct = directHostPath (windowsPath);

            if (direct.isNotEmpty() && statExists (direct))
                return true;

            // Another letter case somewhere in the path: resolve its folder once through the
            // path layer, then look for the name in it.
            auto separator = juce::jmax (windowsPath.lastIndexOfChar ('\\'), windowsPath.lastIndexOfChar ('/'));

            if (separator > 0)
            {
                auto folder = windowsPath.substring (0, separator);
                auto found = folders.find (folder);

                if (found == folders.end())
                {
                    auto host = WinePaths::toHost (folder);
                    found = folders.emplace (folder, host == juce::File() ? juce::String() : host.getFullPathName()).first;
                }

                if (found->second.isNotEmpty() && statExists (found->second + "/" + windowsPath.substring (separator + 1)))
                    return true;
            }

            auto host = WinePaths::toHost (windowsPath);
            return host != juce::File() && host.exists();
        }

    private:
        struct Folder
        {
            juce::String prefix;     // the search path and a backslash
            std::string foldedPrefix;
            int descriptor;
        };

        static constexpr int notOpened = -2, unusable = -1;

        bool existsBelowSearchPath (const juce::String& windowsPath)
        {
            auto* utf8 = windowsPath.toRawUTF8();
            const auto length = std::strlen (utf8);

            // Sorted paths come in runs below the same search path: try the last one first.
            if (lastFolder < searchFolders.size() && isBelow (utf8, length, searchFolders[lastFolder]))
                return existsIn (utf8 + searchFolders[lastFolder].foldedPrefix.size(), searchFolders[lastFolder]);

            for (size_t i = 0; i < searchFolders.size(); ++i)
            {
                if (i != lastFolder && isBelow (utf8, length, searchFolders[i]))
                {
                    lastFolder = i;
                    return existsIn (utf8 + searchFolders[i].foldedPrefix.size(), searchFolders[i]);
                }
            }

            return false;
        }

        /** Compares ASCII letters without regard to case; a prefix with other characters must
            match as written (the slower checks after this one cover the rest). */
        static bool isBelow (const char* utf8, size_t length, const Folder& folder)
        {
            auto& prefix = folder.foldedPrefix;

            if (length <= prefix.size())
                return false;

            for (size_t i = 0; i < prefix.size(); ++i)
            {
                auto c = utf8[i];

                if (c >= 'a' && c <= 'z')
                    c = (char) (c - ('a' - 'A'));

                if (c != prefix[i])
                    return false;
            }

            return true;
        }

        static bool existsIn (const char* relativeUtf8, Folder& folder)
        {
            if (folder.descriptor == notOpened)
            {
                auto host = WinePaths::toHost (folder.prefix.dropLastCharacters (1));
                folder.descriptor = host == juce::File() ? unusable
                                                         : ::open (host.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }

            if (folder.descriptor < 0)
                return false;

            std::string relative (relativeUtf8);

            for (auto& c : relative)
                if (c == '\\')
                    c = '/';

            return ! relative.empty() && relative[0] != '/'
                    && ::faccessat (folder.descriptor, relative.c_str(), F_OK, AT_EACCESS) == 0;
        }

        juce::String directHostPath (const juce::String& windowsPath)
        {
            if (windowsPath.startsWithChar ('/'))
                return windowsPath;

            if (windowsPath.length() < 3 || windowsPath[1] != ':' || ! WinePaths::isSeparator (windowsPath[2]))
                return {};

            auto letter = juce::CharacterFunctions::toLowerCase (windowsPath[0]);
            auto found = drives.find (letter);

            if (found == drives.end())
            {
                auto root = WinePaths::getDriveRoot (letter);
                found = drives.emplace (letter, root == juce::File() ? juce::String() : root.getFullPathName()).first;
            }

            if (found->second.isEmpty())
                return {};

            return (found->second == "/" ? juce::String() : found->second)
                     + windowsPath.substring (2).replaceCharacter ('\\', '/');
        }

        static bool statExists (const juce::String& hostPath)
        {
            struct stat info;
            return ::stat (hostPath.toRawUTF8(), &info) == 0;
        }

        std::vector<Folder> searchFolders;
        size_t lastFolder = 0;
        std::map<juce::juce_wchar, juce::String> drives;
        std::map<juce::String, juce::String> folders;
    };

    juce::String md5Of (const juce::File& file)
    {
        return juce::MD5 (file).toHexString();
    }

    /** Standard Base64 with "=" padding, as juce::Base64 reads it; false for any other character. */
    bool decodeBase64 (const char* text, size_t size, juce::MemoryBlock& result)
    {
        result.setSize (size / 4 * 3 + 3);
        auto* out = static_cast<juce::uint8*> (result.getData());
        size_t written = 0;

        auto valueOf = [] (char c) -> int
        {
            if (c >= 'A' && c <= 'Z')   return c - 'A';
            if (c >= 'a' && c <= 'z')   return c - 'a' + 26;
            if (c >= '0' && c <= '9')   return c - '0' + 52;
            if (c == '+')               return 62;
            if (c == '/')               return 63;
            if (c == '=')               return 64;
            return -1;
        };

        for (size_t i = 0; i < size; i += 4)
        {
            int quad[4];

            for (int k = 0; k < 4; ++k)
            {
                quad[k] = i + (size_t) k < size ? valueOf (text[i + (size_t) k]) : -1;

                if (quad[k] < 0 || (quad[k] == 64 && k <= 1))
                {
                    result.reset();
                    return false;
                }
            }

            out[written++] = (juce::uint8) ((quad[0] << 2) | (quad[1] >> 4));

            if (quad[2] < 64)
            {
                out[written++] = (juce::uint8) ((quad[1] << 4) | (quad[2] >> 2));

                if (quad[3] < 64)
                    out[written++] = (juce::uint8) ((quad[2] << 6) | quad[3]);
            }
        }

        result.setSize (written);
        return true;
    }

    /** Splits UTF-8 text at line feeds; a line feed between double quotes does not split. */
    juce::StringArray splitLines (const juce::MemoryBlock& utf8)
    {
        juce::StringArray lines;
        auto* text = static_cast<const char*> (utf8.getData());
        const auto size = utf8.getSize();

        if (size == 0)
            return lines;

        size_t start = 0;
        bool quoted = false;

        for (size_t i = 0; i <= size; ++i)
        {
            if (i < size && text[i] == '"')
                quoted = ! quoted;

            if (i == size || (text[i] == '\n' && ! quoted))
            {
                lines.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                start = i + 1;
            }
        }

        return lines;
    }
}

//==============================================================================
juce::String Scanner::getCacheFile() const
{
    if (settings == nullptr)
        return {};

    if (settings->cacheFile.isNotEmpty())
        return settings->cacheFile;

    if (settings->resourcesFolder.isEmpty())
        return {};

    return normalisePath (settings->resourcesFolder) + "\\" + cacheFileName;
}

juce::String Scanner::getTemporaryCacheFile() const
{
    auto cache = getCacheFile();

    if (cache.isEmpty())
        return {};

    return parentOf (cache) + "\\" + temporaryCacheFileName;
}

void Scanner::setRandomSource (std::function<int()> source)
{
    randomSource = std::move (source);
}

int Scanner::nextRandom()
{
    if (randomSource)
        return randomSource();

    return random.nextInt (forcedScanOdds);
}

//==============================================================================
bool Scanner::loadCache()
{
    scanForced = false;
    auto cachePath = getCacheFile();
    auto cache = cachePath.isEmpty() ? juce::File() : WinePaths::toHost (cachePath);

    if (settings == nullptr || ! settings->cache || cache == juce::File() || ! cache.existsAsFile())
    {
        log ("Scanner::loadCache() - cache is disabled or can't load cache file");
        return false;
    }

    juce::MemoryBlock stored;

    // No list of installed products comes near this size; a bigger file isn't ours. An empty
    // file holds no list either.
    if (cache.getSize() > maxCacheFileBytes || ! cache.loadFileAsData (stored) || stored.isEmpty())
    {
        log ("Scanner::loadCache() - cache is disabled or can't load cache file");
        return false;
    }

    // A file changed outside the program: walk the folders again, silently.
    auto digest = juce::MD5 (stored).toHexString();

    if (! digest.equalsIgnoreCase (settings->chunkDescriptor.trim()))
        return false;

    auto first = nextRandom();
    auto second = nextRandom();

    if (first == second)
    {
        log ("Scanner::loadCache() - forcing scan");
        scanForced = true;
        return false;
    }

    log ("Scanner::loadCache() - cache file found - scanning skipped");
    productFiles.clearQuick();

    auto* storedText = static_cast<const char*> (stored.getData());
    size_t begin = 0, end = stored.getSize();

    while (begin < end && juce::CharacterFunctions::isWhitespace (storedText[begin]))
        ++begin;

    while (end > begin && juce::CharacterFunctions::isWhitespace (storedText[end - 1]))
        --end;

    juce::MemoryBlock decoded, plain;

    if (decodeBase64 (storedText + begin, end - begin, decoded))
        plain = PasswordCipher().decipher (decoded);

    // Whether the file is exactly what saveCache writes for this content: then it can be
    // written again as it is.
    const auto decodedSize = decoded.getSize();
    const bool canonical = begin == 0 && end == stored.getSize()
                            && decodedSize == (plain.getSize() / 8 + 1) * 8
                            && stored.getSize() == (decodedSize + 2) / 3 * 4;

    // Deciphered garbage must not reach the text and path layers: only UTF-8 lines of text pass.
    juce::StringArray lines;

    if (BoundedParser::isValidUtf8 (plain.getData(), plain.getSize(), true))
        lines = splitLines (plain);

    if (lines.isEmpty()
         || ! lines[0].containsIgnoreCase (cacheStartMarker)
         || ! lines[lines.size() - 1].containsIgnoreCase (cacheEndMarker))
    {
        log ("Scanner::loadCache() - ERROR - invalid cache file");
        productFiles.clear();
        log ("Scanner::loadCache() - cache is disabled or can't load cache file");
        return false;
    }

    ExistenceCheck existence (searchPaths);

    for (int i = 1; i < lines.size() - 1; ++i)
    {
        auto& line = lines.getReference (i);

        if (line.isNotEmpty() && existence.exists (line))
        {
            productFiles.add (line);
            log ("Cached file: " + line);
        }
        else
        {
            log ("Cached file does not exist anymore - ignored: " + line);
        }
    }

    loaded = {};

    if (canonical)
    {
        loaded.plain = std::move (plain);
        loaded.stored = std::move (stored);
        loaded.digest = digest;
    }

    return true;
}

void Scanner::saveCache()
{
    log ("Scanner::saveCache()");

    juce::MemoryOutputStream content;
    content << cacheStartMarker << "\n";

    for (auto& path : productFiles)
        content << path << "\n";

    content << cacheEndMarker;

    auto cachePath = getCacheFile();
    auto temporaryPath = getTemporaryCacheFile();
    auto cache = cachePath.isEmpty() ? juce::File() : WinePaths::toHost (cachePath);
    auto temporary = temporaryPath.isEmpty() ? juce::File() : WinePaths::toHost (temporaryPath);

    if (temporary == juce::File() || cache == juce::File())
    {
        log ("Scanner::saveCache() - " + cachePath);
        log ("Scanner::saveCache() - ERROR - can't create cache output stream");
        return;
    }

    // The usual case after a scan served from the cache: the same list again. Enciphering is
    // deterministic, so the stored text of the loaded file is what enciphering would give.
    const bool unchanged = loaded.plain.getSize() > 0 && content.getDataSize() == loaded.plain.getSize()
                            && std::memcmp (content.getData(), loaded.plain.getData(), loaded.plain.getSize()) == 0;
    juce::String digest, written;

    // Written beside the old cache, checked and synced, then renamed over it in one step: a
    // reader sees the old file or the new one.
    if (unchanged)
    {
        written = CheckedFile::write (cache, loaded.stored.getData(), loaded.stored.getSize(), temporary);
        digest = loaded.digest;
    }
    else
    {
        auto enciphered = PasswordCipher().encipher ({ content.getData(), content.getDataSize() });
        auto base64 = juce::Base64::toBase64 (enciphered.getData(), enciphered.getSize());
        written = CheckedFile::writeText (cache, base64, temporary);
    }

    if (written.isNotEmpty())
    {
        log ("Scanner::saveCache() - " + cachePath);
        log ("Scanner::saveCache() - ERROR - can't create cache output stream");
        log ("Scanner::saveCache() - " + written);
        return;
    }

    if (settings != nullptr)
        settings->chunkDescriptor = unchanged ? digest : md5Of (cache);

    loaded = {};

    temporary.deleteFile();
}

//==============================================================================
juce::String Scanner::toScannedForm (const juce::String& path)
{
    // Install steps may join folders with "/"; a scan writes "\". One file must be one entry.
    return normalisePath (path.replaceCharacter ('/', '\\'));
}

void Scanner::updateCache (const juce::StringArray& changes)
{
    log ("Scanner::updateCache() - cache will be updated with following files:");

    for (int i = 0; i < changes.size(); ++i)
        log (juce::String (i + 1).paddedLeft (' ', 2) + ". " + changes[i]);

    if (! loadCache())
    {
        // A sound cache refused at random still matches its digest: left as it is, the next
        // load would serve it without this job's changes. It goes, and the next scan walks the
        // folders.
        if (scanForced)
        {
            auto cachePath = getCacheFile();

            if (cachePath.isNotEmpty() && WinePaths::toHost (cachePath).deleteFile())
                log ("Scanner::updateCache() - cache removed, the next scan walks the folders");
        }

        return;
    }

    for (auto& change : changes)
    {
        if (change.startsWithChar ('+'))
        {
            auto path = toScannedForm (change.trimCharactersAtStart ("+"));

            if (isRelevantForUpdate (path))
            {
                log ("Scanner::updateCache() - product added to cache : " + path);
                productFiles.add (path);
            }
        }
        else if (change.startsWithChar ('-'))
        {
            auto path = toScannedForm (change.trimCharactersAtStart ("-"));

            for (int i = 0; i < productFiles.size(); ++i)
            {
                if (productFiles[i].equalsIgnoreCase (path))
                {
                    log ("Scanner::updateCache() - product found and removed from cache : " + path);
                    productFiles.remove (i);
                    break;
                }
            }
        }
    }

    makeUniqueAndSorted (productFiles);

    auto cachePath = getCacheFile();

    if (cachePath.isNotEmpty() && WinePaths::toHost (cachePath).existsAsFile())
        saveCache();
}

bool Scanner::isRelevantForUpdate (const juce::String& file)
{
    if (! filtersOn())
        return false;

    auto folder = normalisePath (parentOf (file));

    for (auto* entry : searchPaths)
        if (entry->active && entry->path.equalsIgnoreCase (folder))
            return isRelevantFile (*entry, file);

    return false;
}
