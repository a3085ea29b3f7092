#include "server/Session.h"
#include "settings/BoundedParser.h"
#include "server/JsonText.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "install/JobJournal.h"
#include "install/PathGuard.h"
#include "platform/CheckedFile.h"
#include "server/PartialDownload.h"
#include "platform/KnownFolders.h"
#include "platform/WinePaths.h"

namespace
{
    using HeaderPointer = std::unique_ptr<InstallHeader, void (*) (InstallHeader*)>;

    HeaderPointer noHeader()    { return HeaderPointer (nullptr, &InstallHeader::deleteInstallHeader); }

    /** Ends the job's lock and journal however the job returns. */
    struct JobScope
    {
        std::function<void()> end;
        ~JobScope()     { end(); }
    };
}

//==============================================================================
bool Session::stopRequested() const
{
    return workerThread != nullptr && workerThread->threadShouldExit();
}

int Session::askUser (const juce::String& text)
{
    if (messageCallback == nullptr)
    {
        // Nobody can answer: a question is taken as cancelled rather than waited for forever.
        log ("No one to answer: " + text);
        messageAnswer = answerCancel;
        return answerCancel;
    }

    answerGiven = false;
    waitingForAnswer = true;
    messageCallback (messageContext, *this, text);

    if (workerThread != nullptr)
    {
        // An answer or a stop wakes the worker (both notify it); the wait is sliced anyway, so
        // a stop that comes without a notify still ends it within a tenth of a second.
        while (! answerGiven.load() && ! workerThread->threadShouldExit())
            workerThread->wait (100);
    }

    waitingForAnswer = false;

    if (workerThread != nullptr && ! answerGiven.load())
    {
        log ("Job stopped while waiting for an answer");
        messageAnswer = answerCancel;
        return answerCancel;
    }

    return messageAnswer.load();
}

void Session::answerMessage (int buttonCode)
{
    messageAnswer = buttonCode;
    answerGiven = true;

    if (workerThread != nullptr)
        workerThread->notify();
}

void Session::setProductKind (bool s3, bool sorvex, bool s4, bool a14)
{
    s3Flag = s3;
    sorvexFlag = sorvex;
    s4Flag = s4;
    a14Flag = a14;
}

//==============================================================================
juce::String Session::makeRetrieveNewBody (const juce::String& itemId, int grantMaskNum, int targetMaskNum) const
{
    return tokenBodyStart() + ",\"history\":null,\"releaseId\":null,\"itemId\":\"" + JsonText::escape (itemId)
         + "\",\"grantMaskNum\":\"" + juce::String (grantMaskNum)
         + "\",\"targetMaskNum\":\"" + juce::String (targetMaskNum) + "\"}";
}

juce::String Session::fetchInstallHeader (const juce::String& path, const juce::String& body, HeaderPointer& header)
{
    auto address = makeRequestAddress (path);

    log ("Request URL: " + address);
    logMasked ("Request POST data: ", body);

    juce::String failure;
    auto answer = transfers.fetchText (path, address, body, TransferRunner::WaitForm::block, &failure);
    lastAnswer = answer;
    logMasked ("Response: ", answer + "\n");

    // The user's own Stop is no missing answer.
    if (stopRequested())
        return "ASTATUS100";

    if (answer.trim().isEmpty())
    {
        if (failure.isNotEmpty())
            log ("Request error: " + failure);

        return "STATUS700";
    }

    header.reset (new InstallHeader());
    return loadInstallHeader (answer, *header);
}

juce::String Session::retrieveHeader (const juce::String& path, const std::function<juce::String()>& makeBody,
                                      const juce::String& userName, const juce::String& password,
                                      HeaderPointer& header, bool& renewalFailed)
{
    renewalFailed = false;

    for (int renewals = 0;; ++renewals)
    {
        auto result = fetchInstallHeader (path, makeBody(), header);

        // A token that keeps expiring ends the request after a few renewals.
        if (result != "STATUS604" || renewals >= maxTokenRenewals)
            return result;

        header.reset();
        auto renewal = renewToken (userName, password);

        if (renewal.failed())
        {
            renewalFailed = true;
            return renewal.getErrorMessage();
        }
    }
}

void Session::readProductKindFromHistory (const juce::String& historyText, int& targetMask)
{
    juce::var history;
    BoundedParser::parseJson (historyText, history);

    auto maskValue = history.getProperty ("targetMaskNum", {});
    targetMask = maskValue.isString() ? maskValue.toString().getIntValue() : (int) maskValue;

    auto flag = history.getProperty ("itemTypeFlag", {}).toString();
    s4Flag = flag == "4";
    s3Flag = flag == "3";
    sorvexFlag = flag == "N";
    a14Flag = false;
}

