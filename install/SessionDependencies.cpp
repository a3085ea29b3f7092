/*
 * Fetches what a product depends on and places the engine's files into the product.
 * installDependency asks the server for a dependency's header; a framework goes on to
 * installFramework, which looks at the history on disk and asks for an update. The resulting
 * header is hung below its parent, and its items are downloaded and unpacked. When
 * installComponent later meets an engine header, installEngineDependencyComponent places the
 * unpacked files once for each matching item of the parent, through placeEngineFile, with that
 * product's names, magic number and vendor. An empty result means success.
 */
#include "server/Session.h"
#include "settings/BoundedParser.h"
#include "server/JsonText.h"
#include "install/EnginePlacement.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/PathGuard.h"
#include "install/OrvelantSetupMaker.h"
#include "install/PathVariables.h"
#include "install/SetupItem.h"
#include "server/ReleaseVersion.h"
#include "platform/SystemEnvironment.h"
#include "platform/SystemInfo.h"
#include "platform/CheckedFile.h"
#include "platform/WinePaths.h"

namespace
{
    using HeaderPointer = std::unique_ptr<InstallHeader, void (*) (InstallHeader*)>;

    // The deleter is a function pointer, so even an empty pointer must be given one; a header put
    // in later is then freed by deleteInstallHeader.
    HeaderPointer noHeader()    { return HeaderPointer (nullptr, &InstallHeader::deleteInstallHeader); }

    // Added to the target mask to ask for another engine type: 0x10 becomes 0x1010 for the legacy
    // engine and 0x2010 for the experimental one.
    constexpr int legacyEngineBit = 0x1000;
    constexpr int experimentalEngineBit = 0x2000;

    // installDependency takes any value other than these two as a request for the experimental
    // engine.
    enum EngineType
    {
        standardEngine = 1,
        legacyEngine = 2
    };

    /** Where frameworks go once the system folders are left for them. */
    const char* const frameworkFolder32 = "c:\\Program Files (x86)\\Brenholt\\Framework\\";
    const char* const frameworkFolder64 = "c:\\Program Files\\Brenholt\\Framework\\";

    /** The engine's own VST3 placeholders, which take the place of the setup maker's. */
    const char* const engineSignature = "qEl9";
    const char* const engineNamePattern = "QELSORVEXVST3";

    // All of the bits must be set, not just one: for bits 0x6, a mask of 0x7 passes and 0x4 does
    // not.
    bool hasBits (int mask, int bits)      { return (mask & bits) == bits; }

    void deleteFolderIfPresent (const juce::String& windowsPath)
    {
        auto folder = WinePaths::toHost (windowsPath);

        if (folder != juce::File() && folder.exists())
            PathGuard::deleteTree (folder);
    }

    /** A VST3 bundle keeps one binary layout: the new one ("x86-win", "x86_64-win") or the old
        one ("Win32", "x64"), whichever the placed file belongs to. */
    void keepOneBundleLayout (const juce::String& bundle, const juce::String& filePath)
    {
        // Neither new folder name contains the other, so both are tested. Both widths of the kept
        // layout stay: placing a file from "x86_64-win" removes "x64" and "Win32" but not
        // "x86-win".
        if (filePath.containsIgnoreCase ("x86-win") || filePath.containsIgnoreCase ("x86_64-win"))
        {
            deleteFolderIfPresent (bundle + "/Contents/x64");
            deleteFolderIfPresent (bundle + "/Contents/Win32");
        }
        else
        {
            deleteFolderIfPresent (bundle + "/Contents/x86_64-win");
            deleteFolderIfPresent (bundle + "/Contents/x86-win");
        }
    }
}

