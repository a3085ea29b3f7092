/*
 * Carries out an unpacked job on disk: deletes, copies or runs what an install header lists, then
 * does the same for the headers below it. installAllComponents walks the tree. installComponent
 * handles one header: an engine dependency goes to installEngineDependencyComponent, an installer
 * runs its programs, and for the rest delete items are removed and update items copied from the
 * work folder, with the history file written last. Results travel as text: empty means go on,
 * anything else ends the walk. Paths are checked by PathGuard, and changes noted in the journal,
 * before a file is deleted or replaced.
 */
#include "server/Session.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/InstalledFileCheck.h"
#include "install/PathGuard.h"
#include "platform/CheckedFile.h"
#include "platform/FolderIndex.h"
#include "platform/SyncGroup.h"
#include "platform/PlatformFiles.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"

#include <cerrno>

namespace
{
    juce::String systemErrorText()
    {
        // Cut to 255 characters, the limit copyWithRetry and askCopyQuestion also put on the error
        // field of their question.
        return SystemInfo::getLastErrorText().substring (0, 255);
    }

    bool isInstallerItem (const InstallItem& item, const juce::String& runWord)
    {
        // Both tests must hold. The run word is matched at the start of the path, so
        // "UNINSTALLER/x.exe" does not count as an "INSTALLER" item.
        return item.componentTypeId.containsIgnoreCase ("exe") && item.componentPathId.startsWithIgnoreCase (runWord);
    }

    juce::String baseNameOfPath (const juce::String& path)
    {
        // Either separator works, and only the last extension goes: "Data\Foo.v2.XML" gives
        // "Foo.v2". The result is the key under which installComponent stores a magic number for
        // getMagic.
        auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
        return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    }

    /** Clears the read-only attribute of everything below a host folder (links are neither
        changed nor entered). */
    void clearReadOnlyBelow (const juce::File& folder)
    {
        for (auto& file : PathGuard::listTree (folder, true))
            if (! file.hasWriteAccess())
                file.setReadOnly (false, false);

        // The listing holds what is below the folder, not the folder itself.
        folder.setReadOnly (false, false);
    }
}

//==============================================================================
juce::String Session::installAllComponents (InstallHeader& header, const juce::String& historyPath)
{
    log ("Session::installAllComponents()");
    log ("(Un)installing component: " + header.itemId);

    // The result for a requested stop. As it is not empty, the callers treat it like an error and
    // begin nothing more.
    if (stopRequested())
        return "ASTATUS100";

    // installComponent fills these from the XML files it copies, and engine sub-headers read them
    // through getMagic. A nested call empties them again; getMagic then falls back to the file on
    // disk.
    magicByName.clear();
    vendorByName.clear();

    // The header goes before its sub-headers: an engine dependency takes names, magic number and
    // vendor from its parent's items and XML files, which this call puts in place.
    auto result = installComponent (header, historyPath);

    if (result.isEmpty())
    {
        if (stopRequested())
            return "ASTATUS100";

        for (int i = 0; i < header.getNumSubItems() && result.isEmpty(); ++i)
        {
            auto* sub = header.getSubHeader (i);

            if (sub == nullptr)
                continue;

            // A sub-header with children goes through the whole walk again. A leaf needs
            // installComponent alone, which leaves the parent's cached magic numbers in place.
            if (sub->getNumSubItems() > 0)
            {
                result = installAllComponents (*sub, historyPath);
            }
            else
            {
                log ("(Un)installing component: " + sub->itemId);
                result = installComponent (*sub, historyPath);
            }
        }
    }

    return result;
}

juce::String Session::productFolderFor (const InstallHeader& header, const juce::String& historyPath) const
{
    // An update or uninstall works where the history file lies, even if the path variable now
    // resolves to another folder. Frameworks ("F"), jobs with one of these flags set and jobs
    // without a history path resolve the variable instead.
    if ((installMode == updateJob || installMode == uninstallJob) && header.itemTypeFlag != "F"
         && ! s4Flag && ! sorvexFlag && ! s3Flag && ! a14Flag && historyPath.isNotEmpty())
        return HistoryFile::folderOf (historyPath) + "/";

    return resolvePathVariable (header.targetPathId, header.targetMaskNum);
}

juce::String Session::itemFolder (const InstallItem& item, const InstallHeader& header, const juce::String& productFolder) const
{
    // These items have a target folder of their own; the others share the product's folder, which
    // may come from the history path and not from a variable.
    if (sorvexFlag || item.targetPathId == "$AAXPRESET\\" || item.targetPathId == "$APPLICATIONS\\")
        return resolvePathVariable (item.targetPathId, header.targetMaskNum);

    return productFolder;
}

