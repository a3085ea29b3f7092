#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "settings/LogCallback.h"
#include "settings/SettingsBlock.h"
#include "CatalogueEntry.h"
#include "InstalledProduct.h"
#include "ServerEnvelope.h"
#include "TransferRunner.h"
#include "URLDownloadThread.h"
#include "platform/StageAreaLock.h"

class Scanner;
class InstallHeader;
class JobJournal;
struct InstallItem;
struct DependencyItem;
struct SetupItem;
struct EnginePlacement;

/**
    The client of the store server, and the context of one install job.

    The controller owns one Session for the catalogue; every install job makes one of its own on
    its worker thread. A Session reads the token, the hash and the user's settings from the
    controller's settings block and writes every log line through its log callback.

    Every request follows one sequence (runRequest): the address is the server address +
    "/orvelant" + the request path, the body a one-line JSON text, and the answer a JSON
    envelope. Each request kind keeps its last exchange (answer, parsed answer, envelope
    members) until the next request of that kind. An answer "STATUS604" (bad token) renews the
    token with the user's credentials and sends the request again.

    The implementation is split by concern: Session.cpp (set-up and logging),
    SessionRequests.cpp (the request sequence and token renewal), SessionServerAddress.cpp
    (server address retrieval and vendor label), SessionProviders.cpp (alternate providers),
    SessionThumbnails.cpp (thumbnails), SessionCatalogue.cpp (purchased list), SessionSearch.cpp
    (search), SessionUpdates.cpp (user state and updates check), SessionProgramUpdate.cpp (the
    program's version check and the download of its update).

    The install engine: SessionHistory.cpp (install headers and history files), SessionOptions.cpp
    (option analysis), SessionDownload.cpp (download and unpack), SessionComponents.cpp (placing
    and removing components), SessionInstall.cpp (install, update and uninstall jobs and the
    job's channels to the message thread).
*/
class Session
{
public:
    /** @param settings     the controller's settings block; must outlive the session
        @param logCallback  where every log line goes */
    Session (SettingsBlock* settings, LogCallback logCallback);
    ~Session();

    //==============================================================================
    /** The server address every request goes to (scheme and host, no trailing slash). */
    void setServerAddress (const juce::String& address);
    juce::String getServerAddress() const                  { return serverAddress; }

    /** The folder that keeps one picture per thumbnail identifier (Windows form or host path,
        ending with a separator). */
    void setThumbnailsFolder (const juce::String& folder)  { thumbnailsFolder = folder; }
    juce::String getThumbnailsFolder() const               { return thumbnailsFolder; }

    SettingsBlock* getSettings() const noexcept            { return settings; }

    /** The computer's identification: the volume number of drive c: as an unsigned decimal
        number, determined once when the session is created. */
    juce::String getComputerIdentification() const          { return computerIdentification; }

    /** The logon name of the current user, determined once when the session is created. */
    juce::String getOperatingSystemUserName() const         { return operatingSystemUserName; }
    const LogCallback& getLogCallback() const noexcept     { return logCallback; }

    //==============================================================================
    /** Writes one line to the log. */
    void log (const juce::String& message) const;

    /** Writes prefix + text with the values of password, token and hash masked. */
    void logMasked (const juce::String& prefix, const juce::String& text) const;

    /** Writes the heading, a line break and the parsed answer as multi-line JSON, masked. */
    void logParsed (const juce::String& heading, const juce::var& parsed) const;

    //==============================================================================
    /** One request of the store protocol, as runRequest sends it. */
    struct Request
    {
        juce::String path;                          /**< e.g. "/getOrvelantVendor"; also the thread's name */
        std::function<juce::String()> makeBody;     /**< built anew for every send (the token may have
                                                         changed); null or empty means a GET */
        std::function<juce::Result()> load;         /**< parses the exchange's answer */
        TransferRunner::WaitForm wait = TransferRunner::WaitForm::pump;
        bool logResponse = true;                    /**< log "Response: " + answer */
        bool renewToken = true;                     /**< renew and repeat on "STATUS604" */
        juce::String userName, password;            /**< credentials for the renewal */
    };