//==============================================================================
juce::String Session::installDependency (const juce::String& userName, const juce::String& password,
                                         const DependencyItem& dependency, int targetMask, InstallHeader& parent)
{
    log ("Session::installDependency (" + dependency.itemId + ")");

    // The engine type the user chose goes first; the standard engine is the fallback.
    juce::Array<int> masks;
    // Only the engine has alternatives. For other dependencies masks holds the plain target mask
    // alone, and the loop below runs once.
    const bool alternative = dependency.itemId == "ENGINE" && settings != nullptr
                              && settings->engineType != standardEngine;

    if (alternative)
    {
        if (settings->engineType == legacyEngine)
        {
            log ("Session::installDependency(" + dependency.itemId + ") - legacy engine requested");
            masks.add (targetMask | legacyEngineBit);
        }
        else
        {
            log ("Session::installDependency(" + dependency.itemId + ") - experimental engine requested");
            masks.add (targetMask | experimentalEngineBit);
        }
    }

    masks.add (targetMask);

    auto header = noHeader();
    juce::String result;

    for (int i = 0; i < masks.size(); ++i)
    {
        const auto mask = masks[i];
        bool renewalFailed = false;

        // The body is passed as a function, so each call of it puts in the token that
        // tokenBodyStart() gives at that moment.
        result = retrieveHeader ("/getOrvelantRetrieveHisto", [&]
        {
            return tokenBodyStart() + ",\"history\":null,\"releaseId\":\"" + JsonText::escape (dependency.toReleaseId)
                 + "\",\"itemId\":\"" + JsonText::escape (dependency.itemId)
                 + "\",\"grantMaskNum\":null,\"targetMaskNum\":\"" + juce::String (mask) + "\"}";
        }, userName, password, header, renewalFailed);

        // The standard engine is tried only when the server answered with a header that reports no
        // success. A missing header, a failed token renewal or a stop would not be cured by
        // another mask, so these end the loop.
        if (! alternative || header == nullptr || renewalFailed || result == "ASTATUS100" || header->retSuccess)
            break;

        // Only the first, alternative answer is thrown away. After the last mask the header and
        // its result are kept for the code below.
        if (i == 0)
        {
            header.reset();
            log ("Engine type not available (" + juce::String (mask) + ") - installing standard engine");
        }
    }

    if (result.isNotEmpty())
        return result;

    // A framework's first header serves only for its folder, master id and default history.
    // installFramework fetches a second one, which is the one that joins the parent; this one is
    // freed on return.
    if (header->itemTypeFlag == "F")
        return installFramework (userName, password, dependency, targetMask, *header, parent);

    logParsed ("Parsed response data", header->response);

    // Released first, or the local pointer would delete a header the parent still holds. It joins
    // the parent before the download, so it stays there if the download fails.
    auto* dependencyHeader = header.release();
    parent.addSubHeader (dependencyHeader);
    return downloadAndUnpackItems (userName, password, *dependencyHeader, targetMask);
}