//==============================================================================
juce::String Session::deleteComponent (const juce::String& path)
{
    auto target = WinePaths::toHost (path);

    if (target == juce::File() || ! target.exists())
        return {};   // nothing there: deleted already

    // Cleared so that a value left by an earlier call is not taken for the cause of a failure
    // here.
    errno = 0;
    juce::String errorText;

    // A link to a folder takes the other branch: the link is removed and what it points to stays.
    if (target.isDirectory() && ! target.isSymbolicLink())
    {
        const bool hasFiles = ! PathGuard::listTree (target).isEmpty();

        // A plug-in bundle goes whole; another folder only when nothing is left in it.
        if (hasFiles && ! target.hasFileExtension (".aaxplugin;.vst3"))
            return {};

        // The journal entry comes before the removal. If it cannot be made, its text becomes the
        // error and nothing is deleted.
        errorText = noteChange (path);

        if (errorText.isEmpty())
        {
            clearReadOnlyBelow (target);

            if (PathGuard::deleteTree (target))
                return {};
        }
    }
    else
    {
        errorText = noteChange (path);

        if (errorText.isEmpty() && target.deleteFile() && ! target.existsAsFile())
            return {};
    }

    // Still empty means the journal took the entry and the removal itself failed, so the system's
    // error is fetched. The user's answer to MSG004 is not used: the result is ASTATUS101 either
    // way.
    if (errorText.isEmpty())
        errorText = systemErrorText();
    log ("System error message: " + errorText);
    askUser ("MSG004;" + errorText + ";" + path);
    return "ASTATUS101 Uninstallation not completed";
}

juce::String Session::copyWithRetry (const InstallHeader& header, const juce::String& source, const juce::String& destination,
                                     const juce::String& sourceName, const juce::String& destinationName)
{
    // Each pass is a full attempt. The loop ends with a finished copy, a requested stop, a cancel
    // or an ignored framework failure; the number of retries has no limit.
    for (;;)
    {
        if (stopRequested())
            return "ASTATUS100";

        clearReadOnly (destination);

        auto from = WinePaths::toHost (source);
        auto to = WinePaths::toHost (destination);
        // Noted in each pass, because a journal failure is asked about and retried like a failed
        // copy. Until the note succeeds the copy is not tried, so no file is replaced without one.
        auto errorText = noteChange (destination);

        // The old file stays whole until the new one is complete and checked.
        if (errorText.isEmpty())
            errorText = CheckedFile::copy (from, to);

        if (errorText.isEmpty())
        {
            // The check after the job looks at every plug-in binary placed, with its size here.
            if (InstalledFileCheck::isPluginBinary (destination))
                getPendingCacheChanges().add (InstalledFileCheck::makeEntry (destination, from.getSize()));

            return {};
        }

        errorText = errorText.substring (0, 255);

        // A framework file that cannot be noted or copied does not end the job.
        // frameworkNotInstalled records it, and the empty result reads as success to the callers.
        if (header.itemTypeFlag == "F")
        {
            log ("Framework file copy failed - ignored: " + destination);
            frameworkNotInstalled = true;
            log ("System error: " + errorText);
            return {};
        }

        if (auto ended = askCopyQuestion (errorText, sourceName, destinationName); ended.isNotEmpty())
            return ended;
    }
}

juce::String Session::askCopyQuestion (const juce::String& errorText, const juce::String& sourceName,
                                       const juce::String& destinationName)
{
    log ("System error message: " + errorText);

    auto answer = askUser ("MSG001;" + errorText.substring (0, 255) + ";" + sourceName + ";" + destinationName);

    // Looked at before the answer, since the stop may have been requested while the question was
    // open.
    if (stopRequested())
        return "ASTATUS100";

    // Only a cancel ends the job. Any other answer means another try, and the empty result tells
    // the caller to go on.
    if (answer == answerCancel)
        return "ASTATUS101 Installation canceled";

    messageAnswer = answerRetry;
    return {};
}

