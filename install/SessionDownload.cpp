/*
 * Fetches the archives an install header names and unpacks the wanted entries into a work folder,
 * after extending the header's delete list. downloadAndUnpackItems drives the run: it adds up the
 * expected bytes, completes the delete list, checks and clears the work folder, then works through
 * the explicit items, the update items and the dependencies. The list of processed archives and
 * the byte counters are shared between items, so an archive named by several items is fetched
 * once. Results are strings: empty means success, and anything else ends the run.
 */
#include "server/Session.h"
#include "install/ArchiveUnpacker.h"
#include "install/InstallHeader.h"
#include "install/PathGuard.h"
#include "install/PathVariables.h"
#include "server/CurlEasy.h"
#include "platform/WinePaths.h"

namespace
{
    constexpr float bytesPerMegabyte = 1024.0f * 1024.0f;

    /** What a try must bring of an archive not to count as a failed one. */
    constexpr juce::int64 progressBytes = 1024 * 1024;

    /** The last element of a path, without its extension. */
    juce::String baseNameOf (const juce::String& path)
    {
        // Both separators work: "Eng\Foo.bar.x" gives "Foo.bar", since just the last extension
        // goes. A path that ends in a separator, or a name such as ".x", gives an empty string,
        // which completeDeleteList tests for.
        auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
        return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    }

    /** The most an archive may hold: the header's size (in megabytes, rounded) and a margin;
        -1 when the header gives none. */
    juce::int64 maximumArchiveBytes (float packedMegabytes)
    {
        // The negated comparison sends a NaN size here too, along with zero and negative ones.
        if (! (packedMegabytes > 0.0f))
            return -1;

        // For 100 megabytes expected is 104857600; a quarter (26214400) and the fixed 4194304 make
        // the limit 135266304 bytes. The fixed part gives room to small archives, where a quarter
        // is little.
        const auto expected = (juce::int64) ((double) packedMegabytes * bytesPerMegabyte);
        return expected + expected / 4 + 4 * 1024 * 1024;
    }

    // The new entry borrows component id, archive and target from another one but has its own type
    // and path; the executable mark isn't taken over. The header's list owns it.
    DeleteItem* addDeleteItem (InstallHeader& header, const InstallItem& like, const juce::String& typeId,
                               const juce::String& pathId)
    {
        auto* item = header.deleteItems.add (new DeleteItem());
        item->componentId = like.componentId;
        item->componentTypeId = typeId;
        item->componentPathId = pathId;
        item->packedId = like.packedId;
        item->packedSize = like.packedSize;
        item->targetPathId = like.targetPathId;
        return item;
    }
}

// stageAreaPath goes in as a plain prefix, so it has to end with a separator. Type and item id
// alone make up the rest, which lets a later run find the archives an earlier one left.
juce::String Session::getPackageFolder (const InstallHeader& header) const
{
    auto stageArea = settings != nullptr ? settings->stageAreaPath : juce::String();
    return stageArea + InstallHeader::itemTypeName (header.itemTypeFlag) + "/" + header.itemId + "/";
}

// writeHistoryFile computes this path again for its backup and gets the same folder only while
// settings, batchIndex and the header's ids stay as they are.
juce::String Session::getWorkFolder (const InstallHeader& header) const
{
    auto uuid = settings != nullptr ? settings->uuid : juce::String();
    return getPackageFolder (header) + uuid + tempWord + juce::String (batchIndex) + "/";
}

