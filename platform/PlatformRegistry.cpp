/*
 * Looks up and changes string values in an XML file of the prefix, and falls back to the text of
 * Wine's system registry when getValue finds nothing there. Look-ups and changes of our own values
 * go through openValue, which splits the path, loads the file afresh and finds the element; a
 * change then writes the whole document back. Wine's registry is instead kept in memory with an
 * index of its sections, and is loaded again when the file differs from what was read. Each of the
 * two sources has its own lock, and getValue lets go of the first before it takes the second.
 */
#include "PlatformRegistry.h"
#include "settings/BoundedParser.h"
#include "WinePaths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <strings.h>

using juce::String;

namespace
{
    // registryLock spans load, change and write in setValue and deleteValue; without it two
    // threads could load the same document and the later write would drop the other's value.
    juce::CriticalSection registryLock, wineLock;

    /** Wine's system registry as it is on disk, read once and again only when the file
        changes (an installer under Wine writes it): megabytes of text, looked up several times
        at each start. Each section's place is indexed by its name in lower case, so that a
        look-up reads the lines of its own section only. */
    struct WineRegistry
    {
        std::string text;

        /** "[key]" in lower case (the key as the file writes it, backslashes doubled) -> where
            the lines after each section line of that name start. */
        std::unordered_map<std::string, std::vector<size_t>> sections;
    };

    // Changes only the bytes A to Z, so the bytes of UTF-8 letters stay as they are. The index and
    // the look-up must both use it, or their section names would no longer match.
    std::string lowerAscii (const char* text, size_t length)
    {
        std::string lower (text, length);

        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

        return lower;
    }

    // Stores offsets into the text, not pointers. They hold only for the text they were made from,
    // so this must run after each change of it.
    void indexSections (WineRegistry& registry)
    {
        registry.sections.clear();
        const char* const begin = registry.text.data();
        const char* const end = begin + registry.text.size();

        for (const char* line = begin; line < end;)
        {
            auto* lineEnd = static_cast<const char*> (std::memchr (line, '\n', (size_t) (end - line)));

            if (lineEnd == nullptr)
                lineEnd = end;

            // A section line: "[name]", then a time stamp after the last closing bracket.
            if (*line == '[')
            {
                // The last bracket counts because a key name may hold one itself: "[a]b] 12" gives
                // the name "[a]b]", where the first bracket would cut it to "[a]".
                const char* close = nullptr;

                for (auto* c = line; c < lineEnd; ++c)
                    if (*c == ']')
                        close = c;

                if (close != nullptr)
                    registry.sections[lowerAscii (line, (size_t) (close + 1 - line))]
                        .push_back ((size_t) (std::min (lineEnd + 1, end) - begin));
            }

            line = lineEnd + 1;
        }
    }

    /** The caller holds wineLock. */
    const WineRegistry& wineRegistry()
    {
        // These describe the file the text came from. The returned reference leads to the shared
        // registry, which a later call may refill, so it may be used only while wineLock is held.
        static juce::File loadedFile;
        static juce::int64 loadedSize = -1;
        static juce::Time loadedTime;
        static WineRegistry registry;

        constexpr juce::int64 largestRegistry = 256 * 1024 * 1024;
        auto file = WinePaths::getPrefix().getChildFile ("system.reg");
        const auto size = file.existsAsFile() ? file.getSize() : -1;
        const auto modified = file.getLastModificationTime();

        if (file != loadedFile || size != loadedSize || modified != loadedTime)
        {
            // Emptied first, so that a missing, empty, oversized or unreadable file leaves no old
            // values behind. The file's marks are stored even then, so a failed load isn't
            // repeated until one of them changes.
            registry.text.clear();
            juce::MemoryBlock data;

            if (size > 0 && size <= largestRegistry && file.loadFileAsData (data))
                registry.text.assign (static_cast<const char*> (data.getData()), data.getSize());

            indexSections (registry);
            loadedFile = file;
            loadedSize = size;
            loadedTime = modified;
        }

        return registry;
    }

    std::unique_ptr<juce::XmlElement> loadRegistryXml (const juce::File& file)
    {
        juce::String error;

        if (auto xml = BoundedParser::parseXml (file, error))
            if (xml->hasTagName ("REGISTRY"))
                return xml;

        // Callers get a usable root even when the file is missing or can't be parsed, so they
        // needn't check for null.
        return std::make_unique<juce::XmlElement> ("REGISTRY");
    }

