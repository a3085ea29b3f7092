#include "ArchiveUnpacker.h"
#include "ZipEntryWriter.h"
#include "install/PathGuard.h"
#include "platform/WinePaths.h"

#include <sys/stat.h>

ArchiveUnpacker::ArchiveUnpacker (const juce::String& archivePath)
{
    archiveFile = WinePaths::toHost (archivePath);

    if (archiveFile.existsAsFile())
        zip = std::make_unique<juce::ZipFile> (archiveFile);
}

ArchiveUnpacker::~ArchiveUnpacker() = default;

namespace
{
    const char* const createFolderFailure = "Failed to create target folder: ";
    const char* const noWorkFolder = "The work folder does not exist";

    bool leadsThroughLink (const juce::File& root, const juce::File& folder)
    {
        for (auto f = folder; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }
}

juce::String ArchiveUnpacker::writeEntry (int index, const juce::File& target)
{
    // checkEntry has refused link entries, absolute names and names that leave the folder.
    auto* entry = zip->getEntry (index);
    jassert (! entry->isSymbolicLink);

    auto entryPath = entry->filename.replaceCharacter ('\\', '/');

    if (entryPath.isEmpty())
        return {};

    auto targetFile = WinePaths::childOf (target, entryPath);

    if (! targetFile.isAChildOf (target))
        return "Entry " + entryPath + " is outside the target directory";

    if (entryPath.endsWithChar ('/'))
    {
        auto result = targetFile.createDirectory();
        return result.failed() ? result.getErrorMessage() : juce::String();
    }

    if (leadsThroughLink (target, targetFile.getParentDirectory()))
        return "Parent directory leads through symlink for target file: " + targetFile.getFullPathName();

    if (! targetFile.getParentDirectory().createDirectory())
        return createFolderFailure + targetFile.getParentDirectory().getFullPathName();

    if (checked == nullptr)
        checked = std::make_unique<ZipEntryWriter> (archiveFile);

    // Both read the same directory in the same order; anything else means it can't be trusted.
    if (checked->getName (index) != entry->filename)
        return "The archive's directory can't be read";

    auto error = checked->write (index, targetFile);

    if (error.isEmpty())
        targetFile.setLastModificationTime (entry->fileTime);

    return error;
}

juce::String ArchiveUnpacker::extract (int index, const juce::File& target)
{
    if (target == juce::File())
        return noWorkFolder;

    if (auto refused = checkEntry (index, target); refused.isNotEmpty())
        return refused;

    auto error = writeEntry (index, target);

    if (error.isNotEmpty())
        return error;

    // The upper half of the attributes holds the Unix mode when the archive was made there.
    auto* entry = zip->getEntry (index);
    auto mode = entry->externalFileAttributes >> 16;

    if ((mode & 0111) != 0 && ! entry->isSymbolicLink && ! entry->filename.endsWithChar ('/'))
    {
        auto file = WinePaths::childOf (target, entry->filename);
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

    return PathGuard::checkHostBelow (target, WinePaths::childOf (target, name));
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

bool ArchiveUnpacker::isWriteFailure (const juce::String& error)
{
    return error.startsWith (ZipEntryWriter::writeFailurePrefix)
        || error.startsWith (createFolderFailure)
        || error == noWorkFolder;
}

juce::String ArchiveUnpacker::extractAll (const juce::String& workFolder)
{
    juce::String failed;
    return extractPrefix ({}, workFolder, failed);
}