//==============================================================================
void Session::completeDeleteList (InstallHeader& header, int targetMask)
{
    // Changes the list in place and must run once per header: a second run would append another
    // star to the SYM paths and add the derived entries again.
    juce::StringArray folders, folderTargets, seen;
    juce::Array<int> skipped;
    const auto initialCount = header.deleteItems.size();

    // The bound is the count before the loop, so appended entries are not visited and an added ENG
    // entry doesn't bring forth another one.
    for (int i = 0; i < initialCount; ++i)
    {
        auto* item = header.deleteItems[i];

        if (item->componentPathId.containsChar ('/'))
        {
            // Just the top folder is kept, with its slash: "Foo/Bar/x.dll" gives "Foo/". The
            // target belongs to the key because the same name under two targets means two folders.
            // An engine entry skipped further down has still contributed its folder here.
            auto folder = item->componentPathId.upToFirstOccurrenceOf ("/", true, false);

            if (! seen.contains (item->targetPathId + folder))
            {
                seen.add (item->targetPathId + folder);
                folders.add (folder);
                folderTargets.add (item->targetPathId);
            }
        }

        if (item->componentTypeId.equalsIgnoreCase ("SYM"))
        {
            item->componentPathId << "*";
            item->executable = true;
        }

        // An engine entry without a file name would expand to the engine's own files.
        if (item->componentTypeId.containsIgnoreCase ("ENG") && baseNameOf (item->componentPathId).isEmpty())
        {
            log ("Engine entry without a file name skipped: " + item->componentPathId);
            skipped.add (i);
            continue;
        }

        if (item->componentTypeId.containsIgnoreCase ("ENG"))
        {
            addDeleteItem (header, *item, item->componentTypeId,
                           baseNameOf (item->componentPathId) + PathVariables::formatExtension (targetMask));
            item = header.deleteItems[i];   // the list may have moved
        }

        // For an engine path "Eng/Foo.x" the names below become "S4Foo.xml", "S4Foo.vst3" and so
        // on, each a path built from the settings.
        if (installMode == uninstallJob && item->componentTypeId.containsIgnoreCase ("ENG")
             && header.itemTypeFlag == "4" && settings != nullptr)
        {
            auto name = baseNameOf (item->componentPathId);
            const juce::StringArray setupFiles {
                settings->s4RepositoryPath + "Setups/" + "S4" + name + ".xml",
                settings->vst2x64PluginPath + "S4" + name + "." + "dll",
                settings->vst2x64PluginPath + "S4" + name + ".xml",
                settings->vst3x64PluginPath + "S4" + name + ".vst3",
                settings->vst3x64PluginPath + "S4" + name + ".xml",
                settings->aaxx64PluginPath + "S4" + name + ".aaxplugin",
                settings->aaxx64PluginPath + "S4" + name + ".xml"
            };

            for (auto& path : setupFiles)
            {
                addDeleteItem (header, *item, "STP", path);
                item = header.deleteItems[i];
            }
        }
    }

    // Runs from the highest index down: with 2 and 5 skipped, 5 goes first and 2 hasn't moved. The
    // appended entries lie behind these indexes and don't disturb them.
    for (int i = skipped.size(); --i >= 0;)
        header.deleteItems.remove (skipped[i]);

    if (installMode == uninstallJob)
    {
        DeleteItem history;
        history.targetPathId = sorvexFlag ? "$REPOSITORY\\" : "";
        addDeleteItem (header, history, "ORV", header.targetMasterId + "." + "ORV");

        for (int i = 0; i < folders.size(); ++i)
        {
            DeleteItem folder;
            folder.targetPathId = folderTargets[i];
            addDeleteItem (header, folder, "DIR", folders[i]);
        }
    }
}

// The user name and password serve the dependencies alone; the item downloads don't use them.
juce::String Session::downloadAndUnpackItems (const juce::String& userName, const juce::String& password,
                                              InstallHeader& header, int targetMask)
{
    log ("Session::downloadAndUnpackItems()");

    // Each archive counts once, whatever number of items name it; installers aren't counted.
    juce::StringArray counted;

    for (auto* item : header.explicitItems)
    {
        if (! counted.contains (item->packedId) && ! item->componentTypeId.containsIgnoreCase ("exe"))
        {
            totalBytes += item->packedSize * bytesPerMegabyte;
            counted.add (item->packedId);
        }
    }

    for (auto* item : header.updateItems)
    {
        if (! counted.contains (item->packedId))
        {
            totalBytes += item->packedSize * bytesPerMegabyte;
            counted.add (item->packedId);
        }
    }

    log ("Total download size: " + juce::String (totalBytes / 1024.0f / 1024.0f) + " megabytes");

    completeDeleteList (header, targetMask);

    auto packageFolder = getPackageFolder (header);
    auto workFolder = getWorkFolder (header);

    // The item id names a folder of the stage area: it stays there.
    auto stageArea = settings != nullptr ? settings->stageAreaPath : juce::String();
    // checkBelow gets the part below its base and answers with an empty string when nothing is
    // wrong. Cutting by length works because getPackageFolder puts the stage area in front.
    auto refused = PathGuard::checkBelow (stageArea, packageFolder.substring (stageArea.length()));

    if (refused.isEmpty())
        refused = PathGuard::checkBelow (packageFolder, workFolder.substring (packageFolder.length()));

    if (refused.isNotEmpty())
        return refusePath ("Stage folder " + workFolder, refused);

    WinePaths::toHost (packageFolder).createDirectory();

    // Has to follow the checks above, since a whole tree is deleted. Files left by an earlier run
    // would otherwise mix with the new ones; the archives lie one level up and survive.
    if (auto work = WinePaths::toHost (workFolder); work.exists())
        PathGuard::deleteTree (work);

    juce::StringArray processed;

    for (auto* item : header.explicitItems)
    {
        auto result = downloadAndUnpackItem (*item, header, processed, workFolder, packageFolder);

        if (result.isNotEmpty())
            return result;
    }

    for (auto* item : header.updateItems)
    {
        auto result = downloadAndUnpackItem (*item, header, processed, workFolder, packageFolder);

        if (result.isNotEmpty())
            return result;
    }

    if (stopRequested())
        return "ASTATUS100";

    if (header.dependencies.size() > 0)
        log ("Installing dependencies ...");

    for (auto* dependency : header.dependencies)
    {
        if (stopRequested())
            return "ASTATUS100";

        // An external installer, or a package with explicit items, goes without the engine
        // dependency. A package that has just update items still gets it.
        if (dependency->itemId == "ENGINE" && (header.itemTypeFlag == "I" || header.explicitItems.size() > 0))
            continue;

        auto result = installDependency (userName, password, *dependency, targetMask, header);

        if (result.isNotEmpty())
            return result;

        if (stopRequested())
            return "ASTATUS100";
    }

    return {};
}