    /** The request sequence: logs "Request URL: " and "Request POST data: " (masked), sends,
        keeps the answer in the exchange, logs "Response: " when asked, fails with "ASTATUS100"
        when the job was stopped and with "STATUS700" on an empty answer (logging why as
        "Request error: "), else returns what load returns; on "STATUS604" renews the token and
        sends again (a few rounds at most). The caller logs the entry and the parsed lines. */
    juce::Result runRequest (const Request& request, ServerExchange& exchange);

    /** Sends several requests at once, a few at a time (TransferRunner::fetchTexts), then reads
        each answer in the requests' order through the exchange as runRequest reads one, and
        calls done with the request's index and outcome while the exchange still holds its
        answer. A request whose answer asks for a new token goes again alone through runRequest,
        which renews the token first. */
    void runRequests (const std::vector<Request>& requests, ServerExchange& exchange,
                      const std::function<void (size_t, const juce::Result&)>& done);

    /** How many requests runRequests keeps in flight. */
    static constexpr int maxRequestsAtOnce = 6;

    /** The same, running the transfer through another requester's runner (ServerTasks). */
    juce::Result runRequest (const Request& request, ServerExchange& exchange, TransferRunner& runner);

    /** Logs in again with the given credentials and the current hash (TokenServerTask). */
    juce::Result renewToken (const juce::String& userName, const juce::String& password);

    /** The server address + "/orvelant" + path. */
    juce::String makeRequestAddress (const juce::String& path) const;

    /** {"token":"<token>"}: the start of every token body, without the closing brace. */
    juce::String tokenBodyStart() const;

    /** The window is closing: stops the request thread that is running, if any, and
        starts no other one (see TransferRunner::close). */
    void stopRequestThread()                        { transfers.close(); }

    /** True once the job's worker thread was asked to exit: every request of the job then ends
        at once (its transfers take the worker as their cancel source) with "ASTATUS100". */
    bool stopRequested() const;

    /** The runner of this session's transfer threads (also for the install engine's downloads). */
    TransferRunner& getTransferRunner() noexcept    { return transfers; }

    /** Most renew-and-repeat rounds of one request. */
    static constexpr int maxTokenRenewals = 3;

    //==============================================================================
    /** Asks the server which address to use ("/getOrvelantRetrieveServerAddress", a GET);
        blocks even on the message thread. */
    juce::Result requestServerAddress();
    juce::Result loadServerAddress();
    juce::String getRetrievedServerAddress() const  { return retrievedServerAddress; }
    const ServerExchange& getServerAddressExchange() const noexcept   { return serverAddressExchange; }

    //==============================================================================
    /** The download address of program updates (set by the version check). */
    void setPrimaryProviderAddress (const juce::String& address)      { primaryProviderAddress = address; }
    juce::String getPrimaryProviderAddress() const                     { return primaryProviderAddress; }

    /** Asks for the providers to try after the given one failed; blocks. */
    juce::Result requestAlternateProviders (const juce::String& providerAddress);
    juce::Result loadAlternateProviders (const juce::String& providerAddress);
    const juce::StringArray& getAlternateProviders() const noexcept   { return alternateProviders; }
    const ServerExchange& getProvidersExchange() const noexcept       { return providersExchange; }

    //==============================================================================
    /** Asks for the vendor label after a login; renews the token with these credentials. */
    juce::Result requestOrvelantVendor (const juce::String& userName, const juce::String& password);
    juce::Result loadVendor();
    juce::String getVendorLabel() const                                { return vendorLabel; }
    void clearVendorLabel()                                            { vendorLabel.clear(); }

    /** Forgets everything of the user logged in: the token and renewal hash, the vendor label
        and every list fetched for them (purchased, all items, search hits, installed products).
        The next user starts from nothing the previous one was shown. */
    void forgetUser();
    const ServerExchange& getVendorExchange() const noexcept          { return vendorExchange; }