void Session::purgeWorkFolders()
{
    purgeStageArea (false);
}

void Session::purgeInterruptedJobs()
{
    purgeStageArea (true);
}

void Session::purgeStageArea (bool partialDownloadsToo)
{
    if (settings == nullptr)
        return;

    auto stageArea = WinePaths::toHost (settings->stageAreaPath);

    if (stageArea == juce::File() || ! stageArea.isDirectory())
        return;

    // Work folders are named UUID + "temp" + the batch index; nothing else goes. The walk and
    // the deletes never enter a link, so a link left in a work folder can't make them endless
    // or reach outside the stage area.
    auto prefix = settings->uuid + tempWord;

    // The engine's binaries are copied there to be patched and removed once placed; what a job
    // that never ended left there is of no use.
    auto resourcesName = settings->uuid + "VST3Resources";

    // A download writes its archive as packedId + ".tmp" in the package folder (stage area,
    // item kind, item id), with a ".resume" record beside it while it can be continued, and
    // renames it once complete; the program's temporary folder is not a package folder.
    auto temporaryFolder = WinePaths::toHost (settings->getTemporaryFolder());

    auto isWorkFolder = [&prefix] (const juce::File& folder)
    {
        auto name = folder.getFileName();
        return name.startsWithIgnoreCase (prefix) && name.length() > prefix.length()
                && name.substring (prefix.length()).containsOnly ("0123456789");
    };

    // The walk doesn't enter the work folders it deletes: a library's holds tens of thousands of files.
    for (auto& entry : PathGuard::listTree (stageArea, true, [&] (const juce::File& f) { return ! isWorkFolder (f); }))
    {
        if (entry.isDirectory())
        {
            if (isWorkFolder (entry))
                PathGuard::deleteTree (entry);
            else if (partialDownloadsToo && entry.getFileName().equalsIgnoreCase (resourcesName))
                for (auto& leftover : PathGuard::listTree (entry))
                    leftover.deleteFile();
        }
        else if (partialDownloadsToo && (entry.hasFileExtension ("tmp;resume") || CheckedFile::isTemporaryName (entry.getFileName())))
        {
            auto packageFolder = entry.getParentDirectory();

            if (packageFolder.getParentDirectory().getParentDirectory() != stageArea
                 || packageFolder.isAChildOf (temporaryFolder))
                continue;

            // A download that can be continued stays, with its record, for the next job (a
            // record's own temporary file, left by a kill while it was written, goes).
            auto partial = entry.withFileExtension (".tmp");

            if (CheckedFile::isTemporaryName (entry.getFileName()))
            {
                entry.deleteFile();
                continue;
            }

            PartialDownload::Record record;

            if (PartialDownload::readRecord (PartialDownload::recordFileFor (partial), record)
                 && partial.existsAsFile() && partial.getSize() >= record.synced)
                continue;

            entry.deleteFile();
        }
    }
}

juce::String Session::recoverInterruptedJob()
{
    if (settings == nullptr)
        return {};

    auto stageArea = WinePaths::toHost (settings->stageAreaPath);

    // A job of another running program owns the stage area and the journal: neither is touched.
    if (! jobLock.tryAcquire (stageArea) && jobLock.isHeldElsewhere())
    {
        log ("Session::recoverInterruptedJob() - another program is running a job in the stage area");
        return {};
    }

    auto product = JobJournal::rollBack (getJournalFolder(), logCallback);
    purgeInterruptedJobs();
    jobLock.release();

    if (product.isEmpty())
        return {};

    log ("Interrupted job rolled back: " + product);
    return "The last installation of " + product + " did not finish: Orvelant Desktop was ended before it"
           " was complete.\n\n" + product + " has been restored to the release that was installed before.";
}

juce::File Session::getJournalFolder() const
{
    auto applicationData = WinePaths::toHost (KnownFolders::getApplicationData() + "\\Brenholt\\Orvelant\\");
    return JobJournal::folderFor (applicationData, settings != nullptr ? settings->stageAreaPath : juce::String());
}

juce::String Session::beginJob()
{
    if (settings == nullptr)
        return {};

    auto stageArea = WinePaths::toHost (settings->stageAreaPath);
    stageArea.createDirectory();

    if (! jobLock.tryAcquire (stageArea))
    {
        if (jobLock.isHeldElsewhere())
        {
            log ("Session - " + juce::String (anotherInstanceInstalling));
            return anotherInstanceInstalling;
        }

        // No stage area to lock: the job fails on its own where it needs one.
        log ("Session - no job lock in the stage area " + settings->stageAreaPath);
    }

    journal = std::make_unique<JobJournal> (getJournalFolder());
    return {};
}

