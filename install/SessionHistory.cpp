/*
 * Turns the server's answer into an InstallHeader and later puts the history object from it on
 * disk as the record of the product. loadInstallHeader parses the envelope, stops at the first
 * missing part and copies fields and item lists into the header. writeHistoryFile writes or
 * removes the record; for type "A" it first backs up the old one and sets the remembered fields.
 * restoreRememberedHistory relies on those fields, so it has to come after such a call. Loading
 * and writing return an empty string on success and a message otherwise.
 */
#include "server/Session.h"
#include "settings/BoundedParser.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/PathGuard.h"
#include "install/PathVariables.h"
#include "platform/CheckedFile.h"
#include "platform/PlatformAccess.h"
#include "platform/PlatformFiles.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"
#include "settings/AppFolders.h"
#include "settings/JXWrapper.h"

namespace
{
    // A missing member, or a value that is no object, gives an empty string, so callers needn't
    // test first.
    juce::String text (const juce::var& object, const char* name)
    {
        return object.getProperty (name, {}).toString();
    }

    /** true for JSON true and for anything that converts to the integer 1 ("1" too). */
    bool flag (const juce::var& object, const char* name)
    {
        // Text goes through getIntValue: " 1 " is true, but the word "true" converts to 0 and is
        // false. A missing member is false.
        auto value = object.getProperty (name, {});
        return value.isString() ? value.toString().trim().getIntValue() == 1 : (int) value == 1;
    }

    int number (const juce::var& object, const char* name)
    {
        auto value = object.getProperty (name, {});
        return value.isString() ? value.toString().trim().getIntValue() : (int) value;
    }

    // Takes a number or text such as "12.5". A missing size gives 0, for which maximumArchiveBytes
    // returns -1.
    float megabytes (const juce::var& object, const char* name)
    {
        auto value = object.getProperty (name, {});
        return value.isString() ? value.toString().trim().getFloatValue() : (float) (double) value;
    }

    // Adds nothing when the list is missing or no array. The switches are tested at run time, so
    // the item type needs providerAddress and targetMagicNum even where both are off, as for the
    // delete items.
    template <typename ItemType>
    void readItems (const juce::var& list, juce::OwnedArray<ItemType>& target, bool withProvider, bool withMagic)
    {
        if (auto* items = list.getArray())
        {
            for (auto& o : *items)
            {
                auto* item = target.add (new ItemType());
                item->componentId     = text (o, "componentId");
                item->componentTypeId = text (o, "componentTypeId");
                item->componentPathId = text (o, "componentPathId");
                item->packedId        = text (o, "packedId");
                item->packedSize      = megabytes (o, "packedSize");

                if (withProvider)
                    item->providerAddress = text (o, "providerAddress");

                item->targetPathId    = text (o, "targetPathId");

                if (withMagic)
                    item->targetMagicNum = text (o, "targetMagicNum");

                item->executable      = flag (o, "executable");
            }
        }
    }

    int sizeOf (const juce::var& list)
    {
        auto* a = list.getArray();
        return a != nullptr ? a->size() : 0;
    }
}