    //==============================================================================
    /** Makes sure the thumbnails folder holds a valid picture for the identifier: an invalid
        local file is deleted, a missing one fetched from the server's media path. */
    void downloadThumbnail (const juce::String& identifier);

    /** The local file of an identifier: the thumbnails folder + the text after the last "/" or
        "\"; empty when that name can't be a file name. */
    juce::String getThumbnailPath (const juce::String& identifier) const;

    //==============================================================================
    /** Fetches the products the user owns ("/getOrvelantPurchased") into the purchased view list
        (toPurchasedView true) or the all-items list; optimize is sent as optimizePurchasedView.
        A failed fetch leaves the list as it was. */
    juce::Result requestPurchasedList (const juce::String& userName, const juce::String& password,
                                       bool toPurchasedView, bool optimize);

    /** Parses the last purchased answer into the selected list, sorted by name ignoring case,
        fetching each record's thumbnail as it is read. */
    juce::Result loadPurchased (bool toPurchasedView);

    const juce::OwnedArray<CatalogueEntry>& getPurchasedViewList() const noexcept  { return purchasedViewList; }
    const juce::OwnedArray<CatalogueEntry>& getAllItemsList() const noexcept       { return allItemsList; }
    const ServerExchange& getPurchasedExchange() const noexcept                     { return purchasedExchange; }

    //==============================================================================
    /** Searches the catalogue for the typed text ("/getOrvelantRetrieveQuery"); the text is
        sent JSON-escaped. A failed search leaves the previous hits. */
    juce::Result requestSearch (const juce::String& userName, const juce::String& password,
                                const juce::String& searchText);

    /** Parses the last search answer into the hits, in server order. */
    juce::Result loadSearchResults();

    const juce::OwnedArray<CatalogueEntry>& getSearchHits() const noexcept  { return searchHits; }
    const ServerExchange& getSearchExchange() const noexcept                { return searchExchange; }

    //==============================================================================
    /** Tells the server which descriptor files the scanner found ("/getOrvelantMap") and
        rebuilds the installed products from its answers; the paths go out in chunks of at most
        CHUNKSIZE. Every new entry with a history file gets its updates check; a chunk's checks go
        out together, a few at a time, once its answer has been read. */
    juce::Result requestUserState (const juce::String& userName, const juce::String& password,
                                   const Scanner& scanner);

    /** The same for a list of descriptor paths (Windows form). */
    juce::Result requestUserState (const juce::String& userName, const juce::String& password,
                                   const juce::StringArray& productFiles);

    /** Parses the last user-state answer and merges it into the installed products. */
    juce::Result loadUserState();

    /** Asks which releases the entry recorded in the history file can go to
        ("/getOrvelantUpdates") and fills the available updates with the answer. */
    juce::Result checkForUpdatesOrv (AvailableUpdates& updates, const juce::String& userName,
                                     const juce::String& password, const juce::String& historyPath);

    /** One entry's updates check: its history file, and the updates its answer fills. */
    struct UpdatesCheck
    {
        AvailableUpdates* updates;
        juce::String historyPath;
    };

    /** The same for several entries, their requests sent a few at a time (runRequests). A
        check that gets no answer marks its entry's updates failed, with why; the last check's
        outcome goes to lastOutcome when it is given. */
    void checkForUpdatesOrv (const std::vector<UpdatesCheck>& checks, const juce::String& userName,
                             const juce::String& password, juce::Result* lastOutcome = nullptr);

    /** Parses the last updates answer into the available updates. */
    juce::Result loadUpdates (AvailableUpdates& updates);

    const juce::OwnedArray<InstalledProduct>& getInstalledProducts() const noexcept  { return installedProducts; }
    const juce::StringArray& getUserStateItems() const noexcept                        { return userStateItems; }
    const ServerExchange& getUserStateExchange() const noexcept                        { return userStateExchange; }
    const ServerExchange& getUpdatesExchange() const noexcept                          { return updatesExchange; }

    /** {"masterId":"<path>"}: one item of a user-state body, the path JSON-escaped. */
    static juce::String makeUserStateItem (const juce::String& path);