juce::String Session::installFramework (const juce::String& userName, const juce::String& password,
                                        const DependencyItem& dependency, int targetMask,
                                        InstallHeader& histoHeader, InstallHeader& parent)
{
    auto folder = resolvePathVariable (histoHeader.targetPathId, histoHeader.targetMaskNum);

    if (folder.isEmpty() || settings == nullptr)
        return "Framework " + dependency.itemId + " names no known folder: " + histoHeader.targetPathId;

    // The history file's name is appended directly, so the folder must end with a separator:
    // "c:\Foo" becomes "c:\Foo\".
    if (! folder.endsWithChar ('\\') && ! folder.endsWithChar ('/'))
        folder << "\\";

    const auto historyPath = folder + HistoryFile::fileNameFor (histoHeader.targetMasterId);

    // A pass is repeated only after a token renewal, and then reads the history file again. The
    // other paths return from within the loop.
    for (int renewals = 0;; ++renewals)
    {
        auto historyFile = WinePaths::toHost (historyPath);
        const bool present = historyFile != juce::File() && historyFile.exists();

        // Frameworks leave the system folders for a folder of their own.
        if (! present && (historyPath.containsIgnoreCase ("SysWOW64") || historyPath.containsIgnoreCase ("System32")
                            || historyPath.containsIgnoreCase ("Sysnative")))
        {
            settings->system32Path = frameworkFolder32;
            settings->system64Path = SystemInfo::is64BitWindows() ? frameworkFolder64 : frameworkFolder32;
        }

        if (historyPath.containsIgnoreCase ("Framework"))
        {
            addFolderToSystemPath (settings->system32Path);
            addFolderToSystemPath (settings->system64Path);
        }

        juce::String historyText;
        bool usable = false;

        if (present)
        {
            log ("Framework history file used: " + historyPath);
            historyText = HistoryFile::loadText (historyPath);

            // Only an object goes into the request body, as the file stands.
            juce::var parsed;
            // Valid JSON is not enough: "[1]" parses but is no object, and would not do as the
            // value of "history" in the request.
            usable = historyText.isNotEmpty() && BoundedParser::parseJson (historyText, parsed).wasOk()
                      && parsed.getDynamicObject() != nullptr;

            if (! usable)
            {
                // The user is only told; the answer is not used, and the job goes on with the
                // default history.
                auto notice = juce::String (historyText.isEmpty() ? "Empty" : "Corrupted")
                            + " framework history file will be recreated";
                log (notice);
                askUser (notice);
            }
        }

        if (usable && dependency.keepGreatest)
        {
            // With 1.4 asked for and 1.6 installed, nothing is fetched and the empty result counts
            // as success. Equal versions go on to the request, and so does an older one when
            // keepGreatest is not set.
            auto installed = readHistoryReleaseId (historyPath);

            if (ReleaseVersion::compare (dependency.toReleaseId, installed) < 0)
            {
                log ("Installed framework is newer (" + installed + ") and will not be overwritten with "
                     + dependency.toReleaseId);
                return {};
            }
        }

        if (! usable)
            log ("Framework history file not found, using defaults");

        const auto path = juce::String ("/getOrvelantRetrieveUpdate");
        // A usable history file goes into the request as it stands, with item and mask null.
        // Without one, the history from the first header is sent, and the item id and target mask
        // are given explicitly.
        const auto body = usable
            ? tokenBodyStart() + ",\"history\":" + historyText + ",\"releaseId\":\"" + JsonText::escape (dependency.toReleaseId)
                  + "\",\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}"
            : tokenBodyStart() + ",\"history\":" + HistoryFile::toText (histoHeader.history)
                  + ",\"releaseId\":\"" + JsonText::escape (dependency.toReleaseId)
                  + "\",\"itemId\":\"" + JsonText::escape (dependency.itemId)
                  + "\",\"grantMaskNum\":null,\"targetMaskNum\":" + juce::String (targetMask) + "}";

        auto updateHeader = noHeader();
        auto result = fetchInstallHeader (path, body, updateHeader);

        // A renewed token starts the check over; a token that keeps expiring ends it.
        if (result == "STATUS604" && renewals < maxTokenRenewals)
        {
            updateHeader.reset();
            auto renewal = renewToken (userName, password);

            if (renewal.failed())
                return renewal.getErrorMessage();

            continue;
        }

        if (result.isNotEmpty())
            return result;

        logParsed ("Parsed response data", updateHeader->response);

        auto* frameworkHeader = updateHeader.release();
        parent.addSubHeader (frameworkHeader);
        return downloadAndUnpackItems (userName, password, *frameworkHeader, targetMask);
    }
}

void Session::addFolderToSystemPath (const juce::String& folder)
{
    // Like the registry write it stands for, a failure here is not reported.
    SystemEnvironment::addFolderToSystemPath (folder);
}

//==============================================================================
juce::String Session::getMagic (const juce::String& xmlPath, const juce::String& productName, juce::String& vendor)
{
    // The values cached while the product's XML files were copied come first. When the product has
    // no magic number there, vendor may have been emptied by the lookup, and the file is read for
    // both.
    if (magicByName.size() > 0)
    {
        auto magic = magicByName[productName];
        vendor = vendorByName[productName];

        if (magic.isNotEmpty())
        {
            log ("Magic " + magic + " reused");
            return magic;
        }
    }

    auto magic = readMagicAndVendor (xmlPath, vendor);
    log ("Magic " + magic + " read from file " + xmlPath);
    return magic;
}