//==============================================================================
juce::String Session::loadInstallHeader (const juce::String& answer, InstallHeader& header)
{
    // The header is filled step by step, so after a failure it may hold part of the values and
    // must not be used for an install.
    log ("Session::loadInstallHeader()");

    auto parsed = BoundedParser::parseJson (answer, header.response);

    if (parsed.failed())
        return parsed.getErrorMessage();

    auto& response = header.response;
    auto* members = response.getDynamicObject();

    // Only an object can be an envelope: an array, a number or a blank is no answer at all.
    if (members == nullptr)
        return "Internal - loadInstallHeader() failed - the answer is not an envelope";

    // Whatever doesn't convert to 1, a missing member included, is a refusal. The status code is
    // read before that test because it becomes the return value.
    header.retSuccess = number (response, "retSuccess") == 1;
    header.retStatusCode = text (response, "retStatusCode");
    header.executionTime = text (response, "executionTime");

    // A refusal is a failure whether or not it names a status code.
    if (! header.retSuccess)
        return header.retStatusCode.trim().isNotEmpty() ? header.retStatusCode
                                                        : "Internal - loadInstallHeader() failed - refused without a status code";

    // The payload is found by position, not by name: it is the fourth member, index 3, so the
    // order inside the envelope matters.
    if (members->getProperties().size() < 4)
        return "Internal - loadInstallHeader() failed - retObject is missing";

    auto retObject = members->getProperties().getValueAt (3);

    if (retObject.getDynamicObject() == nullptr)
        return "Internal - loadInstallHeader() failed - retObject is missing";

    auto history = retObject.getProperty ("history", {});

    if (history.getDynamicObject() == nullptr || ServerEnvelope::valueToText (history).isEmpty())
        return "Internal - loadInstallHeader() failed - empty history object";

    // writeHistoryFile writes this object and not the fields copied below. A var shares its object
    // instead of copying it, so a later change to it would end up in the record.
    header.history = history;

    header.itemId          = text (history, "itemId");
    header.itemTypeId      = text (history, "itemTypeId");
    header.releaseMasterId = text (history, "releaseMasterId");
    header.itemTypeFlag    = text (history, "itemTypeFlag");
    header.itemDeveloperId = text (history, "itemDeveloperId");
    header.grantMaskNum    = number (history, "grantMaskNum");
    header.targetMaskNum   = number (history, "targetMaskNum");
    header.itemShortDesc   = text (history, "itemShortDesc");
    header.releaseLongDesc = text (history, "releaseLongDesc");
    header.category        = text (history, "category");
    header.itemDate        = text (history, "itemDate");
    header.targetPathId    = text (history, "targetPathId");

    // The release id marks an external installer, and "I" replaces the type the server sent.
    // downloadAndUnpackItems tests for it when it leaves out the ENGINE dependency.
    if (header.releaseMasterId.containsIgnoreCase ("INSTALLER-"))
    {
        header.itemTypeFlag = "I";

        // Two installers get a fixed target; with other ids the one from the answer stays.
        if (header.releaseMasterId.equalsIgnoreCase ("INSTALLER-TAVLINSYSTEMWIDE"))
            header.targetPathId = "$TAVLINSYSTEMWIDE\\";

        if (header.releaseMasterId.equalsIgnoreCase ("INSTALLER-TAVLINSPHERESYSTEMWIDE"))
            header.targetPathId = "$TAVLINSPHERESYSTEMWIDE\\";

        log ("External installer detected!");
    }

    auto detail = history.getProperty ("detail", {});

    // The first id becomes part of the download's progress text. Without a list nothing is added,
    // and index 0 of an empty StringArray reads as an empty string.
    if (auto* items = detail.getProperty ("items", {}).getArray())
        for (auto& item : *items)
            header.detailReleaseIds.add (text (item, "releaseId"));

    // Comes from detail, not from history itself. The name of the history file is made from it, as
    // is the ORV entry that completeDeleteList adds for an uninstall.
    header.targetMasterId = text (detail, "targetMasterId");

    if (auto* options = history.getProperty ("option", {}).getArray())
    {
        for (auto& o : *options)
        {
            auto* option = header.options.add (new OptionItem());
            option->releaseId = text (o, "releaseId");
            option->targetMasterId = text (o, "targetMasterId");
        }
    }

    auto explicitList = retObject.getProperty ("explicit", {});
    log (juce::String (sizeOf (explicitList)) + " EXPLICIT items");
    // Explicit and update items are downloaded and so carry a provider; the magic number is read
    // for update items alone.
    readItems (explicitList, header.explicitItems, true, false);

    auto deleteList = retObject.getProperty ("delete", {});
    log (juce::String (sizeOf (deleteList)) + " DELETE items");
    readItems (deleteList, header.deleteItems, false, false);

    auto updateList = retObject.getProperty ("update", {});
    log (juce::String (sizeOf (updateList)) + " UPDATE items");
    readItems (updateList, header.updateItems, true, true);

    if (auto* dependencies = retObject.getProperty ("dependency", {}).getArray())
    {
        for (auto& d : *dependencies)
        {
            auto* dependency = header.dependencies.add (new DependencyItem());
            dependency->itemId = text (d, "itemId");
            dependency->toReleaseId = text (d, "toReleaseId");
            dependency->keepGreatest = flag (d, "keepGreatest");
        }
    }

    return {};
}