    //==============================================================================
    /** What "/getOrvelantVersion" answered for an update channel. */
    struct ProgramUpdateRecord
    {
        juce::String id;                        /**< orvelant_id */
        juce::String version;                   /**< orvelant_version, e.g. "2.6.040" */
        juce::String description;               /**< orvelant_desc */
        juce::String windowsProviderAddress;    /**< orvelant_provider_address_win: the archive to download */
        juce::String macProviderAddress;        /**< orvelant_provider_address_mac */
    };

    /** Asks which program version is current on the update channel ("/getOrvelantVersion",
        no token); pumps the message loop on the message thread. */
    juce::Result checkForProgramUpdate (int channel);

    /** Parses the last version answer into the program update record. */
    juce::Result loadProgramUpdate();

    const ProgramUpdateRecord& getProgramUpdate() const noexcept       { return programUpdate; }
    const ServerExchange& getProgramUpdateExchange() const noexcept    { return programUpdateExchange; }

    /** Downloads the archive of the version last checked (the alternate providers as fallback)
        into the stage area, unpacks it and writes the update script (ProgramUpdateFiles). Runs on
        the update thread; asking that thread to exit stops the download.
        Fails with "ASTATUS106" (stage area not writable), "ASTATUS102" (download failed),
        "ASTATUS100" (stopped) or a message about a damaged archive. */
    juce::Result installProgramUpdate();


    //==============================================================================
    // The install engine. A job's worker thread makes a Session of its own, wires it up with
    // the setters below and calls one of installProduct, installProductUpdate, uninstall or
    // analyzeOptionDependencies. Results are texts: empty on success, else a status code
    // ("STATUS...", "ASTATUS...") or a message.

    enum InstallMode
    {
        noJob            = 0,
        installJob       = 1,
        updateJob        = 2,
        uninstallJob     = 3
    };

    /** Button codes of the answers to the job's questions. */
    enum AnswerCode
    {
        answerOk          = 1,
        answerCancel      = 2,
        answerRetry       = 16,
        answerTimedRetry  = 128
    };

    /** Sends a question or notice ("MSG001;..." etc., or a plain text) towards the message
        thread, with the message context and this Session. The answer comes back through
        answerMessage, which also wakes the worker. */
    using MessageCallback = void (*) (void* messageContext, Session& session, const juce::String& text);

    /** The thread the job runs on: its exit flag is the stop request, its wake-up event the
        wait for answers. */
    void setWorkerThread (juce::Thread* thread)                         { workerThread = thread; }
    juce::Thread* getWorkerThread() const noexcept                      { return workerThread; }

    /** Who started the job (receives questions and progress events) and what kind of object
        that is (0 purchased strip, 1 updates strip, 2 product-info box, 4 the controller). */
    void setMessageContext (void* context, int kind)                    { messageContext = context; listenerKind = kind; }
    void* getMessageContext() const noexcept                            { return messageContext; }
    int getListenerKind() const noexcept                                { return listenerKind; }

    void setMessageCallback (MessageCallback callback)                  { messageCallback = callback; }
    void setProgressCallback (URLDownloadThread::ProgressCallback c)    { progressCallback = c; }

    /** The part of the job whose archive is coming in ("Engine 2.3.1"): set by the worker
        before each download starts, read by the download's progress reports. */
    juce::String getDownloadPart() const                                { return downloadPart; }

    /** The message-thread side's answer: stores the pressed button's code and wakes the worker. */
    void answerMessage (int buttonCode);
    int getMessageAnswer() const noexcept                               { return messageAnswer.load(); }

    /** Sends a question or notice through the message callback and waits on the worker thread
        until it is answered or the job is stopped. A stopped job's question counts as cancelled:
        the stop's wake-up is never taken for an answer. */
    int askUser (const juce::String& text);

    /** True while the worker waits in askUser for an answer. */
    bool isWaitingForAnswer() const noexcept                            { return waitingForAnswer.load(); }

