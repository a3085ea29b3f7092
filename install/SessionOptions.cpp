/*
 * Fills the install queue with a product's key and update keys for the options already present
 * beside it, ahead of the job itself. The install form asks the server for the product's header;
 * the update form does the same for one history file and calls itself for the options listed
 * there. A call queues its key before it sends its request, and a key already present ends that
 * branch, which is what lets the recursion finish.
 */
#include "server/Session.h"
#include "server/JsonText.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/InstallQueue.h"
#include "install/PathGuard.h"
#include "platform/WinePaths.h"

namespace
{
    using HeaderPointer = std::unique_ptr<InstallHeader, void (*) (InstallHeader*)>;

    bool historyFileExists (const juce::String& path)
    {
        auto file = WinePaths::toHost (path);
        return file != juce::File() && file.existsAsFile();
    }
}

juce::String Session::analyzeOptionDependencies (const juce::String& userName, const juce::String& password,
                                                 const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                                                 const juce::String& masterId)
{
    log ("Session::analyzeOptionDependencies() - INSTALL mode");

    auto& queue = getInstallQueue();

    if (! InstallQueue::addIfAbsent (queue, InstallQueue::makeInstallKey (itemId, grantMaskNum, targetMaskNum, masterId)))
        return {};

    HeaderPointer header (nullptr, &InstallHeader::deleteInstallHeader);
    bool renewalFailed = false;
    auto result = retrieveHeader ("/getOrvelantRetrieveNew", [&]
    {
        return makeRetrieveNewBody (itemId, grantMaskNum, targetMaskNum);
    }, userName, password, header, renewalFailed);

    if (result == "STATUS700" || result == "ASTATUS100")
        return result;

    // Server errors are left to the job itself: the key stays queued and its run reports them.
    if (renewalFailed || header == nullptr)
        return {};

    auto folder = resolvePathVariable (header->targetPathId, targetMaskNum);
    // The same form of key as the update overload builds, so an option that leads back to this
    // product and release meets it there and returns.
    auto ownKey = InstallQueue::makeUpdateKey (folder + HistoryFile::fileNameFor (header->targetMasterId),
                                               header->detailReleaseIds[0]);

    // The product's own update key guards against options that lead back to it.
    if (InstallQueue::addIfAbsent (queue, ownKey))
    {
        for (auto* option : header->options)
        {
            auto path = folder + HistoryFile::fileNameFor (option->targetMasterId);

            // The name is checked before the disk is asked. Options without a history file beside
            // the product are skipped, and the result is dropped, so one option's failed request
            // doesn't end the walk.
            if (isOptionHistory (folder, option->targetMasterId) && historyFileExists (path))
                analyzeOptionDependencies (userName, password, option->releaseId, path);
        }

        // Taken out again because the install key queued above already stands for this product.
        // Only the call that added it removes it.
        InstallQueue::remove (queue, ownKey);
    }

    return {};
}

juce::String Session::analyzeOptionDependencies (const juce::String& userName, const juce::String& password,
                                                 const juce::String& releaseId, const juce::String& historyPath)
{
    log ("Session::analyzeOptionDependencies() - UPDATE mode");

    // Path and release together form the key: if A lists B and B lists A with the same release,
    // the second visit to A returns here.
    if (! InstallQueue::addIfAbsent (getInstallQueue(), InstallQueue::makeUpdateKey (historyPath, releaseId)))
        return {};

    auto historyText = HistoryFile::loadText (historyPath);

    HeaderPointer header (nullptr, &InstallHeader::deleteInstallHeader);
    bool renewalFailed = false;
    auto result = retrieveHeader ("/getOrvelantRetrieveUpdate", [&]
    {
        // Built anew for each attempt, so a renewed token gets into the repeated request; the
        // history text was read once and stays the same.
        return tokenBodyStart() + ",\"history\":" + HistoryFile::asBodyValue (historyText)
             + ",\"releaseId\":\"" + JsonText::escape (releaseId)
             + "\",\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}";
    }, userName, password, header, renewalFailed);

    if (result == "STATUS700" || result == "ASTATUS100")
        return result;

    if (renewalFailed || header == nullptr)
        return {};

    auto folder = HistoryFile::folderOf (historyPath) + "/";

    for (auto* option : header->options)
    {
        auto path = folder + HistoryFile::fileNameFor (option->targetMasterId);

        if (isOptionHistory (folder, option->targetMasterId) && historyFileExists (path))
            analyzeOptionDependencies (userName, password, option->releaseId, path);
    }

    return {};
}

bool Session::isOptionHistory (const juce::String& folder, const juce::String& targetMasterId)
{
    // An option's history file lies beside the product's; a name that leads elsewhere is no option.
    auto refused = PathGuard::checkBelow (folder, HistoryFile::fileNameFor (targetMasterId));

    if (refused.isNotEmpty())
        log ("Option refused: " + refused);

    return refused.isEmpty();
}