juce::String Session::installEngineDependencyComponent (InstallHeader& engineHeader, const juce::String& workFolderPath)
{
    log ("Session::installEngineDependencyComponent()");

    auto* parent = engineHeader.getParentHeader();

    // The files are named and placed after the parent's items, so a header without a parent has
    // nothing to work on.
    if (parent == nullptr)
        return "Component " + engineHeader.itemId + " serves no product";

    // The patched copy of an engine binary waits here, beside the work folder.
    const auto resourcesFolder = getPackageFolder (engineHeader) + (settings != nullptr ? settings->uuid : juce::String())
                               + "VST3Resources/";

    if (auto resources = WinePaths::toHost (resourcesFolder); ! resources.exists())
        resources.createDirectory();

    auto productFolder = resolvePathVariable (parent->targetPathId, parent->targetMaskNum);
    log ("Component " + engineHeader.itemId + " will update component " + parent->itemId);

    const auto workFolder = workFolderPath.replaceCharacter ('/', '\\');
    const auto hostWorkFolder = WinePaths::toHost (workFolderPath);
    juce::Array<SetupItem> setupItems;

    for (auto* component : parent->updateItems)
    {
        if (stopRequested())
            return "ASTATUS100";

        // With this flag set, each component may have a target folder of its own, so the folder is
        // resolved anew for each item.
        if (sorvexFlag)
            productFolder = resolvePathVariable (component->targetPathId, parent->targetMaskNum);

        if (component->componentTypeId != engineHeader.itemTypeId)
            continue;

        log ("File to update: " + component->componentPathId);

        // The first update item gives EnginePlacement the engine's name, so an empty list has to
        // be caught before getFirst() is used.
        if (engineHeader.updateItems.isEmpty())
            return "Component " + engineHeader.itemId + " has no files to place for " + component->componentPathId;

        // workFolder and the file paths below use backslashes too, so destinationFor gets all its
        // paths with the same separator.
        productFolder = productFolder.replaceCharacter ('/', '\\');

        const EnginePlacement names (engineHeader.updateItems.getFirst()->componentPathId, component->componentPathId);
        juce::String vendor;
        auto magic = getMagic (productFolder + names.xmlName, names.productName, vendor);

        if (s4Flag)
        {
            SetupItem item;
            item.magic = magic;
            item.name = names.productName;
            // The vendor from the XML file gives way to the parent's developer id when it is empty
            // or contains this name.
            item.vendor = (vendor.isEmpty() || vendor.containsIgnoreCase ("Brenholt")) ? parent->itemDeveloperId : vendor;
            setupItems.add (item);
        }

        auto files = PathGuard::listTree (hostWorkFolder);
        // Sorted, so the files are placed in an order that does not depend on the listing.
        files.sort();

        for (auto& file : files)
        {
            auto filePath = workFolder + file.getRelativePathFrom (hostWorkFolder).replaceCharacter ('/', '\\');
            // The whole work folder is placed again for each matching component. vendor goes by
            // reference: a default set for one file holds for the component's later files, but not
            // for the setup item collected above.
            auto result = placeEngineFile (engineHeader, *parent, file, filePath,
                                           names.destinationFor (filePath, workFolder, productFolder),
                                           names, productFolder, resourcesFolder, magic, vendor);

            if (result.isNotEmpty())
                return result;
        }
    }

    if (s4Flag && ! setupItems.isEmpty())
    {
        // Setups are made once, after the files of all components are in place; an error in
        // placing one returns before this.
        auto made = makeSetups (setupItems);

        if (made.failed())
            return made.getErrorMessage();
    }

    return {};
}