    /** Position of the job in an install-all or update-all run (0 for a single job). */
    void setBatchIndex (int index)                                      { batchIndex = index; }

    /** The product-kind flags of the job, from the controller's job-kind flags. */
    void setProductKind (bool s3, bool sorvex, bool s4, bool a14);
    bool isS3() const noexcept                                          { return s3Flag; }
    bool isSorvex() const noexcept                                      { return sorvexFlag; }
    bool isS4() const noexcept                                          { return s4Flag; }
    bool isA14() const noexcept                                         { return a14Flag; }

    /** The S4 format variant (0, 1, 2, 4 or 8) handed on to the setup maker. */
    void setS4Variant (int variant)                                     { s4Variant = variant; }
    int getS4Variant() const noexcept                                   { return s4Variant; }

    /** The controller's installation queue and pending cache changes; without them the Session
        keeps lists of its own. Both must outlive the job. */
    void setInstallQueue (juce::StringArray* queue)                     { installQueueTarget = queue; }
    void setPendingCacheChanges (juce::StringArray* changes)            { pendingCacheChangesTarget = changes; }
    juce::StringArray& getInstallQueue() noexcept                       { return installQueueTarget != nullptr ? *installQueueTarget : ownInstallQueue; }
    juce::StringArray& getPendingCacheChanges() noexcept                { return pendingCacheChangesTarget != nullptr ? *pendingCacheChangesTarget : ownPendingCacheChanges; }

    /** Removes from the stage area what jobs that never reached their end left there (the
        program was killed, the machine went down): work folders and partial downloads. Only
        for the program's start, while no job runs. */
    void purgeInterruptedJobs();

    /** The program's start, while none of its jobs runs: unless another process is running a
        job in the stage area, rolls back what a job that never ended had changed (its journal)
        and purges what it left in the stage area. Returns the message for the user when a
        product was restored, else empty text. */
    juce::String recoverInterruptedJob();

    /** The answer to a job while another process runs one in the same stage area. */
    static constexpr const char* anotherInstanceInstalling =
        "Another Orvelant Desktop is installing. Try again when it has finished.";

    //==============================================================================
    /** Installs a product: "/getOrvelantRetrieveNew", download, placement, history file, purge
        of the work folders. */
    juce::String installProduct (const juce::String& userName, const juce::String& password,
                                 const juce::String& itemId, int grantMaskNum, int targetMaskNum);

    /** Moves an installed product to another release, newer or older. */
    juce::String installProductUpdate (const juce::String& userName, const juce::String& password,
                                       const juce::String& releaseId, const juce::String& historyPath);

    /** Removes an installed product and its history file. */
    juce::String uninstall (const juce::String& userName, const juce::String& password,
                            const juce::String& historyPath);

    /** Fills the installation queue with the product's install key and the update keys of its
        installed options, recursively. */
    juce::String analyzeOptionDependencies (const juce::String& userName, const juce::String& password,
                                            const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                                            const juce::String& masterId);

    /** The same for an update of an installed product to releaseId. */
    juce::String analyzeOptionDependencies (const juce::String& userName, const juce::String& password,
                                            const juce::String& releaseId, const juce::String& historyPath);

    //==============================================================================
    /** Parses a retrieve answer into an empty header; empty text or the error. */
    juce::String loadInstallHeader (const juce::String& answer, InstallHeader& header);

    /** Deletes a header with all its sub-items. */
    static void deleteInstallHeader (InstallHeader* header);

    static juce::String readHistoryReleaseId (const juce::String& historyPath);
    static juce::String readHistoryItemId (const juce::String& historyPath);

    /** Totals, completes the delete list, downloads and unpacks one header's items, then its
        dependencies. */
    juce::String downloadAndUnpackItems (const juce::String& userName, const juce::String& password,
                                         InstallHeader& header, int targetMask);

    /** Downloads (when needed) and unpacks the archive of one explicit or update item. */
    juce::String downloadAndUnpackItem (const InstallItem& item, InstallHeader& header,
                                        juce::StringArray& processedArchives,
                                        const juce::String& workFolder, const juce::String& packageFolder);