void Session::deleteInstallHeader (InstallHeader* header)
{
    InstallHeader::deleteInstallHeader (header);
}

juce::String Session::readHistoryReleaseId (const juce::String& historyPath)
{
    return HistoryFile::readReleaseId (historyPath);
}

juce::String Session::readHistoryItemId (const juce::String& historyPath)
{
    return HistoryFile::readItemId (historyPath);
}

//==============================================================================
juce::String Session::resolvePathVariable (const juce::String& variable, int targetMask) const
{
    // The flags are taken at the moment of the call, so they must be set before a path is
    // resolved. Without settings the result is empty.
    PathVariables::ProductKind kind;
    kind.s3 = s3Flag;
    kind.sorvex = sorvexFlag;
    kind.s4 = s4Flag;
    kind.a14 = a14Flag;

    return settings != nullptr ? PathVariables::resolve (variable, targetMask, *settings, kind) : juce::String();
}

// vendor is cleared first, so no value from an earlier call remains. An empty return covers an
// unreadable file, another root and a missing MAGIC alike.
juce::String Session::readMagicAndVendor (const juce::String& path, juce::String& vendor)
{
    vendor.clear();
    JXWrapper document (WinePaths::toHost (path));

    if (document.getNotation() == JXWrapper::none || document.rootName() != "MASTER")
        return {};

    // In JSON, MASTER is a member that has to be entered before its values can be read.
    if (document.getNotation() == JXWrapper::json)
        document.enter ("MASTER");

    juce::String magic;

    if (document.has ("MAGIC"))
        magic = document.getString ("MAGIC");

    if (document.has ("VENDOR"))
        vendor = document.getString ("VENDOR");

    return magic;
}

void Session::clearReadOnly (const juce::String& path)
{
    if (PlatformFiles::isReadOnly (path))
        PlatformFiles::setReadOnly (path, false);
}

