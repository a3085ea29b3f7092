#include "ArchiveUnpacker.h"
#include "install/PathGuard.h"
#include "platform/WinePaths.h"

#include <sys/stat.h>

ArchiveUnpacker::ArchiveUnpacker (const juce::String& archivePath)
{
    auto file = WinePaths::toHost (archivePath);

    if (file.existsAsFile())
        zip = std::make_unique<juce::ZipFile> (file);
}

juce::String ArchiveUnpacker::extract (int index, const juce::File& target)
{
    if (target == juce::File())
        return "The work folder does not exist";

    if (auto refused = checkEntry (index, target); refused.isNotEmpty())
        return refused;

    auto result = zip->uncompressEntry (index, target, juce::ZipFile::OverwriteFiles::yes,
                                        juce::ZipFile::FollowSymlinks::no);

    if (result.failed())
        return result.getErrorMessage();

    // The upper half of the attributes holds the Unix mode when the archive was made there.
    auto* entry = zip->getEntry (index);
    auto mode = entry->externalFileAttributes >> 16;

    if ((mode & 0111) != 0 && ! entry->isSymbolicLink && ! entry->filename.endsWithChar ('/'))
    {
        auto file = target.getChildFile (entry->filename.replaceCharacter ('\\', '/'));
        struct stat st {};

        if (stat (file.getFullPathName().toRawUTF8(), &st) == 0)
            chmod (file.getFullPathName().toRawUTF8(), st.st_mode | (mode & 0111));
    }

    return {};
}

juce::String ArchiveUnpacker::checkEntry (int index, const juce::File& target) const
{
    // Links are never unpacked: nothing may later be written or copied through one.
    auto* entry = zip->getEntry (index);
    auto name = entry->filename;

    if (entry->isSymbolicLink)
        return "Link entry refused: " + name;

    if (name.isEmpty())
        return {};

    if (name.containsChar (':') || WinePaths::isSeparator (name[0]))
        return "Absolute entry name refused: " + name;

    return PathGuard::checkHostBelow (target, target.getChildFile (name.replaceCharacter ('\\', '/')));
}

juce::String ArchiveUnpacker::extractEntry (const juce::String& entryName, const juce::String& workFolder)
{
    if (! isValid())
        return "The archive can't be opened";

    for (int i = 0; i < zip->getNumEntries(); ++i)
        if (zip->getEntry (i)->filename == entryName)
            return extract (i, WinePaths::toHost (workFolder));

    return "No entry " + entryName + " in the archive";
}

juce::String ArchiveUnpacker::extractPrefix (const juce::String& prefix, const juce::String& workFolder,
                                             juce::String& failedEntry)
{
    // A damaged archive reads as one without entries: that is a failure, not an empty match.
    if (! isValid())
    {
        failedEntry = prefix + "*";
        return "The archive can't be opened";
    }

    auto target = WinePaths::toHost (workFolder);

    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        auto& name = zip->getEntry (i)->filename;

        if (name.startsWithIgnoreCase (prefix))
        {
            auto error = extract (i, target);

            if (error.isNotEmpty())
            {
                failedEntry = name;
                return error;
            }
        }
    }

    return {};
}

juce::String ArchiveUnpacker::extractAll (const juce::String& workFolder)
{
    juce::String failed;
    return extractPrefix ({}, workFolder, failed);
}