    /** Installs a dependency of a header (the engine, a framework). */
    juce::String installDependency (const juce::String& userName, const juce::String& password,
                                    const DependencyItem& dependency, int targetMask, InstallHeader& parent);

    /** Places the header's components and then those of its sub-items, depth first. */
    juce::String installAllComponents (InstallHeader& header, const juce::String& historyPath);

    /** Places or removes one header's components and writes or removes its history file. */
    juce::String installComponent (InstallHeader& header, const juce::String& historyPath);

    /** Places an engine header's files for the components of the product it serves. */
    juce::String installEngineDependencyComponent (InstallHeader& engineHeader, const juce::String& workFolder);

    /** The folder a path variable names, for this job's product kind. */
    juce::String resolvePathVariable (const juce::String& variable, int targetMask) const;

    /** MAGIC and VENDOR of a product's XML or JSON file (root "MASTER"); empty when missing. */
    static juce::String readMagicAndVendor (const juce::String& path, juce::String& vendor);

    /** Removes the read-only attribute of a file or folder. */
    static void clearReadOnly (const juce::String& path);

    /** The stage-area folder of a header's archives, and the job's work folder below it. */
    juce::String getPackageFolder (const InstallHeader& header) const;
    juce::String getWorkFolder (const InstallHeader& header) const;

    float getTotalBytes() const noexcept                                { return totalBytes; }
    float getDownloadedBytes() const noexcept                           { return downloadedBytes; }
    int getInstallMode() const noexcept                                 { return installMode; }
    bool isFrameworkNotInstalled() const noexcept                       { return frameworkNotInstalled; }
    const juce::StringPairArray& getMagicByName() const noexcept        { return magicByName; }
    const juce::StringPairArray& getVendorByName() const noexcept       { return vendorByName; }
    juce::String getLastAnswer() const                                  { return lastAnswer; }
    juce::String getRememberedBackupPath() const                        { return rememberedBackupPath; }

    //==============================================================================
    /** Makes the setup plug-ins of an S4 library's setups (SessionSetups.cpp): for each item
        the templates are unpacked from the S4 repository's "Patches/orvelant.patches", the
        setup maker writes configurations and plug-ins for the formats of the S4 variant, the
        setup file goes to "Setups/" and the unpacked templates are removed again. Fails with
        "Patches file error - installation canceled" when the archive is missing and with
        "ASTATUS101 Installation canceled" when a setup can't be made. */
    juce::Result makeSetups (const juce::Array<SetupItem>& items);

    /** Writes setupsFolder + "S4" + setupName + ".xml"; a failure is only logged. */
    void writeSetupFile (const juce::String& setupsFolder, const juce::String& setupName);

    //==============================================================================
    // The engine and framework dependencies (SessionDependencies.cpp) and the external
    // installers (SessionInstallers.cpp).

    /** MAGIC and VENDOR (through vendor) of the product an engine copy is placed for: the
        values read from its ".XML" during this job when there are any, else those of the file. */
    juce::String getMagic (const juce::String& xmlPath, const juce::String& productName, juce::String& vendor);

    /** Appends a folder to the machine-wide "Path" unless it is an element of it already. */
    static void addFolderToSystemPath (const juce::String& folder);

    /** Runs an installer program (the program, then its arguments; never through a shell) in the
        start folder and waits for it without limit (a Windows program through Wine). Empty when
        it ended with exit code 0, else "External installer was canceled", the message naming the
        Wine package to install when Wine is missing, or the command line and start folder when it
        could not be started otherwise. A stop of the job ends the installer. */
    juce::String runExternalInstaller (const juce::StringArray& arguments, const juce::String& startFolder);

    /** After a system-wide installer has run: points its configuration at the 64-bit VST3 folder
        and adds (or, with removal, removes) its pseudo descriptor to the pending cache changes.
        Other headers are left alone; the result is always empty. */
    juce::String registerSystemWideDescriptor (const InstallHeader& header, bool removal);