void Session::endJob()
{
    if (journal != nullptr)
        journal->finish();

    journal.reset();
    jobLock.release();
}

void Session::setJournalProduct (const InstallHeader& header)
{
    if (journal != nullptr)
        journal->setProduct (header.itemShortDesc.isNotEmpty() ? header.itemShortDesc : header.itemId);
}

juce::String Session::noteChanges (const juce::Array<juce::File>& hostTargets)
{
    if (journal == nullptr || hostTargets.isEmpty())
        return {};

    auto result = journal->noteChanges (hostTargets);

    if (result.isNotEmpty())
        log ("Job journal: " + result);

    return result;
}

juce::String Session::noteChange (const juce::String& path)
{
    return noteChanges ({ WinePaths::toHost (path) });
}

void Session::forgetRememberedHistory()
{
    rememberedHistoryName.clear();
    rememberedBackupPath.clear();
    rememberedHistoryPath.clear();
    rememberedBackupMade = false;
}

juce::String Session::finishJob (juce::String result)
{
    if (frameworkNotInstalled)
        askUser ("MSG002");

    purgeWorkFolders();
    return result;
}

//==============================================================================
juce::String Session::installProduct (const juce::String& userName, const juce::String& password,
                                      const juce::String& itemId, int grantMaskNum, int targetMaskNum)
{
    log ("Session::installProduct()");
    frameworkNotInstalled = false;
    forgetRememberedHistory();

    if (auto refused = beginJob(); refused.isNotEmpty())
        return refused;

    JobScope scope { [this] { endJob(); } };

    auto header = noHeader();
    bool renewalFailed = false;
    auto result = retrieveHeader ("/getOrvelantRetrieveNew", [&]
    {
        return makeRetrieveNewBody (itemId, grantMaskNum, targetMaskNum);
    }, userName, password, header, renewalFailed);

    if (result.isNotEmpty())
        return result;

    logParsed ("Parsed response data", header->response);
    setJournalProduct (*header);

    totalBytes = 0.0f;
    downloadedBytes = 0.0f;
    installMode = installJob;

    result = downloadAndUnpackItems (userName, password, *header, targetMaskNum);

    if (result.isEmpty())
        result = installAllComponents (*header, {});

    header.reset();
    return finishJob (result);
}

juce::String Session::installProductUpdate (const juce::String& userName, const juce::String& password,
                                            const juce::String& releaseId, const juce::String& historyPath)
{
    log ("Session::installProductUpdate()");
    frameworkNotInstalled = false;

    if (auto refused = beginJob(); refused.isNotEmpty())
        return refused;

    JobScope scope { [this] { endJob(); } };

    // Like an install, an update whose request failed has changed nothing on disk: no purge.
    bool retrieved = false;
    auto result = runHistoryJob ("/getOrvelantRetrieveUpdate", "\"" + JsonText::escape (releaseId) + "\"",
                                 updateJob, userName, password, historyPath, retrieved);

    return retrieved ? finishJob (result) : result;
}

juce::String Session::uninstall (const juce::String& userName, const juce::String& password,
                                 const juce::String& historyPath)
{
    log ("Session::uninstall()");

    if (auto refused = beginJob(); refused.isNotEmpty())
        return refused;

    JobScope scope { [this] { endJob(); } };

    bool retrieved = false;
    return runHistoryJob ("/getOrvelantRetrieveUninstaller", "null", uninstallJob, userName, password, historyPath,
                          retrieved);
}

juce::String Session::runHistoryJob (const juce::String& requestPath, const juce::String& releaseValue, int mode,
                                     const juce::String& userName, const juce::String& password,
                                     const juce::String& historyPath, bool& retrieved)
{
    retrieved = false;
    forgetRememberedHistory();
    auto historyText = HistoryFile::loadText (historyPath);
    auto header = noHeader();
    bool renewalFailed = false;
    auto result = retrieveHeader (requestPath, [&]
    {
        return tokenBodyStart() + ",\"history\":" + HistoryFile::asBodyValue (historyText)
             + ",\"releaseId\":" + releaseValue + ",\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}";
    }, userName, password, header, renewalFailed);

    if (result.isNotEmpty())
        return result;

    retrieved = true;
    logParsed ("Parsed response data", header->response);
    setJournalProduct (*header);

    int targetMask = 0;
    readProductKindFromHistory (historyText, targetMask);

    totalBytes = 0.0f;
    downloadedBytes = 0.0f;
    installMode = mode;

    result = downloadAndUnpackItems (userName, password, *header, targetMask);

    if (result.isEmpty())
        result = installAllComponents (*header, historyPath);

    return result;
}
