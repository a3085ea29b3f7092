/*
 * Keeps an undo log on disk: noteChanges copies the old files aside and appends a line for each
 * path, and only when it returns an empty text may the caller change those files. The log opens by
 * itself at the first change noted, and that is when the product's name is written, so setProduct
 * has to be called before. finish throws the log and its backups away after a job, while rollBack
 * reads a log left behind and undoes its entries from the last to the first. The descriptor, the
 * backup counter and the set of noted paths belong together and start afresh with each opening.
 */
#include "JobJournal.h"
#include "PathGuard.h"
#include "platform/CheckedFile.h"
#include "platform/SyncGroup.h"
#include "platform/SystemInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr const char* backupPrefix = "backup-";

    juce::String lineOf (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The var takes a counted reference to the object, so nothing deletes it here. The text is
        // written on a single line because rollBack parses the journal line by line.
        auto* object = new juce::DynamicObject();

        for (auto& m : members)
            object->setProperty (m.first, m.second);

        return juce::JSON::toString (juce::var (object), true) + "\n";
    }
}

JobJournal::JobJournal (const juce::File& f) : folder (f) {}

JobJournal::~JobJournal()
{
    if (fd >= 0)
        ::close (fd);
}

// Spellings of the same path have to give the same folder, so case, slashes and trailing
// backslashes are evened out before hashing: "C:/Stage/" and "c:\stage" both hash as "c:\stage".
juce::File JobJournal::folderFor (const juce::File& applicationData, const juce::String& stageAreaPath)
{
    // One journal per stage area: two programs with different stage areas may both run a job.
    auto key = juce::String::toHexString ((juce::int64) stageAreaPath.toLowerCase().replaceCharacter ('/', '\\')
                                                                        .trimCharactersAtEnd ("\\").hashCode64());
    return applicationData.getChildFile ("Journal").getChildFile (key);
}

void JobJournal::setProduct (const juce::String& name)
{
    productName = name;
}

juce::String JobJournal::open()
{
    if (fd >= 0)
        return {};

    if (auto created = folder.createDirectory(); created.failed())
        return created.getErrorMessage();

    auto file = folder.getChildFile (journalFileName);
    // O_TRUNC wipes a journal still lying there, so rollBack has to run before a new job notes its
    // first change. O_NOFOLLOW makes the open fail when the name is a symbolic link, and O_CLOEXEC
    // keeps the descriptor out of programs the job starts.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return SystemInfo::getErrorText (errno);

    noted.clear();
    backupCount = 0;

    auto result = appendLines (lineOf ({ { "product", productName } }).toStdString());

    // Syncing the file's data does not cover its name in the folder, which needs a sync of its
    // own.
    if (result.isEmpty())
        CheckedFile::syncFolder (folder);

    return result;
}