    /** Checks, before any installer of a product runs, that each of them can start: a Windows
        installer needs Wine (and the loader of its word size), and anything that is not a Windows
        program (a script, a native program) is refused. Empty when they all can, else the
        user's text (naming the Debian package to install, or the refused file); nothing runs
        then. */
    juce::String checkInstallersCanStart (const juce::Array<const InstallItem*>& items, const juce::String& workFolder);

    /** The installer program an item names: a file inside the work folder, or an invalid File
        when the path leaves it or names no file. */
    static juce::File findInstallerProgram (const juce::String& workFolder, const juce::String& componentPathId);

private:
    /** Logs "Request URL: " and, for a POST, "Request POST data: " (masked). */
    void logRequest (const juce::String& address, const juce::String& body) const;

    /** The request sequence's reading of an answer already in the exchange (failure says why
        none came): "Response: " logged when asked, "ASTATUS100" after a stop, "STATUS700" for
        no answer, else what load returns. */
    juce::Result readAnswer (const Request& request, ServerExchange& exchange, const juce::String& failure);

    juce::String computerIdentification, operatingSystemUserName;
    SettingsBlock* const settings;
    const LogCallback logCallback;
    juce::String serverAddress;
    juce::String thumbnailsFolder;
    TransferRunner transfers;

    ServerExchange serverAddressExchange;
    juce::String retrievedServerAddress;

    juce::String primaryProviderAddress;
    ServerExchange providersExchange;
    juce::StringArray alternateProviders;

    ServerExchange vendorExchange;
    juce::String vendorLabel;

    ServerExchange purchasedExchange;
    juce::OwnedArray<CatalogueEntry> purchasedViewList, allItemsList;

    ServerExchange searchExchange;
    juce::OwnedArray<CatalogueEntry> searchHits;

    ServerExchange userStateExchange, updatesExchange;
    juce::OwnedArray<InstalledProduct> installedProducts;
    juce::StringArray userStateItems, userStatePaths;

    bool quitRequested() const;

    ServerExchange programUpdateExchange;
    ProgramUpdateRecord programUpdate;

    // install engine
    juce::Thread* workerThread = nullptr;
    void* messageContext = nullptr;
    int listenerKind = 0;
    MessageCallback messageCallback = nullptr;
    URLDownloadThread::ProgressCallback progressCallback = nullptr;
    juce::String downloadPart;
    std::atomic<int> messageAnswer { answerRetry };
    std::atomic<bool> answerGiven { false }, waitingForAnswer { false };
    float totalBytes = 0.0f, downloadedBytes = 0.0f;
    int batchIndex = 0;
    const juce::String tempWord { "temp" };
    bool s3Flag = false, sorvexFlag = false, s4Flag = false, a14Flag = false;
    int s4Variant = 0;
    juce::StringPairArray magicByName, vendorByName;
    juce::String lastAnswer;
    int installMode = noJob;
    bool frameworkNotInstalled = false;
    juce::String rememberedHistoryName, rememberedBackupPath, rememberedHistoryPath;
    bool rememberedBackupMade = false;
    juce::StringArray* installQueueTarget = nullptr;
    juce::StringArray* pendingCacheChangesTarget = nullptr;
    juce::StringArray ownInstallQueue, ownPendingCacheChanges;

    /** The body of "/getOrvelantRetrieveNew" for a product, its grant and its target mask. */
    juce::String makeRetrieveNewBody (const juce::String& itemId, int grantMaskNum, int targetMaskNum) const;

    /** Sends one retrieve request and reads the answer into a new header: an empty text, a
        status code, "STATUS700" without an answer or "ASTATUS100" when the job was stopped. */
    juce::String fetchInstallHeader (const juce::String& path, const juce::String& body,
                                     std::unique_ptr<InstallHeader, void (*) (InstallHeader*)>& header);

    /** The update or uninstall run over a product's history file: header, downloads, components. */
    juce::String runHistoryJob (const juce::String& requestPath, const juce::String& releaseValue, int mode,
                                const juce::String& userName, const juce::String& password,
                                const juce::String& historyPath, bool& retrieved);

