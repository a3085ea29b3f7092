#pragma once

#include <juce_core/juce_core.h>
#include <functional>

#include "settings/LogCallback.h"
#include "settings/SettingsBlock.h"
#include "CatalogueEntry.h"
#include "InstalledProduct.h"
#include "ServerEnvelope.h"
#include "TransferRunner.h"

class Scanner;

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
        keeps the answer in the exchange, logs "Response: " when asked, fails with "STATUS700"
        on an empty answer, else returns what load returns; on "STATUS604" renews the token and
        sends again (a few rounds at most). The caller logs the entry and the parsed lines. */
    juce::Result runRequest (const Request& request, ServerExchange& exchange);

    /** The same, running the transfer through another requester's runner (ServerTasks). */
    juce::Result runRequest (const Request& request, ServerExchange& exchange, TransferRunner& runner);

    /** Logs in again with the given credentials and the current hash (TokenServerTask). */
    juce::Result renewToken (const juce::String& userName, const juce::String& password);

    /** The server address + "/orvelant" + path. */
    juce::String makeRequestAddress (const juce::String& path) const;

    /** {"token":"<token>"}: the start of every token body, without the closing brace. */
    juce::String tokenBodyStart() const;

    /** Stops the request thread that is running, if any (closing the window). */
    void stopRequestThread()                        { transfers.stop(); }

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
        CHUNKSIZE. Every new entry with a history file gets its updates check at once. */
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

private:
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
