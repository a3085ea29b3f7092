#include "WinePaths.h"
#include "FolderIndex.h"

using juce::File;
using juce::String;

File WinePaths::getPrefix()
{
    auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("WINEPREFIX", {});

    if (fromEnvironment.isNotEmpty() && File::isAbsolutePath (fromEnvironment))
        return File (fromEnvironment);

    return File::getSpecialLocation (File::userHomeDirectory).getChildFile (".wine");
}

File WinePaths::getDriveC()
{
    auto driveC = getPrefix().getChildFile ("drive_c");

    if (! driveC.isDirectory())
        driveC.createDirectory();

    return driveC;
}

File WinePaths::getDriveRoot (juce::juce_wchar letter)
{
    letter = juce::CharacterFunctions::toLowerCase (letter);

    if (letter == 'c')
        return getDriveC();

    if (letter == 'z')
        return File ("/");

    if (letter < 'a' || letter > 'z')
        return {};

    auto device = getPrefix().getChildFile ("dosdevices").getChildFile (String::charToString (letter) + ":");

    if (device.isDirectory())
        return device.getLinkedTarget();

    return {};
}

bool WinePaths::driveExists (const String& windowsPath)
{
    if (windowsPath.length() < 2 || windowsPath[1] != ':')
        return false;

    return getDriveRoot (windowsPath[0]) != File();
}

String WinePaths::toHostText (const String& windowsPath)
{
    auto host = toHost (windowsPath);
    return host == File() ? windowsPath : host.getFullPathName();
}

File WinePaths::toHost (const String& windowsPath)
{
    auto path = windowsPath.trim();

    if (path.startsWithChar ('/'))
        return resolveComponents (File ("/"), path.substring (1));

    if (path.length() < 2 || path[1] != ':' || ! juce::CharacterFunctions::isLetter (path[0]))
        return {};

    auto root = getDriveRoot (path[0]);

    if (root == File())
        return {};

    return resolveComponents (root, path.substring (2));
}

File WinePaths::childOf (const File& folder, const String& relativePath)
{
    // Built by hand, component by component: the constructor's own folding of ".." can make a
    // relative path of one that climbs above "/".
    auto path = folder.getFullPathName();

    for (auto& component : juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", {}))
    {
        if (component.isEmpty() || component == ".")
            continue;

        if (component == "..")
            path = File (path).getParentDirectory().getFullPathName();
        else
            path = path.trimCharactersAtEnd ("/") + "/" + component;
    }

    return File (path);
}

File WinePaths::resolveComponents (File current, const String& rest)
{
    const auto root = current;
    auto components = juce::StringArray::fromTokens (rest.replaceCharacter ('\\', '/'), "/", {});
    components.removeEmptyStrings();
    bool stillResolving = true;

    // A path that exists spelt as it is resolves to itself component by component too: one look
    // at the disk instead of one per component. (A "." or ".." is left to the walk below, which
    // keeps ".." from climbing above the drive's root.)
    if (! components.isEmpty() && ! components.contains (".") && ! components.contains (".."))
    {
        auto exact = File (root.getFullPathName().trimCharactersAtEnd ("/") + "/" + components.joinIntoString ("/"));

        if (exact.exists())
            return exact;
    }

    for (auto& component : components)
    {
        if (component == ".")
            continue;

        if (component == "..")
        {
            // As on Windows, ".." at a drive's root stays at the root.
            if (current != root && current.isAChildOf (root))
                current = current.getParentDirectory();

            continue;
        }

        // With an index of the folders' listings, a look-up costs no call to the disk once the
        // folder is listed (see FolderIndex).
        if (auto* index = FolderIndex::current(); index != nullptr && stillResolving)
        {
            bool exists = false;
            auto found = index->find (current, component, exists);
            current = exists ? found : childOf (current, component);
            stillResolving = exists;
            continue;
        }

        auto exact = childOf (current, component);

        if (! stillResolving || exact.exists())
        {
            current = exact;
            continue;
        }

        File match;

        if (current.isDirectory())
        {
            // Pick the first match in name order so that a folder holding several spellings
            // always resolves the same way.
            juce::Array<File> candidates;

            for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*",
                                                                     File::findFilesAndDirectories | File::ignoreHiddenFiles))
                if (entry.getFile().getFileName().equalsIgnoreCase (component))
                    candidates.add (entry.getFile());

            // Hidden entries are skipped by the pattern above; look for them separately.
            if (candidates.isEmpty() && component.startsWithChar ('.'))
                for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*", File::findFilesAndDirectories))
                    if (entry.getFile().getFileName().equalsIgnoreCase (component))
                        candidates.add (entry.getFile());

            if (! candidates.isEmpty())
            {
                std::sort (candidates.begin(), candidates.end(),
                           [] (const File& a, const File& b) { return a.getFileName() < b.getFileName(); });
                match = candidates.getFirst();
            }
        }

        if (match != File())
        {
            current = match;
        }
        else
        {
            current = exact;
            stillResolving = false;    // nothing below a missing component can exist
        }
    }

    return current;
}

String WinePaths::toWindows (const File& hostFile)
{
    auto driveC = getDriveC();

    auto relativeTo = [&hostFile] (const File& root) -> String
    {
        if (hostFile == root)
            return "\\";

        if (hostFile.isAChildOf (root))
            return "\\" + hostFile.getRelativePathFrom (root).replaceCharacter ('/', '\\');

        return {};
    };

    auto underC = relativeTo (driveC);

    if (underC.isEmpty())
    {
        auto realC = driveC.getLinkedTarget();

        if (realC != driveC)
            underC = relativeTo (realC);
    }

    if (underC.isNotEmpty())
        return "c:" + underC;

    return "z:" + hostFile.getFullPathName().replaceCharacter ('/', '\\');
}
