/*
 * Decides whether a path stays inside its folder, and deletes or lists trees without following the
 * links in them. The checks work on the text first and then on the disk: checkInside reduces a
 * full path to a relative one for checkBelow, which converts it to a host path for checkHostBelow,
 * where passesThroughLink looks at each component. Empty text means accepted; other text is the
 * reason for refusal. deleteTree and listTree stand apart from those checks and do not call them,
 * so a caller has to check the path first.
 */
#include "PathGuard.h"
#include "platform/WinePaths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    enum class EntryKind { missing, link, folder, other };

    // lstat describes a link itself, not its target, which is what lets links be told from
    // folders. Any failure of the call counts as missing.
    EntryKind kindOf (const juce::File& file)
    {
        struct stat st {};

        if (lstat (file.getFullPathName().toRawUTF8(), &st) != 0)
            return EntryKind::missing;

        if (S_ISLNK (st.st_mode))
            return EntryKind::link;

        return S_ISDIR (st.st_mode) ? EntryKind::folder : EntryKind::other;
    }

    juce::StringArray componentsOf (const juce::String& path)
    {
        // Both separators split, and doubled ones leave no empty component: "a//b\c" gives a, b,
        // c. Quotes are ordinary characters here.
        auto components = juce::StringArray::fromTokens (path.replaceCharacter ('\\', '/'), "/", {});
        components.removeEmptyStrings (false);
        return components;
    }

    bool hasDrive (const juce::String& path)
    {
        return path.length() >= 2 && path[1] == ':' && juce::CharacterFunctions::isLetter (path[0]);
    }

    /** Removes an entry of an open folder and, for a folder, everything below it, with one call
        per file: a link or a file is unlinked (a link's target is never touched), a folder is
        opened without following a link and emptied first. */
    void removeAt (int folderFd, const char* name)
    {
        // With flags 0 this removes files and links but not folders. An entry that is already gone
        // counts as done.
        if (::unlinkat (folderFd, name, 0) == 0 || errno == ENOENT)
            return;

        // These two codes are how unlinkat reports a folder. Any other error leaves the entry in
        // place, and deleteTree notices that when it looks again.
        if (errno != EISDIR && errno != EPERM)
            return;

        // If the name is a link by now, O_NOFOLLOW makes the open fail, so nothing behind the link
        // is entered.
        int fd = ::openat (folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return;

        if (auto* dir = ::fdopendir (fd))
        {
            // The names are gathered first, so that deleting does not change a listing that is
            // still being read.
            std::vector<std::string> names;

            while (auto* entry = ::readdir (dir))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.push_back (entry->d_name);

            // Children are addressed relative to the open folder, not by a full path. One
            // descriptor stays open for each level of nesting.
            for (auto& child : names)
                removeAt (::dirfd (dir), child.c_str());

            ::closedir (dir);   // closes fd
        }
        else
        {
            ::close (fd);
        }

        ::unlinkat (folderFd, name, AT_REMOVEDIR);
    }

    void collect (const juce::File& folder, bool withFolders, juce::Array<juce::File>& found,
                  const std::function<bool (const juce::File&)>& enter)
    {
        auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                               juce::File::FollowSymlinks::no);
        // Sorting makes the result independent of the order in which the file system returns
        // entries.
        children.sort();

        for (auto& child : children)
        {
            switch (kindOf (child))
            {
                case EntryKind::folder:
                    if (withFolders)
                        found.add (child);

                    // The folder has already been added when enter is asked, so a refusal only
                    // keeps its contents out. Without a callback every folder is walked.
                    if (enter == nullptr || enter (child))
                        collect (child, withFolders, found, enter);

                    break;

                case EntryKind::other:
                    found.add (child);
                    break;

                case EntryKind::link:
                case EntryKind::missing:
                    break;
            }
        }
    }
}

//==============================================================================
juce::String PathGuard::checkBelow (const juce::String& folder, const juce::String& relative)
{
    if (folder.trim().isEmpty())
        return "The folder of " + relative + " resolves to nothing";

    // A colon is refused anywhere, not just after a drive letter.
    if (relative.containsChar (':') || WinePaths::isSeparator (relative[0]))
        return "Absolute path refused: " + relative;

    // Depth must not drop below zero at any point: "a/../b" runs 1, 0, 1 and passes, while
    // "a/../../b" reaches -1 and is refused even if later components would lead back in.
    int depth = 0;

    for (auto& component : componentsOf (relative))
    {
        if (component == ".")
            continue;

        if (component == "..")
        {
            if (--depth < 0)
                return "Path leaves its folder: " + relative;
        }
        else
        {
            ++depth;
        }
    }

    // Text such as "." or "a/.." names the folder itself, which is not strictly inside it.
    if (depth == 0)
        return "Path names no entry below " + folder + ": " + relative;

    auto hostFolder = WinePaths::toHost (folder);

    if (hostFolder == juce::File())
        return "The folder " + folder + " names no drive";

    // Without the separator, "C:\data" and "x" would join to "C:\datax", a sibling of the folder.
    auto joined = folder;

    if (! WinePaths::isSeparator (joined.getLastCharacter()))
        joined << "\\";

    return checkHostBelow (hostFolder, WinePaths::toHost (joined + relative));
}

