/*
 * Reads a folder tree with readdir and hands each folder that holds mask matches to a visitor.
 * walk() checks the root and resets the state, then walkFolder() recurses, reporting a folder
 * before its subfolders. One Listing is reused for the whole walk, so what the visitor receives is
 * valid only until it returns. contains() builds its lower-case name set on the first question
 * about a folder, so folders nobody asks about skip that work.
 */
#include "FolderWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>

namespace
{
    // Must give the same bytes as the toLowerCase() call in contains(), or look-ups miss. For
    // ASCII names the byte loop does so without building a juce::String.
    std::string toLowerName (const std::string& name)
    {
        bool ascii = true;

        for (auto c : name)
            ascii = ascii && (unsigned char) c < 0x80;

        if (! ascii)
            return juce::String::fromUTF8 (name.data(), (int) name.size()).toLowerCase().toStdString();

        std::string lower (name);

        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c + ('a' - 'A'));

        return lower;
    }
}

bool FolderWalker::Listing::contains (const juce::String& name) const
{
    if (! lowerNamesBuilt)
    {
        lowerNames.clear();

        for (auto& entry : names)
            lowerNames.insert (toLowerName (entry));

        lowerNamesBuilt = true;
    }

    return lowerNames.count (name.toLowerCase().toStdString()) > 0;
}

//==============================================================================
FolderWalker::FolderWalker (const ScanMask& m, bool r, const std::atomic<bool>* a)
    : mask (m), recursive (r), abortFlag (a)
{
}

int FolderWalker::walk (const juce::File& hostFolder, const Visitor& visitor)
{
    found = 0;
    linkedFolders.clear();

    if (hostFolder == juce::File() || mask.isEmpty())
        return 0;

    struct stat info;
    auto root = hostFolder.getFullPathName().toStdString();

    if (::stat (root.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return 0;

    // Recording the root first keeps a link back to it from being followed, which would report the
    // root's matches twice.
    linkedFolders.insert ({ (unsigned long) info.st_dev, (unsigned long) info.st_ino });
    walkFolder (root, {}, visitor);
    return found;
}

void FolderWalker::walkFolder (const std::string& hostPath, const std::string& relativePath, const Visitor& visitor)
{
    if (abortFlag != nullptr && abortFlag->load())
        return;

    auto* dir = ::opendir (hostPath.c_str());

    if (dir == nullptr)
        return;

    listing.relativePath = relativePath;
    listing.names.clear();
    listing.matches.clear();
    listing.lowerNamesBuilt = false;

    std::vector<std::string> subfolders;
    const auto folderDescriptor = ::dirfd (dir);

    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;

        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;

        const auto length = std::strlen (name);
        bool isFolder = entry->d_type == DT_DIR;

        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            // Follow links like the file layer does; a broken link counts as a file.
            struct stat info;

            // Flag 0 makes fstatat resolve a link to its target; DT_UNKNOWN comes from file
            // systems that do not report entry types.
            if (::fstatat (folderDescriptor, name, &info, 0) == 0 && S_ISDIR (info.st_mode))
            {
                isFolder = true;

                if (entry->d_type == DT_LNK
                     && ! linkedFolders.insert ({ (unsigned long) info.st_dev, (unsigned long) info.st_ino }).second)
                {
                    // The name stays visible to contains(), but the folder is neither entered
                    // again nor matched as a file.
                    listing.names.emplace_back (name, length);
                    continue;
                }
            }
        }

        listing.names.emplace_back (name, length);

        if (isFolder)
        {
            if (recursive)
                subfolders.emplace_back (name, length);
        }
        else if (mask.matches (name, length))
        {
            listing.matches.emplace_back (name, length);
        }
    }

    ::closedir (dir);

    // Must run before the recursion, which overwrites listing. As the directory is already closed,
    // a deep tree does not pile up open descriptors.
    if (! listing.matches.empty())
    {
        found += (int) listing.matches.size();
        visitor (listing);
    }

    for (auto& subfolder : subfolders)
        walkFolder (hostPath + "/" + subfolder,
                    relativePath.empty() ? subfolder : relativePath + "/" + subfolder,
                    visitor);
}