juce::String JobJournal::appendLines (const std::string& lines)
{
    auto* data = lines.data();
    auto size = lines.size();

    while (size > 0)
    {
        auto written = ::write (fd, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        // A write of no bytes sets no errno and would keep the loop going for ever, so it is
        // reported as EIO.
        if (written <= 0)
            return SystemInfo::getErrorText (written < 0 ? errno : EIO);

        // A write may take only part of the data; the rest goes in the next round.
        data += written;
        size -= (size_t) written;
    }

    // The line must be on disk before the file it names changes.
    if (::fdatasync (fd) != 0)
        return SystemInfo::getErrorText (errno);

    return {};
}

juce::String JobJournal::noteChange (const juce::File& target)
{
    return noteChanges ({ target });
}

juce::String JobJournal::noteChanges (const juce::Array<juce::File>& targets)
{
    if (auto opened = open(); opened.isNotEmpty())
        return "Can't write the job journal in " + folder.getFullPathName() + ": " + opened;

    juce::Array<juce::File> files;

    for (auto& target : targets)
    {
        if (target == juce::File())
            continue;

        // A real folder is noted as the entries of its tree. A link to a folder is noted as the
        // link itself, so nothing behind it is copied.
        if (target.isDirectory() && ! target.isSymbolicLink())
            files.addArray (PathGuard::listTree (target));
        else
            files.add (target);
    }

    // The backups and then the lines are on disk before any of the files changes; the lines
    // of many files cost one sync between them.
    std::string lines;
    std::vector<std::string> paths;
    std::unordered_set<std::string> inThisCall;
    SyncGroup backups;

    for (auto& file : files)
    {
        auto path = file.getFullPathName().toStdString();

        // Duplicates within one call are caught by inThisCall, because noted grows only after the
        // lines are on disk. A call that fails therefore leaves its paths open to be noted again.
        if (noted.count (path) != 0 || ! inThisCall.insert (path).second)
            continue;

        juce::String line;

        if (auto result = lineFor (file, line); result.isNotEmpty())
            return result;

        lines += line.toStdString();
        paths.push_back (path);
    }

    if (lines.empty())
        return {};

    if (auto synced = backups.sync(); synced.isNotEmpty())
        return synced;

    if (auto result = appendLines (lines); result.isNotEmpty())
        return result;

    noted.insert (paths.begin(), paths.end());

    return {};
}

// Only a regular file gets a backup. For anything else the line holds the path alone or, when
// parent folders are missing, also the topmost of them: with only /a present, /a/b/c/x is noted
// with the folder /a/b, so that a rollback removes b and c as well.
juce::String JobJournal::lineFor (const juce::File& target, juce::String& line)
{
    auto path = target.getFullPathName();

    if (target.existsAsFile() && ! target.isSymbolicLink())
    {
        auto backupName = backupPrefix + juce::String (++backupCount);

        if (auto copied = CheckedFile::copy (target, folder.getChildFile (backupName)); copied.isNotEmpty())
            return copied;

        line = lineOf ({ { "path", path }, { "backup", backupName } });
        return {};
    }

    // The folders the write is going to create go with the new file.
    auto created = target;

    while (! created.getParentDirectory().exists() && created.getParentDirectory() != created)
        created = created.getParentDirectory();

    line = created == target ? lineOf ({ { "path", path } })
                             : lineOf ({ { "path", path }, { "folder", created.getFullPathName() } });
    return {};
}

void JobJournal::finish()
{
    if (fd < 0)
        return;

    ::close (fd);
    fd = -1;
    noted.clear();

    // The journal goes first: a journal without its backups must never be found.
    folder.getChildFile (journalFileName).deleteFile();
    // The removal has to reach the disk before the backups go, or a power cut could bring back the
    // journal without them.
    CheckedFile::syncFolder (folder);
    PathGuard::deleteTree (folder);
}

//==============================================================================
juce::String JobJournal::rollBack (const juce::File& folder, const LogCallback& log)
{
    auto journal = folder.getChildFile (journalFileName);

    if (! journal.existsAsFile())
    {
        if (folder.isDirectory())
            PathGuard::deleteTree (folder);   // backups of a journal that was finished

        return {};
    }

    auto lines = juce::StringArray::fromLines (journal.loadFileAsString());
    juce::String product;
    juce::Array<juce::var> entries;

    for (auto& line : lines)
    {
        juce::var parsed;

        // The last line may be torn: its file was not touched yet.
        if (line.trim().isEmpty() || juce::JSON::parse (line, parsed).failed() || ! parsed.isObject())
            continue;

        if (parsed.hasProperty ("product"))
            product = parsed["product"].toString();
        else
            entries.add (parsed);
    }

    log ("Rolling back the unfinished job of " + product + " (" + juce::String (entries.size()) + " files)");
    bool complete = true;
    SyncGroup restored;

    for (int i = entries.size(); --i >= 0;)
    {
        auto path = entries[i]["path"].toString();
        auto backupName = entries[i]["backup"].toString();

        // A missing or relative path names no definite file; the entry is passed over without
        // making the rollback incomplete.
        if (! juce::File::isAbsolutePath (path))
            continue;

        juce::File target (path);

        CheckedFile::temporaryFor (target).deleteFile();

        if (backupName.isNotEmpty())
        {
            auto backup = folder.getChildFile (backupName);

            if (! backup.existsAsFile())
                continue;   // the file was not changed yet

            target.getParentDirectory().createDirectory();

            // A folder may have taken the old file's place and would be in the way of the copy.
            if (target.isDirectory())
                PathGuard::deleteTree (target);

            if (auto copied = CheckedFile::copy (backup, target); copied.isNotEmpty())
            {
                log ("Can't restore " + target.getFullPathName() + ": " + copied);
                complete = false;
            }
        }
        else
        {
            // A folder noted before it existed (a new bundle) holds only what the job made.
            if (target.isDirectory() && ! target.isSymbolicLink())
                PathGuard::deleteTree (target);
            else if ((target.existsAsFile() || target.isSymbolicLink()) && ! target.deleteFile())
            {
                log ("Can't remove " + target.getFullPathName() + ": " + SystemInfo::getLastErrorText());
                complete = false;
            }

            auto createdPath = entries[i]["folder"].toString();

            // Deletes the whole created folder, but only if the target lies inside it, so an entry
            // naming an unrelated folder removes nothing there.
            if (juce::File::isAbsolutePath (createdPath))
                if (juce::File created (createdPath); target.isAChildOf (created) && created.isDirectory())
                    PathGuard::deleteTree (created);
        }
    }

    if (auto synced = restored.sync(); synced.isNotEmpty())
    {
        log ("Can't sync the restored files: " + synced);
        complete = false;
    }

    // An incomplete rollback stays for the next start to try again.
    if (complete)
    {
        journal.deleteFile();
        CheckedFile::syncFolder (folder);
        PathGuard::deleteTree (folder);
    }

    // An empty return means there was no journal, so one without a product name still has to give
    // some text.
    return product.isNotEmpty() ? product : juce::String ("a product");
}