juce::String PathGuard::checkInside (const juce::String& path, const juce::StringArray& folders)
{
    auto normalPath = normalise (path);

    if (normalPath.isNotEmpty())
    {
        for (auto& folder : folders)
        {
            auto normalFolder = normalise (folder);

            if (folder.trim().isEmpty() || normalFolder.isEmpty())
                continue;

            // The closing separator keeps "c:\data2" from matching the folder "c:\data".
            if (! normalFolder.endsWithChar ('\\'))
                normalFolder << "\\";

            // The first folder that matches decides, even when a later one would match too. With
            // folder "C:/Data" and path "c:\data\x\..\y.dll", the prefix "C:\Data\" is 8
            // characters long and "y.dll" goes to checkBelow.
            if (normalPath.startsWithIgnoreCase (normalFolder) && normalPath.length() > normalFolder.length())
                return checkBelow (folder, normalPath.substring (normalFolder.length()));
        }
    }

    return "Path outside the allowed folders refused: " + path;
}

juce::String PathGuard::checkHostBelow (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File() || ! file.isAChildOf (folder))
        return "Path leaves its folder: " + file.getFullPathName();

    if (passesThroughLink (folder, file))
        return "Path passes through a link: " + file.getFullPathName();

    return {};
}

juce::String PathGuard::checkHostBelow (const juce::File& folder, const juce::File& file, std::unordered_set<std::string>& linkFree)
{
    if (folder == juce::File() || file == juce::File() || ! file.isAChildOf (folder))
        return "Path leaves its folder: " + file.getFullPathName();

    if (passesThroughLink (folder, file, &linkFree))
        return "Path passes through a link: " + file.getFullPathName();

    return {};
}

bool PathGuard::passesThroughLink (const juce::File& folder, const juce::File& file, std::unordered_set<std::string>* linkFree)
{
    // Walks upwards from the file and stops before the folder, which may itself be a link.
    // Components that do not exist yet are not links, so a file can be checked before it is
    // created.
    for (auto f = file; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
    {
        // Above the file itself, a folder already found free of links ends the walk.
        const bool parent = f != file;

        if (parent && linkFree != nullptr && linkFree->count (f.getFullPathName().toStdString()) != 0)
            return false;

        if (kindOf (f) == EntryKind::link)
            return true;

        if (parent && linkFree != nullptr)
            linkFree->insert (f.getFullPathName().toStdString());
    }

    return false;
}

//==============================================================================
bool PathGuard::deleteTree (const juce::File& target)
{
    if (target == juce::File())
        return false;

    auto path = target.getFullPathName();
    auto parent = target.getParentDirectory().getFullPathName();
    int parentFd = ::open (parent.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // With no parent to open, nothing can be deleted; the call succeeds only if the target is not
    // there anyway.
    if (parentFd < 0)
        return kindOf (target) == EntryKind::missing;

    removeAt (parentFd, target.getFileName().toRawUTF8());
    ::close (parentFd);
    // removeAt reports nothing, so success is judged by looking at the disk again.
    return kindOf (target) == EntryKind::missing;
}

juce::Array<juce::File> PathGuard::listTree (const juce::File& folder, bool withFolders,
                                             const std::function<bool (const juce::File&)>& enter)
{
    juce::Array<juce::File> found;

    // A link is followed only when it is the starting folder itself. A missing path or a plain
    // file gives an empty list.
    if (kindOf (folder) == EntryKind::folder || (folder.isDirectory() && kindOf (folder) == EntryKind::link))
        collect (folder, withFolders, found, enter);

    return found;
}

juce::String PathGuard::normalise (const juce::String& path)
{
    auto text = path.trim();
    juce::String start;

    if (hasDrive (text))
    {
        // The separator is added even when the text had none, so "c:x" becomes "c:\x".
        start = text.substring (0, 2) + "\\";
        text = text.substring (2);
    }
    else if (WinePaths::isSeparator (text[0]))
    {
        start = "\\";
    }

    juce::StringArray kept;

    for (auto& component : componentsOf (text))
    {
        if (component == ".")
            continue;

        if (component == "..")
        {
            // Above a root there is nothing: ".." stays there, as Windows has it.
            if (! kept.isEmpty())
                kept.remove (kept.size() - 1);
            else if (start.isEmpty())
                return {};

            continue;
        }

        kept.add (component);
    }

    // For example, "C:/a/./b/../c" gives "C:\a\c", while the relative "a/../.." gives empty text,
    // which checkInside refuses.
    return start + kept.joinIntoString ("\\");
}