// The primary provider must be at index 0, and the others are appended behind it. On failure the
// list stays as it was, so the caller's loop ends after the primary.
void Session::addAlternateProviders (juce::StringArray& providers)
{
    // Only a list answered for this archive's primary provider may serve it.
    auto outcome = requestAlternateProviders (providers[0]);

    if (outcome.failed())
    {
        log ("No alternate providers: " + outcome.getErrorMessage());
        return;
    }

    providers.addArray (getAlternateProviders());
}

//==============================================================================
juce::String Session::downloadAndUnpackItem (const InstallItem& item, InstallHeader& header,
                                             juce::StringArray& processed,
                                             const juce::String& workFolder, const juce::String& packageFolder)
{
    // Gets the item's archive unless it is there already, then unpacks. If unpacking fails in a
    // way a new download may cure, the user is asked, the archive is thrown away and the loop goes
    // round again.
    if (stopRequested())
        return "ASTATUS100";

    const auto archive = packageFolder + item.packedId + ".zip";
    const auto archiveSize = item.packedSize * bytesPerMegabyte;

    // The archive stays in the package folder, and what is unpacked stays in the work folder.
    auto refused = PathGuard::checkBelow (packageFolder, item.packedId + ".zip");
    auto unpacked = item.componentPathId.endsWithChar ('*') ? item.componentPathId.dropLastCharacters (1)
                                                            : item.componentPathId;

    if (refused.isEmpty() && (unpacked.isNotEmpty() || ! item.componentPathId.endsWithChar ('*')))
        refused = PathGuard::checkBelow (workFolder, unpacked);

    if (refused.isNotEmpty())
        return refusePath ("Archive " + archive + ", entry " + item.componentPathId, refused);

    // pass counts the answers that are neither cancel nor retry, and the third one gives up. A
    // retry isn't counted, so it can be repeated without limit.
    for (int pass = 0;;)
    {
        auto archiveFile = WinePaths::toHost (archive);

        if (! processed.contains (item.packedId) && ! archiveFile.exists())
        {
            auto start = juce::Time::getMillisecondCounterHiRes();
            juce::StringArray providers { item.providerAddress };
            bool succeeded = false;
            int errorCode = 0;
            juce::int64 furthest = 0;

            // size() is read anew each round because addAlternateProviders lengthens the list
            // while the loop runs.
            for (int i = 0; i < providers.size() && ! succeeded; ++i)
            {
                // The primary address is not downloaded from here, but it is still needed for the
                // question. The continue passes by the same call at the loop's end, so the
                // question is asked once.
                if (i == 0 && settings != nullptr && settings->ignorePrimaryProvider)
                {
                    log ("Ignoring primary provider ...");
                    addAlternateProviders (providers);
                    continue;
                }

                if (i == 0)
                    log ("Downloading file (primary provider address) " + item.packedId + " ...");
                else
                    log ("Downloading file (alternate provider address " + juce::String (i) + ") " + item.packedId + " ...");

                log ("Provider address: " + providers[i]);

                // Three tries per provider; a try that took the file further than any before by
                // at least progressBytes (the line dropped, the rest follows) is no failed try.
                for (int attempt = 0; attempt < 3 && ! succeeded; ++attempt)
                {
                    auto before = downloadedBytes;
                    bool success = false;
                    errorCode = 0;

                    // Archives come from web providers only, never from local files.
                    if (! CurlEasy::isWebAddress (providers[i]))
                    {
                        log ("Provider address refused (not http or https): " + providers[i]);
                        // Leaves the tries but not the provider loop: repeating can't change the
                        // address, while an alternate may still serve.
                        break;
                    }

                    juce::int64 fileLength = 0;

                    // Written before the download thread starts, which reads it in its reports.
                    downloadPart = (header.itemShortDesc + " " + header.detailReleaseIds[0]).trim();

                    {
                        // A file that broke off continues where it stopped, from this provider
                        // or another one of the same archive.
                        URLDownloadThread::Resume resume { true, providers };
                        // The thread gets pointers to success, errorCode and downloadedBytes, so
                        // the wait must be over before they are read, and the locals must outlive
                        // the thread object.
                        URLDownloadThread download ("download", messageContext, this, providers[i], archive,
                                                    progressCallback, totalBytes, &downloadedBytes,
                                                    workerThread, &success, &errorCode,
                                                    maximumArchiveBytes (item.packedSize), resume);
                        transfers.waitFor (download, TransferRunner::WaitForm::block);

                        if (download.getStartOffset() > 0)
                            log ("Download continued from byte " + juce::String (download.getStartOffset()));

                        if (download.getStartOverReason().isNotEmpty())
                            log ("Download started over: " + download.getStartOverReason());

                        if (! success && download.getFailure().isNotEmpty())
                            log ("Download error: " + download.getFailure());

                        fileLength = download.getFileLength();
                    }

                    // A cancelled download reports success without a file.
                    if (stopRequested())
                    {
                        downloadedBytes = before;
                        return "ASTATUS100";
                    }

                    if (success)
                    {
                        succeeded = true;
                    }
                    else
                    {
                        // Gives back what the failed try added to the counter, or the progress
                        // would count those bytes twice.
                        downloadedBytes = before;

                        // A first break at 5242880 bytes passes, as 1048576 are asked for; the
                        // decrement cancels the loop's increment and the try is free. The next one
                        // must reach 6291456 to be free again. furthest carries over to the next
                        // provider, and a try with an error code always counts.
                        if (fileLength >= furthest + progressBytes && errorCode == 0)
                        {
                            log ("Download broke off at byte " + juce::String (fileLength) + " - trying again");
                            furthest = fileLength;
                            --attempt;
                        }
                    }
                }

                if (! succeeded && i == 0)
                    addAlternateProviders (providers);
            }

            // A stop during the question for alternate providers is no failed download.
            if (stopRequested())
                return "ASTATUS100";

            // errorCode is that of the last try. A 1 leads to the same status as a failed write
            // while unpacking.
            if (! succeeded)
                return errorCode == 1 ? "ASTATUS106" : "ASTATUS102";

            log ("Elapsed time: " + juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0) + " seconds");
            processed.addIfNotAlreadyThere (item.packedId);
        }
        else
        {
            // An archive found on disk counts as downloaded so that the progress can still reach
            // totalBytes; a second item from the same archive adds nothing.
            if (! processed.contains (item.packedId))
            {
                processed.add (item.packedId);
                downloadedBytes += archiveSize;
            }

            log ("Downloading file " + item.packedId + " ... already exists - skipped!");
        }

        log ("Unpacking file(s): " + item.componentPathId);

        ArchiveUnpacker unpacker (archive);
        juce::String failedName, error;

        // The unpacked files are copied on into the item's folder: they must fit there too.
        unpacker.setDestinationFolders ({ itemFolder (item, header, productFolderFor (header, {})) });

        // failedName ends up in the question to the user. For a prefix the unpacker has to report
        // which entry failed; for a single entry it is the path itself.
        if (! item.componentPathId.endsWithChar ('*'))
        {
            failedName = item.componentPathId;
            error = unpacker.extractEntry (item.componentPathId, workFolder);
        }
        else
        {
            error = unpacker.extractPrefix (item.componentPathId.dropLastCharacters (1), workFolder, failedName);
        }

        if (error.isEmpty())
            return {};

        log ("Unpacking failed: " + error);

        // The archive is sound and the stage area refuses the files (a full disk): a new
        // download would not help, and the archive stays for the next attempt.
        switch (unpacker.getLastFailure())
        {
            case ArchiveUnpacker::Failure::writeFailed:  return "ASTATUS106";

            // Said as it is (an encrypted entry, a method this version can't unpack, files that
            // would not fit): the same archive would come again.
            case ArchiveUnpacker::Failure::unsupported:
            case ArchiveUnpacker::Failure::noSpace:      return "ASTATUS101 " + error;

            case ArchiveUnpacker::Failure::none:
            case ArchiveUnpacker::Failure::damaged:      break;
        }

        auto answer = askUser ("MSG003;" + archive + ";" + failedName);

        if (stopRequested())
            return "ASTATUS100";

        if (answer == answerCancel)
            return "ASTATUS101 Installation canceled";

        // The file and its id in processed must both go, since either one alone would make the
        // next round skip the download. A directory at that path is left alone.
        if (auto archiveFile = WinePaths::toHost (archive); ! archiveFile.isDirectory())
            archiveFile.deleteFile();

        processed.removeString (item.packedId);
        // Takes back what the download or the skip added, so the next round counts the archive
        // afresh.
        downloadedBytes -= archiveSize;

        if (answer != answerRetry)
            ++pass;

        if (pass >= 3)
            return "ASTATUS101 Installation canceled";
    }
}