//==============================================================================
juce::String Session::installComponent (InstallHeader& header, const juce::String& historyPath)
{
    log ("Session::installComponent()");

    const auto workFolder = getWorkFolder (header);
    WinePaths::toHost (workFolder).createDirectory();

    if (stopRequested())
        return "ASTATUS100";

    const auto productFolder = productFolderFor (header, historyPath);

    // An engine dependency changes files of its parent product, so it returns here without
    // reaching writeHistoryFile. If it fails after a history was remembered, that history is
    // restored.
    if (header.itemTypeId.isNotEmpty())
    {
        auto result = installEngineDependencyComponent (header, workFolder);

        if (result.isNotEmpty() && rememberedHistoryPath.isNotEmpty())
            restoreRememberedHistory();

        return result;
    }

    const bool installer = header.isInstaller();

    if (installer)
    {
        // All of the product's installers can start, or none runs.
        juce::Array<const InstallItem*> programs;

        // These tests have to match those of the two loops that run the programs below, or a
        // program would start without having been checked. Update items use "INSTALLER" in every
        // mode; explicit items switch to "UNINSTALLER" in an uninstall.
        for (auto* item : header.updateItems)
            if (isInstallerItem (*item, "INSTALLER"))
                programs.add (item);

        for (auto* item : header.explicitItems)
            if (isInstallerItem (*item, installMode == uninstallJob ? "UNINSTALLER" : "INSTALLER"))
                programs.add (item);

        if (auto refusal = checkInstallersCanStart (programs, workFolder); refusal.isNotEmpty())
            return refusal;
    }

    if (! installer)
    {
        // Nothing but this job writes to these folders until the files are placed: each folder
        // is listed once, and the files are synced together before the history names them.
        FolderIndex folders;
        SyncGroup placed;

        // The journal notes what goes in one step; a failure here is met again, and asked
        // about, file by file below.
        {
            juce::Array<juce::File> targets;

            // Setup files and paths that fail the check are left out of the batch. The loop below
            // refuses the bad paths, and deleteComponent notes each path again itself.
            for (auto* item : header.deleteItems)
                if (item->componentTypeId != "STP")
                    if (auto folder = itemFolder (*item, header, productFolder);
                        PathGuard::checkBelow (folder, item->componentPathId).isEmpty())
                        targets.add (WinePaths::toHost (folder + item->componentPathId));

            noteChanges (targets);
        }

        for (auto* item : header.deleteItems)
        {
            if (stopRequested())
                return "ASTATUS100";

            // An "STP" item carries a full path, not one relative to the product, so it is checked
            // against the plug-in folders from the settings.
            const bool setupFile = item->componentTypeId == "STP";
            const auto folder = itemFolder (*item, header, productFolder);
            auto path = setupFile ? item->componentPathId : folder + item->componentPathId;
            auto refused = setupFile ? PathGuard::checkInside (path, setupFileFolders())
                                     : PathGuard::checkBelow (folder, item->componentPathId);

            if (refused.isNotEmpty())
                return refusePath ("Deleting file " + path, refused);

            log ("Deleting file " + path);

            // Pending cache changes carry a sign: "-" for an .S2S file that goes, "+" for one that
            // is placed.
            if (path.endsWithIgnoreCase (".S2S"))
                getPendingCacheChanges().add ("-" + path);

            clearReadOnly (path);
            messageAnswer = answerRetry;

            auto result = deleteComponent (path);

            if (result.isNotEmpty())
                return result;
        }

        // So are the files placed one by one (a folder's worth is noted with its folder below).
        {
            juce::Array<juce::File> targets;

            for (auto* item : header.updateItems)
                if (auto& pathId = item->componentPathId; ! pathId.endsWithChar ('*'))
                    if (auto folder = itemFolder (*item, header, productFolder);
                        PathGuard::checkBelow (workFolder, pathId).isEmpty() && PathGuard::checkBelow (folder, pathId).isEmpty())
                        targets.add (WinePaths::toHost (folder + pathId));

            noteChanges (targets);
        }

        for (auto* item : header.updateItems)
        {
            if (stopRequested())
                return "ASTATUS100";

            auto folder = itemFolder (*item, header, productFolder);
            auto& pathId = item->componentPathId;
            auto source = workFolder + pathId;

            if (pathId.endsWithChar ('*'))
            {
                // An executable "*" item is only logged. The continue also skips the rest of the
                // loop body for it.
                if (item->executable)
                {
                    log ("Installing file " + workFolder + pathId + " to " + folder + pathId);
                    continue;
                }

                auto work = WinePaths::toHost (workFolder);
                // A "*" item stands for all files in the work folder, whatever comes before the
                // star. files, relatives and targets are filled in the same order, and the copy
                // loop relies on their sharing one index.
                auto files = PathGuard::listTree (work);
                juce::StringArray relatives;
                juce::Array<juce::File> targets;

                // Every path is checked, and the journal holds all of them, before the first
                // file is placed.
                for (auto& file : files)
                {
                    auto relative = file.getRelativePathFrom (work).replaceCharacter ('\\', '/');

                    if (auto refused = PathGuard::checkBelow (folder, relative); refused.isNotEmpty())
                        return refusePath ("Installing file " + workFolder + relative + " to " + folder + relative, refused);

                    relatives.add (relative);
                    targets.add (WinePaths::toHost (folder + relative));
                }

                // A retry answer does not repeat the batch: the loop goes on, and copyWithRetry
                // notes each file on its own before replacing it.
                if (auto noted = noteChanges (targets); noted.isNotEmpty())
                    if (auto ended = askCopyQuestion (noted, work.getFileName(), folder); ended.isNotEmpty())
                        return ended;

                for (int i = 0; i < files.size(); ++i)
                {
                    if (stopRequested())
                        return "ASTATUS100";

                    auto& relative = relatives.getReference (i);
                    auto from = workFolder + relative;
                    auto to = folder + relative;

                    log ("Installing file " + from + " to " + to);

                    auto parent = targets.getReference (i).getParentDirectory();

                    // A folder that cannot be created ends the job at once, without the question a
                    // failed copy would bring.
                    if (! parent.isDirectory() && ! parent.createDirectory())
                        return "Error creating directory - " + HistoryFile::folderOf (to);

                    messageAnswer = answerRetry;
                    auto result = copyWithRetry (header, from, to, files.getReference (i).getFileName(),
                                                 relative.fromLastOccurrenceOf ("/", false, false));

                    if (result.isNotEmpty())
                        return result;
                }
            }
            else
            {
                auto destination = folder + pathId;
                // The same relative path is used on both sides, so it must stay below the work
                // folder as a source and below the target folder as a destination.
                auto refused = PathGuard::checkBelow (workFolder, pathId);

                if (refused.isEmpty())
                    refused = PathGuard::checkBelow (folder, pathId);

                if (refused.isNotEmpty())
                    return refusePath ("Installing file " + source + " to " + destination, refused);

                log ("Installing file " + source + " to " + destination);

                if (destination.endsWithIgnoreCase (".S2S"))
                    getPendingCacheChanges().add ("+" + destination);

                auto host = WinePaths::toHost (destination);
                auto parent = host.getParentDirectory();

                if (host == juce::File() || (! parent.isDirectory() && ! parent.createDirectory()))
                    return "Error creating directory/file - " + pathId;

                messageAnswer = answerRetry;
                auto result = copyWithRetry (header, source, destination, pathId, pathId);

                if (result.isNotEmpty())
                    return result;
            }

            // "Foo.XML" is stored under "Foo", the product name getMagic asks for. The match is
            // case-sensitive, and "*" items do not pass it as their path ends with the star;
            // getMagic reads the placed file when the cache has no entry.
            if (pathId.endsWith (".XML"))
            {
                juce::String vendor;
                auto magic = readMagicAndVendor (source, vendor);
                auto name = baseNameOfPath (pathId);

                if (magic.isNotEmpty())
                {
                    magicByName.set (name, magic);
                    vendorByName.set (name, vendor);
                    log ("MAGIC " + magic + " read from file " + source);

                    if (vendor.isNotEmpty())
                        log ("VENDOR " + vendor + " read from file " + source);
                }
                else
                {
                    log ("Can not read MAGIC from file " + source);
                }
            }
        }

        // Failure here returns before writeHistoryFile, so the history does not name files whose
        // sync failed.
        if (auto synced = placed.sync(); synced.isNotEmpty())
        {
            log ("System error message: " + synced);
            return "ASTATUS101 Installation not completed - " + synced;
        }
    }
    else
    {
        // In an installer header, update items that are not programs are passed over; nothing is
        // copied from the work folder here.
        for (auto* item : header.updateItems)
        {
            if (stopRequested())
                return "ASTATUS100";

            if (isInstallerItem (*item, "INSTALLER"))
            {
                auto result = runInstallerItem (header, *item, workFolder, false);

                if (result.isNotEmpty())
                    return result;
            }
        }
    }

    for (auto* item : header.explicitItems)
    {
        if (stopRequested())
            return "ASTATUS100";

        // The last character is dropped before the extension test: "Foo.S2S*" counts as "Foo.S2S".
        // Without a matching program, an explicit item leads to no more than this cache entry.
        auto path = (itemFolder (*item, header, productFolder) + item->componentPathId).dropLastCharacters (1);

        if (path.endsWithIgnoreCase (".S2S"))
            getPendingCacheChanges().add ("+" + path);

        if (installer && isInstallerItem (*item, installMode == uninstallJob ? "UNINSTALLER" : "INSTALLER"))
        {
            auto result = runInstallerItem (header, *item, workFolder, true);

            if (result.isNotEmpty())
                return result;
        }
    }

    if (stopRequested())
        return "ASTATUS100";

    // Reached only when no step above returned early, so a stopped or failed job writes no history
    // here.
    return writeHistoryFile (header, productFolder);
}

//==============================================================================
juce::String Session::refusePath (const juce::String& action, const juce::String& reason)
{
    // Callers return this text as their result, so a refused path ends the job without a question
    // or a retry.
    log ("Path refused: " + action + " - " + reason);
    return "Path refused - " + reason;
}

juce::StringArray Session::setupFileFolders() const
{
    if (settings == nullptr)
        return {};

    return { settings->vst2x86PluginPath, settings->vst2x64PluginPath, settings->vst3x86PluginPath,
             settings->vst3x64PluginPath, settings->aaxx86PluginPath, settings->aaxx64PluginPath,
             settings->s4RepositoryPath };
}