    // The element found still belongs to root and is valid only as long as root is.
    juce::XmlElement* findValue (juce::XmlElement& root, const String& key, const String& name)
    {
        for (auto* value : root.getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("key").equalsIgnoreCase (key)
                 && value->getStringAttribute ("name").equalsIgnoreCase (name))
                return value;

        return nullptr;
    }

    /** Undoes the escapes of a quoted string in Wine's registry files. */
    String unescapeWineString (juce::String::CharPointerType p, bool& ok)
    {
        juce::MemoryOutputStream out;
        // The text starts just after the opening quote; ok turns true only at the closing quote,
        // so a string that is cut off can be told from a complete one.
        ok = false;

        while (! p.isEmpty())
        {
            auto c = p.getAndAdvance();

            if (c == '"') { ok = true; break; }

            if (c == '\\' && ! p.isEmpty())
            {
                auto e = p.getAndAdvance();

                switch (e)
                {
                    case 'n':  c = '\n'; break;
                    case 'r':  c = '\r'; break;
                    case 't':  c = '\t'; break;
                    case '0':  c = 0; break;
                    case 'x':
                    {
                        // Takes at most four hex digits and stops early at any other character:
                        // "\x41g" gives 4 * 16 + 1 = 65, the letter A, and leaves the g to be read
                        // next.
                        int v = 0;
                        for (int i = 0; i < 4 && juce::CharacterFunctions::getHexDigitValue (*p) >= 0; ++i)
                            v = v * 16 + juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
                        c = (juce::juce_wchar) v;
                        break;
                    }
                    // Covers the escaped quote and the escaped backslash, which stand for
                    // themselves. An escaped quote therefore doesn't end the string.
                    default:   c = e; break;
                }
            }

            if (c == 0)
                break;

            out << String::charToString (c);
        }

        return out.toString();
    }
}

juce::File PlatformRegistry::getRegistryFile()
{
    return WinePaths::getPrefix().getChildFile ("orvelant.registry");
}

PlatformRegistry::ValuePath PlatformRegistry::splitPath (const String& path)
{
    ValuePath result;
    auto p = path.trim().replaceCharacter ('/', '\\');

    for (auto prefix : { "HKEY_LOCAL_MACHINE\\", "HKLM\\" })
    {
        if (p.startsWithIgnoreCase (prefix))
        {
            p = p.substring ((int) strlen (prefix));
            auto split = p.lastIndexOfChar ('\\');

            // Needs a key before the name: "HKLM\SOFTWARE\X\Path" gives the key "SOFTWARE\X" and
            // the name "Path", while "HKLM\Path" has no further backslash (-1) and stays invalid.
            if (split > 0)
            {
                result.key = p.substring (0, split);
                result.name = p.substring (split + 1);
                result.valid = true;
            }
            break;
        }
    }

    return result;
}

// The prefix lets both views share one file. programDefault and view32 give the same key, such as
// "32:SOFTWARE\X".
String PlatformRegistry::viewKey (const ValuePath& path, View view)
{
    return (view == View::view64 ? "64:" : "32:") + path.key;
}