//==============================================================================
juce::String Session::writeHistoryFile (InstallHeader& header, const juce::String& productFolder)
{
    // A framework that was not installed leaves no record, and that counts as success.
    if (header.itemTypeFlag == "F" && frameworkNotInstalled)
        return {};

    auto folder = (sorvexFlag && header.itemTypeFlag == "N") ? resolvePathVariable ("$REPOSITORY\\", header.targetMaskNum)
                                                             : productFolder;
    auto fileName = HistoryFile::fileNameFor (header.targetMasterId);
    auto historyPath = folder + fileName;
    auto workFolder = getWorkFolder (header);

    // The name is derived from the server's targetMasterId, so it is checked before the file is
    // touched.
    if (auto refused = PathGuard::checkBelow (folder, fileName); refused.isNotEmpty())
        return refusePath ("History file " + historyPath, refused);

    // The object goes to disk as the server sent it; check that it survives the round trip.
    auto historyText = HistoryFile::toText (header.history);
    juce::var reparsed;

    // Tells the user but doesn't end the job: the answer isn't evaluated and the steps below go
    // on.
    if (historyText.isEmpty() || juce::JSON::parse (historyText, reparsed).failed())
    {
        auto message = "ERROR: corrupted JSON found when writting history file\n\nComponent: "
                     + header.history.getProperty ("itemId", {}).toString();
        log (message);
        askUser (message);
    }

    auto historyFile = WinePaths::toHost (historyPath);

    // The old record comes back if the job never ends (the engine placement that follows, say).
    if (auto noted = noteChange (historyPath); noted.isNotEmpty())
        return "History file could not be written - " + historyPath + " (" + noted + ")";

    // For a file name "Foo.x" the backup is "Foo.orv_bck" in the work folder. rememberedBackupMade
    // stays false when there is no old record, which tells restoreRememberedHistory to remove the
    // new one instead.
    if (header.itemTypeFlag == "A")
    {
        rememberedHistoryName = fileName.upToLastOccurrenceOf (".", false, false);
        rememberedBackupPath = workFolder + rememberedHistoryName + ".orv_bck";
        rememberedHistoryPath = historyPath;
        rememberedBackupMade = false;

        if (auto refused = PathGuard::checkBelow (workFolder, rememberedHistoryName + ".orv_bck"); refused.isNotEmpty())
            return refusePath ("History backup " + rememberedBackupPath, refused);

        if (historyFile.existsAsFile())
        {
            auto backup = WinePaths::toHost (rememberedBackupPath);
            clearReadOnly (rememberedBackupPath);
            backup.getParentDirectory().createDirectory();
            // Without a backup the old record could not come back if the engine fails.
            for (;;)
            {
                // An empty string means the copy succeeded. After a failure askCopyQuestion
                // decides: an empty result leads to another try, any other text ends the job.
                auto copied = CheckedFile::copy (historyFile, backup);
                rememberedBackupMade = copied.isEmpty();

                if (rememberedBackupMade)
                    break;

                log ("History backup could not be written: " + rememberedBackupPath);

                if (auto ended = askCopyQuestion (copied, fileName, backup.getFileName()); ended.isNotEmpty())
                    return ended;
            }
        }
    }

    // Comes after the backup, so the record of a type "A" item can be brought back after an
    // uninstall too.
    if (installMode == uninstallJob)
    {
        clearReadOnly (historyPath);

        // A missing file is fine, as nothing is left to remove; a directory in its place or a
        // failed deletion is an error.
        if (historyFile.isDirectory() || (historyFile.existsAsFile() && ! historyFile.deleteFile()))
        {
            log ("History file could not be removed: " + historyPath);
            return "History file could not be removed - " + historyPath;
        }
    }
    else
    {
        historyFile.getParentDirectory().createDirectory();

        log ("Writing history file " + historyPath);

        // The old record stays whole until the new one is on disk; a failure asks like a copy.
        for (;;)
        {
            // Asks and repeats as for the backup. The file name goes into the question twice
            // because no second file is involved.
            auto written = CheckedFile::writeText (historyFile, historyText);

            if (written.isEmpty())
                break;

            log ("History file could not be written: " + historyPath);

            if (auto ended = askCopyQuestion (written, fileName, fileName); ended.isNotEmpty())
                return ended;
        }
    }

    if ((s3Flag || sorvexFlag || s4Flag) && settings != nullptr)
        AppFolders::publishRepositoryPath (*settings);

    // Left out for an uninstall, which has no need to open up S4.xml.
    if (sorvexFlag && header.itemTypeFlag == "N" && installMode != uninstallJob)
        PlatformAccess::grantFullAccessToUsers (resolvePathVariable ("$PLUGIN\\", header.targetMaskNum) + "S4.xml");

    if (installMode != uninstallJob)
        log ("History file " + historyPath + " saved");

    return {};
}

void Session::restoreRememberedHistory()
{
    // The backup lies in the work folder, which downloadAndUnpackItems deletes when it starts on
    // the same folder, so restoring has to happen before that. Failures are just logged; the
    // caller isn't told.
    auto historyFile = WinePaths::toHost (rememberedHistoryPath);

    if (rememberedBackupMade)
    {
        // A read-only record would refuse to be overwritten by the copy.
        clearReadOnly (rememberedHistoryPath);

        if (auto copied = CheckedFile::copy (WinePaths::toHost (rememberedBackupPath), historyFile); copied.isEmpty())
            log ("History file " + rememberedHistoryPath + " restored");
        else
            log ("History file could not be restored: " + rememberedHistoryPath + " (" + copied + ")");
    }
    else
    {
        // A fresh install: the product is not installed without its engine.
        if (! historyFile.existsAsFile() || historyFile.deleteFile())
            log ("History file " + rememberedHistoryPath + " removed");
        else
            log ("History file could not be removed: " + rememberedHistoryPath);
    }
}
