/*
 * Gathers what a help-desk wants to see into one zip archive on the desktop. The way in is
 * create(): it renews the system report, takes the secret texts from getSecrets(), queues the
 * entries in a builder and writes them in one go at the end. Each entry, text or file, is wrapped
 * in a masking stream that gets those secrets and the name of the field to blank. Paths are kept
 * in Windows form and turned into host files with WinePaths::toHost before the disk is touched.
 */
#include "SupportDataFile.h"
#include "LogFile.h"
#include "PasswordCipher.h"
#include "SecretMaskingInputStream.h"

#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"
#include "platform/SystemReport.h"
#include "platform/WinePaths.h"

using juce::File;
using juce::String;

namespace
{
    using Iterator = juce::RangedDirectoryIterator;

    /** Every regular file under the folder, with hidden ones, without following links. */
    juce::Array<File> filesUnder (const File& folder, bool skipDsStore)
    {
        juce::Array<File> files;

        if (! folder.isDirectory())
            return files;

        for (auto& entry : Iterator (folder, true, "*", File::findFiles, File::FollowSymlinks::no))
        {
            auto file = entry.getFile();

            // Not following links keeps the search from descending through them, but a link itself
            // can still be listed, so it is dropped here.
            if (file.isSymbolicLink() || (skipDsStore && file.getFileName() == ".DS_Store"))
                continue;

            files.add (file);
        }

        return files;
    }

    /** The forms in which a text may have been written down: as it is, in a JSON string, in XML
        and in a URL. */
    juce::StringArray writtenForms (const String& text)
    {
        juce::StringArray forms;

        // An empty text has no forms, so the masking never gets an empty string to look for from
        // here.
        if (text.isEmpty())
            return forms;

        forms.add (text);
        forms.add (juce::JSON::toString (juce::var (text), true).unquoted());
        forms.add (text.replace ("/", "\\/"));
        // The ampersand goes first, or the ones in the entities just made would be escaped again.
        // For a/b&c the list ends as a/b&c, a\/b&c, a/b&amp;c and a%2Fb%26c, because forms equal
        // to an earlier one are removed.
        forms.add (text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;")
                       .replace ("\"", "&quot;").replace ("'", "&apos;"));
        forms.add (juce::URL::addEscapeChars (text, true));
        forms.add (juce::URL::addEscapeChars (text, false));
        forms.removeDuplicates (false);
        forms.removeEmptyStrings();
        return forms;
    }
}

// Only a reference to the settings is kept, so the block must outlive this object.
SupportDataFile::SupportDataFile (const SettingsBlock& s, const String& user, const String& identification)
    : writeSystemReport ([] (const File& target) { return SystemReport::write (target); }),
      settings (s), osUserName (user), computerIdentification (identification)
{
}

String SupportDataFile::makeArchiveName (juce::Time time)
{
    return "OrvelantSupport-" + time.formatted ("%Y-%m-%d_%H-%M-%S") + ".zip";
}

String SupportDataFile::getCrashDumpFolder()
{
    return KnownFolders::getUserHome() + "\\AppData\\Local\\CrashDumps\\";
}

String SupportDataFile::makeStageAreaListing() const
{
    auto stageArea = settings.stageAreaPath;
    auto root = WinePaths::toHost (stageArea);
    String listing;

    if (stageArea.isEmpty() || ! root.isDirectory())
        return listing;

    auto base = WinePaths::isSeparator (stageArea.getLastCharacter()) ? stageArea : stageArea + "\\";

    for (auto& entry : Iterator (root, true, "*", File::findFilesAndDirectories, File::FollowSymlinks::no))
        listing << base << entry.getFile().getRelativePathFrom (root).replaceCharacter ('/', '\\') << "\n";

    return listing.replace (stageArea, {});
}

String SupportDataFile::makeInfoText() const
{
    return "OS: " + SystemInfo::getOperatingSystemName() + (SystemInfo::is64BitWindows() ? " x64" : " x86") + "\n"
         + "OS user: " + osUserName + "\n"
         + "computer identification: " + computerIdentification + "\n"
         + "Orvelant version: 2.6.037";
}

juce::StringArray SupportDataFile::getSecrets() const
{
    juce::StringArray secrets;

    for (auto& secret : { settings.password, settings.token, settings.hash })
        secrets.addArray (writtenForms (secret));

    // The settings file keeps the password enciphered with a key every copy of the program holds.
    if (settings.password.isNotEmpty())
        secrets.addArray (writtenForms (PasswordCipher().encipherText (settings.password)));

    secrets.removeDuplicates (false);
    return secrets;
}

String SupportDataFile::create (juce::Time now)
{
    auto temporaryFolder = WinePaths::toHost (settings.getTemporaryFolder());
    auto report = temporaryFolder.getChildFile (systemReportName);

    // A report left from an earlier run must go first, or it would be packed as the current one
    // when no new report gets written.
    report.deleteFile();

    // The report is written into the temporary folder, as long as there is one.
    if (temporaryFolder.isDirectory() && writeSystemReport)
        writeSystemReport (report);

    auto desktop = KnownFolders::getDesktop();
    auto archivePath = desktop + "\\" + makeArchiveName (now);
    auto archive = WinePaths::toHost (archivePath);

    // deleteFile() also succeeds when there is no such file. An older archive has to be gone
    // because a FileOutputStream appends to what it finds.
    if (archive == File() || ! archive.getParentDirectory().createDirectory() || ! archive.deleteFile())
        return {};

    auto secrets = getSecrets();
    const juce::StringArray maskedFields (secretFieldName);
    juce::ZipFile::Builder builder;

    auto addText = [&] (const String& text, const String& storedName)
    {
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        builder.addEntry (new SecretMaskingInputStream (bytes, secrets, maskedFields), 9, storedName, now);
    };

    // An unreadable file is left out: the builder would stop at it and leave a broken archive.
    auto addFile = [&] (const File& file, int level, const String& storedName)
    {
        if (file.isSymbolicLink() || ! file.existsAsFile() || ! juce::FileInputStream (file).openedOk())
            return;

        builder.addEntry (new SecretMaskingInputStream (file, secrets, maskedFields), level, storedName,
                          file.getLastModificationTime());
    };

    addText (makeStageAreaListing(), "stagearea.files");

    // The system report lies in this folder too, so it is stored here under /Temp/ and again at
    // the end under its own name.
    for (auto& file : filesUnder (temporaryFolder, true))
        addFile (file, 9, "/Temp/" + file.getFileName());

    for (auto& file : filesUnder (WinePaths::toHost (LogFile::getLogFolder()), true))
        addFile (file, 9, "/Logs/" + file.getFileName());

    // Level 2 compresses less than the 9 used elsewhere but gets through large dumps faster.
    for (auto& file : filesUnder (WinePaths::toHost (getCrashDumpFolder()), false))
        addFile (file, 2, "/CrashDumps/" + file.getFileName());

    for (auto* path : { &settings.settingsFile, &settings.serversFile, &settings.cacheFile })
    {
        auto file = WinePaths::toHost (*path);
        addFile (file, 9, file.getFileName());
    }

    addText (makeInfoText(), "orvelant.info");
    addFile (report, 9, systemReportName);

    bool written = false;
    {
        juce::FileOutputStream out (archive, 16384);

        if (out.openedOk())
            written = builder.writeToStream (out, nullptr) && out.getStatus().wasOk();

        if (written)
        {
            // The last bytes may still sit in the stream's buffer, so a full disk can show only
            // after this flush. The block then closes the file before a failed archive is deleted.
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written)
    {
        archive.deleteFile();
        return {};
    }

    return archivePath;
}