String PlatformRegistry::readWineValue (const ValuePath& path, View view)
{
    // The 32-bit view of SOFTWARE\X lives under SOFTWARE\Wow6432Node\X.
    auto key = path.key;

    // The 9 is the length of "SOFTWARE\". A key already below Wow6432Node is left alone, as it
    // would otherwise get that part twice.
    if (view != View::view64 && key.startsWithIgnoreCase ("SOFTWARE\\")
         && ! key.startsWithIgnoreCase ("SOFTWARE\\Wow6432Node"))
        key = "SOFTWARE\\Wow6432Node\\" + key.substring (9);

    const auto wantedSection = ("[" + key.replace ("\\", "\\\\") + "]").toStdString();
    // The quotes and equals sign are part of the match, so "Path" doesn't find "PathX", and a
    // value whose data doesn't begin with a quote, such as a number, is passed over.
    const auto wantedName = ("\"" + path.name + "\"=\"").toStdString();

    const juce::ScopedLock sl (wineLock);
    auto& registry = wineRegistry();
    auto found = registry.sections.find (lowerAscii (wantedSection.data(), wantedSection.size()));

    if (found == registry.sections.end())
        return {};

    const char* const end = registry.text.data() + registry.text.size();

    // The same section name may occur more than once; the next place is tried only when the one
    // before lacks the value.
    for (auto start : found->second)
    {
        // The section's own lines, up to the next section line.
        for (const char* line = registry.text.data() + start; line < end && *line != '[';)
        {
            auto* lineEnd = static_cast<const char*> (std::memchr (line, '\n', (size_t) (end - line)));

            if (lineEnd == nullptr)
                lineEnd = end;

            const auto length = (size_t) (lineEnd - line);

            // The text isn't split into strings, so the length check keeps the comparison from
            // running on into the next line.
            if (length >= wantedName.size() && strncasecmp (line, wantedName.data(), wantedName.size()) == 0)
            {
                auto rest = String::fromUTF8 (line + wantedName.size(), (int) (length - wantedName.size()));
                bool ok = false;
                auto value = unescapeWineString (rest.getCharPointer(), ok);
                return ok ? value : String();
            }

            line = lineEnd + 1;
        }
    }

    return {};
}

void PlatformRegistry::preloadWineRegistry()
{
    // Held during the whole load, so a look-up that comes meanwhile waits and then finds the text
    // ready.
    const juce::ScopedLock sl (wineLock);
    wineRegistry();
}

bool PlatformRegistry::openValue (const String& path, View view, OpenValue& opened)
{
    auto valuePath = splitPath (path);

    if (! valuePath.valid)
        return false;

    opened.file = getRegistryFile();
    opened.xml = loadRegistryXml (opened.file);
    opened.key = viewKey (valuePath, view);
    opened.name = valuePath.name;
    // Points into opened.xml and must not be used after that is gone. The path without the view
    // prefix is kept in opened.wine, because Wine's sections don't know our prefix.
    opened.value = findValue (*opened.xml, opened.key, opened.name);
    opened.wine = valuePath;
    return true;
}

bool PlatformRegistry::OpenValue::write()
{
    // The folder may not exist before the first value is written.
    file.getParentDirectory().createDirectory();
    return xml->writeTo (file);
}

String PlatformRegistry::getValue (const String& path, View view)
{
    ValuePath wineValue;
    {
        // The inner block ends this lock before readWineValue runs, so loading Wine's large file
        // doesn't hold up other threads that use our own.
        const juce::ScopedLock sl (registryLock);
        OpenValue opened;

        if (! openValue (path, view, opened))
            return {};

        // A value of ours wins even when its text is empty; only a missing element leads on to
        // Wine's.
        if (opened.value != nullptr)
            return opened.value->getStringAttribute ("data");

        wineValue = opened.wine;
    }

    return readWineValue (wineValue, view);
}

bool PlatformRegistry::valueExists (const String& path, View view)
{
    const juce::ScopedLock sl (registryLock);
    OpenValue opened;
    return openValue (path, view, opened) && opened.value != nullptr;
}

bool PlatformRegistry::setValue (const String& path, const String& data, View view)
{
    const juce::ScopedLock sl (registryLock);
    OpenValue opened;

    if (! openValue (path, view, opened))
        return false;

    // An existing element is changed in place, so a name that differs only in letter case adds no
    // second entry and keeps its first spelling.
    if (opened.value == nullptr)
    {
        opened.value = opened.xml->createNewChildElement ("VALUE");
        opened.value->setAttribute ("key", opened.key);
        opened.value->setAttribute ("name", opened.name);
    }

    opened.value->setAttribute ("data", data);
    return opened.write();
}

bool PlatformRegistry::deleteValue (const String& path, View view)
{
    const juce::ScopedLock sl (registryLock);
    OpenValue opened;

    if (! openValue (path, view, opened))
        return false;

    // Nothing to remove counts as success, and the file isn't written.
    if (opened.value == nullptr)
        return true;

    // This also deletes the element, so opened.value must not be used afterwards. If Wine's
    // registry holds the same value, getValue returns that one from now on.
    opened.xml->removeChildElement (opened.value, true);
    return opened.write();
}