juce::String Session::placeEngineFile (InstallHeader& engineHeader, const InstallHeader& parent,
                                       const juce::File& file, const juce::String& filePath, juce::String destination,
                                       const EnginePlacement& names, const juce::String& productFolder,
                                       const juce::String& resourcesFolder, const juce::String& magic,
                                       juce::String& vendor)
{
    const auto fileName = file.getFileName();

    // Names from the engine's and the product's items: the copy stays in the product's folder.
    if (auto refused = PathGuard::checkInside (destination, { productFolder }); refused.isNotEmpty())
        return refusePath ("Installing file " + filePath + " to " + destination, refused);

    log ("Installing file " + filePath + " to " + destination);

    if (auto folder = WinePaths::toHost (destination).getParentDirectory(); ! folder.exists())
        folder.createDirectory();

    const auto mask = parent.targetMaskNum;

    if (hasBits (mask, PathVariables::aax | PathVariables::pluginA))
    {
        if (fileName == "velta.aaxplugin")
            destination = names.renameBinary (destination, fileName, "velta.aaxplugin", ".aaxplugin");
        else
            destination = names.renameBinary (destination, fileName, "velta x86.aaxplugin", ".aaxplugin");
    }

    juce::String source = filePath, patchedCopy;

    if (hasBits (mask, PathVariables::vst3 | PathVariables::pluginA))
    {
        const auto bundle = productFolder + names.bundleName;
        const bool vst3Binary = file.getFileExtension() == ".vst3";

        // The bundle name comes from the items, and keepOneBundleLayout deletes folders below the
        // bundle, so the name is checked before anything can be removed.
        if (auto refused = PathGuard::checkBelow (productFolder, names.bundleName); refused.isNotEmpty())
            return refusePath ("Bundle " + bundle, refused);

        // The bundle's other layout may go below: what is there now comes back if the job never ends.
        if (auto noted = noteChange (bundle); noted.isNotEmpty())
            return "Job journal - " + noted;

        if (fileName.startsWithIgnoreCase ("S4") && vst3Binary)
            keepOneBundleLayout (bundle, filePath);

        if (fileName.startsWithIgnoreCase ("Qel") && vst3Binary)
        {
            // The patch goes into a copy, which leaves the unpacked binary as it was: the next
            // component of the same parent needs it with its own magic number.
            patchedCopy = resourcesFolder + names.productName + ".vst3";

            if (auto refused = PathGuard::checkBelow (resourcesFolder, names.productName + ".vst3"); refused.isNotEmpty())
                return refusePath ("Patched copy " + patchedCopy, refused);

            // The copy that gets patched: a short one would be placed as the product's binary.
            for (;;)
            {
                clearReadOnly (patchedCopy);
                auto copied = CheckedFile::copy (file, WinePaths::toHost (patchedCopy));

                if (copied.isEmpty())
                    break;

                // An empty result means retry, and the loop copies again from the start. A cancel
                // or a stop leaves before the patch and before the other layout is removed.
                if (auto ended = askCopyQuestion (copied, fileName, names.productName + ".vst3"); ended.isNotEmpty())
                    return ended;
            }

            if (vendor.isEmpty())
                vendor = "Velta";

            int major = 0, minor = 0;
            // Two folders up and across: for ".../Contents/x86_64-win/Qel.vst3" the version is
            // read from ".../Contents/Resources/Version.txt".
            EnginePlacement::readVersion (file.getParentDirectory().getParentDirectory()
                                              .getChildFile ("Resources").getChildFile ("Version.txt"),
                                          major, minor);

            // 1.9 and 2.2 are patched, 2.3 and 3.0 are not. Values left at 0 count as an old
            // version, so the binary is patched.
            if (major < 2 || (major == 2 && minor < 3))
            {
                SetupDescription noSetup;
                OrvelantSetupMaker maker (*this, noSetup);
                maker.patchVST3 (patchedCopy, engineSignature, engineNamePattern, magic, vendor);
            }
            else
            {
                log ("Patching of VST3 engine skipped (QEL version >= 2.3.x)");
            }

            // The copy is placed whether or not it was patched. The other layout goes only now,
            // when the copy is complete.
            source = patchedCopy;
            keepOneBundleLayout (bundle, filePath);
        }

        if (fileName == "Qel.vst3")
            destination = names.renameBinary (destination, fileName, "Qel.vst3", ".vst3");
        else
            destination = names.renameBinary (destination, fileName, "Qel x86.vst3", ".vst3");
    }

    if (auto refused = PathGuard::checkInside (destination, { productFolder }); refused.isNotEmpty())
        return refusePath ("Installing file " + filePath + " to " + destination, refused);

    messageAnswer = answerRetry;
    // The engine's header is passed on, so its type flag, not the parent's, decides whether a
    // failed copy is ignored.
    auto result = copyWithRetry (engineHeader, source, destination, fileName,
                                 EnginePlacement::lastElement (destination));

    // Deleted only after a successful result. A copy left behind by a failure is made writable and
    // copied over the next time.
    if (result.isEmpty() && patchedCopy.isNotEmpty())
    {
        clearReadOnly (patchedCopy);
        WinePaths::toHost (patchedCopy).deleteFile();
    }

    return result;
}
