#include "Scanner.h"

#include "platform/WinePaths.h"
#include "settings/PasswordCipher.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <cstdio>
#include <map>

namespace
{
    /**
        Answers "does this Windows path exist" for many paths in a row. Each drive is mapped to
        its host folder once and the rest of the path is tried as written; only a path that is not
        found that way goes through the path layer, which also matches other letter cases.
    */
    class ExistenceCheck
    {
    public:
        bool exists (const juce::String& windowsPath)
        {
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

        std::map<juce::juce_wchar, juce::String> drives;
        std::map<juce::String, juce::String> folders;
    };

    juce::String md5Of (const juce::File& file)
    {
        return juce::MD5 (file).toHexString();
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
    auto cachePath = getCacheFile();
    auto cache = cachePath.isEmpty() ? juce::File() : WinePaths::toHost (cachePath);

    if (settings == nullptr || ! settings->cache || cache == juce::File() || ! cache.existsAsFile())
    {
        log ("Scanner::loadCache() - cache is disabled or can't load cache file");
        return false;
    }

    // A file changed outside the program: walk the folders again, silently.
    if (! md5Of (cache).equalsIgnoreCase (settings->chunkDescriptor.trim()))
        return false;

    auto first = nextRandom();
    auto second = nextRandom();

    if (first == second)
    {
        log ("Scanner::loadCache() - forcing scan");
        return false;
    }

    log ("Scanner::loadCache() - cache file found - scanning skipped");
    productFiles.clearQuick();

    juce::MemoryOutputStream decoded;
    juce::String text;

    if (juce::Base64::convertFromBase64 (decoded, cache.loadFileAsString().trim()))
    {
        auto plain = PasswordCipher().decipher (decoded.getMemoryBlock());
        text = juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) plain.getSize());
    }

    juce::StringArray lines;
    lines.addTokens (text, "\n", "\"");

    if (lines.isEmpty()
         || ! lines[0].containsIgnoreCase (cacheStartMarker)
         || ! lines[lines.size() - 1].containsIgnoreCase (cacheEndMarker))
    {
        log ("Scanner::loadCache() - ERROR - invalid cache file");
        productFiles.clear();
        log ("Scanner::loadCache() - cache is disabled or can't load cache file");
        return false;
    }

    ExistenceCheck existence;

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

    auto fail = [&] (const juce::String& message)
    {
        log (message);

        if (temporary != juce::File())
            temporary.deleteFile();
    };

    std::unique_ptr<juce::FileOutputStream> stream;

    if (temporary != juce::File() && cache != juce::File())
    {
        temporary.deleteFile();
        stream = std::make_unique<juce::FileOutputStream> (temporary, 16384);
    }

    if (stream == nullptr || stream->failedToOpen())
    {
        log ("Scanner::saveCache() - " + cachePath);
        fail ("Scanner::saveCache() - ERROR - can't create cache output stream");
        return;
    }

    auto enciphered = PasswordCipher().encipher (content.getMemoryBlock());
    auto base64 = juce::Base64::toBase64 (enciphered.getData(), enciphered.getSize());

    stream->write (base64.toRawUTF8(), base64.getNumBytesAsUTF8());
    stream->flush();

    if (stream->getStatus().failed())
    {
        stream.reset();
        fail ("Scanner::saveCache() - ERROR - cache output stream error");
        return;
    }

    stream.reset();

    // rename() replaces the old cache in one step: a reader sees the old file or the new one.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()) != 0)
    {
        fail ("Scanner::saveCache() - ERROR - can't create cache file");
        return;
    }

    if (settings != nullptr)
        settings->chunkDescriptor = md5Of (cache);

    temporary.deleteFile();
}

//==============================================================================
void Scanner::updateCache (const juce::StringArray& changes)
{
    log ("Scanner::updateCache() - cache will be updated with following files:");

    for (int i = 0; i < changes.size(); ++i)
        log (juce::String (i + 1).paddedLeft (' ', 2) + ". " + changes[i]);

    if (! loadCache())
        return;

    for (auto& change : changes)
    {
        if (change.startsWithChar ('+'))
        {
            auto path = change.trimCharactersAtStart ("+");

            if (isRelevantForUpdate (path))
            {
                log ("Scanner::updateCache() - product added to cache : " + path);
                productFiles.add (path);
            }
        }
        else if (change.startsWithChar ('-'))
        {
            auto path = change.trimCharactersAtStart ("-");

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
