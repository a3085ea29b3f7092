/*
 * Reads a zip's directory once, on construction, and then extracts chosen entries in two passes:
 * one that only checks, and one that writes and starts only if the first refused nothing. The
 * public extraction calls turn a name or prefix into entry indexes and meet in extractChosen.
 * Errors travel back as text, empty meaning success, while fail records their kind for the caller
 * to ask afterwards. Both passes share the set of checked folders, which is emptied between them
 * because it means something different in each. The zip handle stays open as long as the object
 * lives, since entries are written from it.
 */
#include "ArchiveUnpacker.h"
#include "ZipEntryWriter.h"
#include "install/PathGuard.h"
#include "platform/WinePaths.h"

#include <string>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

namespace
{
    const char* const createFolderFailure = "Failed to create target folder: ";
    const char* const noWorkFolder = "The work folder does not exist";

    // Climbs from folder up to root, leaving root itself unexamined. A folder outside root ends
    // the loop at once with false, so containment must be established by the caller.
    bool leadsThroughLink (const juce::File& root, const juce::File& folder)
    {
        for (auto f = folder; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    /** Two names that Windows (and the case-insensitive prefix) would take for one file. */
    std::string sameFileKey (const juce::String& name)
    {
        // Dir\A.txt and dir/a.TXT both give dir/a.txt. Dropping the trailing slash makes a folder
        // and a file of one name collide too.
        return name.replaceCharacter ('\\', '/').trimCharactersAtEnd ("/").toLowerCase().toStdString();
    }

    /** Space a file of that size takes on disk, in whole blocks. */
    juce::uint64 onDisk (juce::uint64 bytes)
    {
        constexpr juce::uint64 block = 4096;
        // Rounds up: 1 byte gives 4096, 4097 bytes give 8192, and 0 stays 0.
        return (bytes + block - 1) / block * block;
    }

    /** The nearest folder at or above the file that exists. */
    juce::File existingFolderOf (juce::File f)
    {
        while (! f.isDirectory() && f.getParentDirectory() != f)
            f = f.getParentDirectory();

        return f;
    }
}

ArchiveUnpacker::ArchiveUnpacker (const juce::String& archivePath)
{
    archiveFile = WinePaths::toHost (archivePath);

    // A missing file leaves archive null, for which getOpenError has a general text.
    if (archiveFile.existsAsFile())
        readDirectory();
}

ArchiveUnpacker::~ArchiveUnpacker()
{
    // The writer was built on the archive handle, so it has to go before the handle does.
    writer.reset();

    if (archive != nullptr)
        zip_discard (archive);
}

void ArchiveUnpacker::readDirectory()
{
    // Not ZIP_CHECKCONS: the system's libzip takes the zip64 fields that Info-ZIP zip writes with
    // -fz or into a pipe for inconsistent, where unzip and every other reader accept them. Each
    // entry's local header is still read when it is opened, and its data checked as it is written.
    int code = 0;
    archive = zip_open (archiveFile.getFullPathName().toRawUTF8(), ZIP_RDONLY, &code);

    if (archive == nullptr)
    {
        zip_error_t error;
        zip_error_init_with_code (&error, code);
        // The message belongs to the error object, so it is copied into openError before
        // zip_error_fini releases it.
        openError = "The archive can't be opened (" + juce::String (zip_error_strerror (&error)) + ")";
        zip_error_fini (&error);
        return;
    }

    const auto count = zip_get_num_entries (archive, 0);

    // Indexes are handled as int from here on, hence the upper bound. Returning without an error
    // text still leaves the archive invalid, because the list is empty.
    if (count <= 0 || count > std::numeric_limits<int>::max())
        return;

    entries.reserve ((size_t) count);
    std::unordered_map<std::string, bool> seen;   // the same-file key, and whether it is a folder
    seen.reserve ((size_t) count);

    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init (&stat);
        auto* rawName = zip_get_name (archive, (zip_uint64_t) i, 0);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;

        if (rawName == nullptr || zip_stat_index (archive, (zip_uint64_t) i, 0, &stat) != 0
             || zip_file_get_external_attributes (archive, (zip_uint64_t) i, 0, &system, &attributes) != 0)
        {
            // Entries gathered so far stay in the list, but a non-empty openError is enough to
            // make isValid false.
            openError = "The archive's directory can't be read";
            return;
        }

        Entry entry;
        entry.name = juce::String::fromUTF8 (rawName);
        // libzip marks in valid which fields it filled. A file whose method or encryption is
        // unknown gets -1 or true here, and checkEntry then refuses it.
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 ? stat.comp_method : -1;
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || stat.encryption_method != ZIP_EM_NONE;
        entry.folder = entry.name.endsWithChar ('/') || entry.name.endsWithChar ('\\');

        if ((stat.valid & ZIP_STAT_MTIME) != 0)
            entry.time = juce::Time ((juce::int64) stat.mtime * 1000);

        // The upper half of the attributes holds the Unix mode when the archive was made there.
        if (system == ZIP_OPSYS_UNIX)
        {
            // For example, 0xA1FF0000 gives octal 120777, a symbolic link, and 0x81ED0000 gives
            // 100755, an executable file. Entries from other systems keep mode 0, so they count
            // neither as links nor as executable.
            entry.mode = attributes >> 16;
            entry.link = (entry.mode & S_IFMT) == S_IFLNK;
        }

        // One file named twice: which copy would win depends on the order of unpacking.
        if (entry.name.isNotEmpty())
        {
            auto [place, added] = seen.emplace (sameFileKey (entry.name), entry.folder);

            // emplace leaves an existing key alone, so place tells what the first holder of the
            // name was. Only a folder repeated as a folder passes: data/ twice is accepted, data
            // followed by data/ is not.
            if (! added && ! (place->second && entry.folder))
            {
                openError = "The archive names " + entry.name + " twice";
                return;
            }
        }

        entries.push_back (std::move (entry));
    }
}

juce::String ArchiveUnpacker::getOpenError() const
{
    if (openError.isNotEmpty())
        return openError;

    if (archive == nullptr)
        return "The archive can't be opened";

    return entries.empty() ? juce::String ("The archive holds no files") : juce::String();
}

juce::String ArchiveUnpacker::describeSize (juce::uint64 bytes)
{
    struct Unit { double size; const char* name; };
    const Unit units[] = { { 1.0e12, "TB" }, { 1.0e9, "GB" }, { 1.0e6, "MB" } };

    // Largest unit first, in decimal units: 5,200,000,000 bytes miss TB and give 5.2 GB, while
    // 12,000 bytes miss all three and become 12.0 KB below.
    for (auto& unit : units)
        if ((double) bytes >= unit.size)
            return juce::String ((double) bytes / unit.size, 1) + " " + unit.name;

    return juce::String ((double) bytes / 1.0e3, 1) + " KB";
}

juce::String ArchiveUnpacker::fail (Failure kind, const juce::String& error)
{
    lastFailure = kind;
    return error;
}

//==============================================================================
juce::String ArchiveUnpacker::checkEntry (int index, const juce::File& target)
{
    // Links are never unpacked: nothing may later be written or copied through one.
    auto& entry = entries[(size_t) index];
    auto& name = entry.name;

    if (entry.link)
        return fail (Failure::damaged, "Link entry refused: " + name);

    // A nameless entry is no error; writeEntry skips it as well.
    if (name.isEmpty())
        return {};

    // The colon catches drive names even without a slash, as in c:x.
    if (name.containsChar (':') || WinePaths::isSeparator (name[0]))
        return fail (Failure::damaged, "Absolute entry name refused: " + name);

    if (auto refused = PathGuard::checkHostBelow (target, WinePaths::childOf (target, name), checkedFolders); refused.isNotEmpty())
        return fail (Failure::damaged, refused);

    // A folder entry has no data to unpack, so encryption and method don't matter for it.
    if (entry.folder)
        return {};

    if (entry.encrypted)
        return fail (Failure::unsupported, "Entry " + name + " is encrypted");

    // For methods other than stored and deflated the installed libzip decides; its 0 asks about
    // decompression. The negative test catches an entry whose method the archive didn't state.
    if (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE
         && (entry.method < 0 || ! zip_compression_method_supported (entry.method, 0)))
    {
        auto method = juce::String (entry.method);

        if (auto known = ZipEntryWriter::methodName (entry.method); known.isNotEmpty())
            method << " (" << known << ")";

        return fail (Failure::unsupported, "Entry " + name + " uses compression method " + method
                                             + ", which this version can't unpack");
    }

    return {};
}

juce::String ArchiveUnpacker::checkSpace (const std::vector<int>& chosen, const juce::File& target) const
{
    juce::uint64 needed = 0;

    // A folder counts as one block: with a 1-byte and a 5,000-byte file it makes 4096 + 4096 +
    // 8192 = 16,384 bytes.
    for (auto index : chosen)
        needed += entries[(size_t) index].folder ? onDisk (1) : onDisk (entries[(size_t) index].size);

    // Every folder keeps its copy until the job ends, so folders on one disk add up.
    struct Disk { dev_t device; juce::String shown; juce::uint64 free, needed; };
    std::vector<Disk> disks;

    juce::Array<juce::File> folders { target };

    for (auto& destination : destinations)
        if (auto host = WinePaths::toHost (destination); host != juce::File())
            folders.addIfNotAlreadyThere (host);

    for (auto& folder : folders)
    {
        // A folder yet to be created has no disk of its own to ask, so its nearest existing
        // ancestor answers for it.
        auto existing = existingFolderOf (folder);
        struct stat info {};
        struct statvfs space {};

        if (stat (existing.getFullPathName().toRawUTF8(), &info) != 0
             || statvfs (existing.getFullPathName().toRawUTF8(), &space) != 0)
            continue;   // a folder that can't be asked fails at its first write instead

        // Disks are told apart by device number. If 1 GB is to be unpacked, a work folder and one
        // destination on the same disk need 2 GB there, but 1 GB each on separate disks.
        auto disk = std::find_if (disks.begin(), disks.end(), [&] (const Disk& d) { return d.device == info.st_dev; });

        // f_bavail leaves out blocks reserved for the superuser. Free space is taken from the
        // first folder met on a disk; later ones only add to what is needed.
        if (disk == disks.end())
            disks.push_back ({ info.st_dev, WinePaths::toWindows (folder), (juce::uint64) space.f_bavail * space.f_frsize, needed });
        else
            disk->needed += needed;
    }

    for (auto& disk : disks)
        if (disk.needed > disk.free)
            return "Not enough disk space in " + disk.shown + ": " + describeSize (disk.needed) + " needed, "
                     + describeSize (disk.free) + " free";

    return {};
}

juce::String ArchiveUnpacker::prepareFolder (const juce::File& target, const juce::File& folder, juce::Array<juce::File>& made)
{
    // Membership must mean that the folder exists. Entries left over from the checking pass would
    // make this return before the folder was created.
    if (checkedFolders.count (folder.getFullPathName().toStdString()) != 0)
        return {};

    // This comes before createDirectory, which would otherwise make folders at the far end of a
    // link.
    if (leadsThroughLink (target, folder))
        return fail (Failure::damaged, "Parent directory leads through symlink for target file: " + folder.getFullPathName());

    // The folders this creates are noted, so a failed extraction can take them away again.
    juce::Array<juce::File> missing;

    // Collected outermost first: for a/b/c with only a present, the list is a/b, a/b/c. The
    // clean-up walks backwards and so meets the inner folder first.
    for (auto f = folder; f != target && f.isAChildOf (target) && ! f.isDirectory(); f = f.getParentDirectory())
        missing.insert (0, f);

    if (! folder.createDirectory())
        return fail (Failure::writeFailed, createFolderFailure + folder.getFullPathName());

    made.addArray (missing);

    // Every level on the way is entered, so a later entry that belongs in one of the parents
    // returns early too.
    for (auto f = folder; f != target && f.isAChildOf (target); f = f.getParentDirectory())
        checkedFolders.insert (f.getFullPathName().toStdString());

    return {};
}

juce::String ArchiveUnpacker::writeEntry (int index, const juce::File& target, juce::Array<juce::File>& made)
{
    auto& entry = entries[(size_t) index];
    auto entryPath = entry.name.replaceCharacter ('\\', '/');

    if (entryPath.isEmpty())
        return {};

    auto targetFile = WinePaths::childOf (target, entryPath);

    // isAChildOf holds only strictly below the target, so a name that leads to the target itself
    // is refused as well.
    if (! targetFile.isAChildOf (target))
        return fail (Failure::damaged, "Entry " + entryPath + " is outside the target directory");

    auto folder = entry.folder ? targetFile : targetFile.getParentDirectory();

    if (auto error = prepareFolder (target, folder, made); error.isNotEmpty())
        return error;

    if (entry.folder)
        return {};

    if (writer == nullptr)
        writer = std::make_unique<ZipEntryWriter> (archive);

    auto error = writer->write (index, entry.name, targetFile);

    // Only the start of the text tells a refused write from bad data, so the writer's messages and
    // this prefix must stay in step.
    if (error.isNotEmpty())
        return fail (error.startsWith (ZipEntryWriter::writeFailurePrefix) ? Failure::writeFailed : Failure::damaged, error);

    made.add (targetFile);

    // Set after the data is written, since writing would move the time to now.
    if (entry.time != juce::Time())
        targetFile.setLastModificationTime (entry.time);

    if ((entry.mode & 0111) != 0)
    {
        struct stat st {};

        // Execute bits are added to the mode the file already has: 0644 with a recorded 0755
        // becomes 0755. No other recorded bits are taken over.
        if (stat (targetFile.getFullPathName().toRawUTF8(), &st) == 0)
            chmod (targetFile.getFullPathName().toRawUTF8(), st.st_mode | (entry.mode & 0111));
    }

    return {};
}

juce::String ArchiveUnpacker::extractChosen (const std::vector<int>& chosen, const juce::File& target,
                                             juce::String& failedEntry)
{
    if (target == juce::File())
        return fail (Failure::writeFailed, noWorkFolder);

    // Nothing is written before every chosen entry has passed and the files fit.
    checkedFolders.clear();

    for (auto index : chosen)
    {
        if (auto refused = checkEntry (index, target); refused.isNotEmpty())
        {
            failedEntry = entries[(size_t) index].name;
            return refused;
        }
    }

    // checkSpace is const and returns only text, so the kind is set here. failedEntry stays
    // untouched, as no single entry is to blame.
    if (auto refused = checkSpace (chosen, target); refused.isNotEmpty())
        return fail (Failure::noSpace, refused);

    juce::Array<juce::File> made;
    checkedFolders.clear();   // from here: folders made or found real, not just free of links

    for (auto index : chosen)
    {
        if (auto error = writeEntry (index, target, made); error.isNotEmpty())
        {
            failedEntry = entries[(size_t) index].name;

            // Half an archive is no use: what this extraction wrote goes (folders only when empty).
            for (int i = made.size(); --i >= 0;)
                made.getReference (i).deleteFile();

            return error;
        }
    }

    return {};
}

juce::String ArchiveUnpacker::extractEntry (const juce::String& entryName, const juce::String& workFolder)
{
    lastFailure = Failure::none;

    if (! isValid())
        return fail (Failure::damaged, getOpenError());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Letter case and separators must match the archive's own spelling, unlike the case-blind
        // prefix search.
        if (entries[i].name == entryName)
        {
            juce::String failed;
            return extractChosen ({ (int) i }, WinePaths::toHost (workFolder), failed);
        }
    }

    return fail (Failure::damaged, "No entry " + entryName + " in the archive");
}

juce::String ArchiveUnpacker::extractPrefix (const juce::String& prefix, const juce::String& workFolder,
                                             juce::String& failedEntry)
{
    lastFailure = Failure::none;

    // A damaged archive reads as one without entries: that is a failure, not an empty match.
    if (! isValid())
    {
        failedEntry = prefix + "*";
        return fail (Failure::damaged, getOpenError());
    }

    std::vector<int> chosen;

    // An empty prefix matches every entry, which extractAll relies on. A prefix that matches
    // nothing gives an empty choice, which succeeds without writing if there is a work folder.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name.startsWithIgnoreCase (prefix))
            chosen.push_back ((int) i);

    return extractChosen (chosen, WinePaths::toHost (workFolder), failedEntry);
}

juce::String ArchiveUnpacker::extractAll (const juce::String& workFolder)
{
    juce::String failed;
    return extractPrefix ({}, workFolder, failed);
}