    juce::String retrieveHeader (const juce::String& path, const std::function<juce::String()>& makeBody,
                                 const juce::String& userName, const juce::String& password,
                                 std::unique_ptr<InstallHeader, void (*) (InstallHeader*)>& header,
                                 bool& renewalFailed);
    juce::String productFolderFor (const InstallHeader& header, const juce::String& historyPath) const;
    juce::String itemFolder (const InstallItem& item, const InstallHeader& header, const juce::String& productFolder) const;
    juce::String copyWithRetry (const InstallHeader& header, const juce::String& source, const juce::String& destination,
                                const juce::String& sourceName, const juce::String& destinationName);
    juce::String deleteComponent (const juce::String& path);
    /** The copy question after a failed write: empty text when the user asks to retry, else the
        job's result ("ASTATUS101 Installation canceled", "ASTATUS100"). */
    juce::String askCopyQuestion (const juce::String& errorText, const juce::String& sourceName,
                                  const juce::String& destinationName);
    /** Writes (or, for an uninstall, removes) a header's history file; a text when it failed. */
    juce::String writeHistoryFile (InstallHeader& header, const juce::String& productFolder);
    /** After a failed engine header: puts the backed-up history file back, or removes the one a
        fresh install wrote. */
    void restoreRememberedHistory();
    /** Forgets the history file an earlier job of this Session backed up. */
    void forgetRememberedHistory();
    /** True when an option's history file name stays in the folder (logged when it doesn't). */
    bool isOptionHistory (const juce::String& folder, const juce::String& targetMasterId);
    /** Logs a refused path and returns the job's result text for it. */
    juce::String refusePath (const juce::String& action, const juce::String& reason);
    /** The folders setup files ("STP" delete entries) may be removed from. */
    juce::StringArray setupFileFolders() const;
    juce::String runInstallerItem (InstallHeader& header, const InstallItem& item,
                                   const juce::String& workFolder, bool removal);
    void purgeWorkFolders();
    /** One walk of the stage area: work folders, and with partialDownloadsToo the ".tmp" files
        of downloads that never ended. */
    void purgeStageArea (bool partialDownloadsToo);
    void completeDeleteList (InstallHeader& header, int targetMask);
    /** Appends the alternate providers of providers[0]; nothing when their request failed. */
    void addAlternateProviders (juce::StringArray& providers);
    void readProductKindFromHistory (const juce::String& historyText, int& targetMask);
    juce::String finishJob (juce::String result);

    /** Takes the stage area's job lock for this job; empty text, or the refusal when another
        process holds it. The lock and the job's journal end with endJob. */
    juce::String beginJob();
    void endJob();
    /** Records a file (Windows form) in the job's journal before it is written or removed; the
        system's text when that failed, and then the change must not go ahead. */
    juce::String noteChange (const juce::String& path);
    /** Records many host files or folders in the journal with one sync. */
    juce::String noteChanges (const juce::Array<juce::File>& hostTargets);
    /** Names the product in the job's journal. */
    void setJournalProduct (const InstallHeader& header);
    juce::File getJournalFolder() const;

    std::unique_ptr<JobJournal> journal;
    StageAreaLock jobLock;

    friend class OrvelantSetupMaker;    // its messages wait for the user like the job's questions
    juce::String installFramework (const juce::String& userName, const juce::String& password,
                                   const DependencyItem& dependency, int targetMask,
                                   InstallHeader& histoHeader, InstallHeader& parent);
    juce::String runExternalInstaller (const juce::StringArray& arguments, const juce::String& startFolder,
                                       const juce::String& commandLine);
    juce::String placeEngineFile (InstallHeader& engineHeader, const InstallHeader& parent,
                                  const juce::File& file, const juce::String& filePath, juce::String destination,
                                  const EnginePlacement& names, const juce::String& productFolder,
                                  const juce::String& resourcesFolder, const juce::String& magic,
                                  juce::String& vendor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
