#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "settings/SettingsBlock.h"
#include "settings/LogFile.h"
#include "settings/ServerList.h"
#include "bmfont/BitmapFont.h"
#include "FontPreload.h"
#include "install/JobHost.h"
#include "install/JobQueue.h"
#include "ui/UpdatesLists.h"
#include "ui/InstalledReleases.h"
#include "ui/OrvelantStrip.h"
#include "ui/PictureCache.h"
#include <atomic>
#include <future>
#include <vector>
#include <map>

class Session;
class Scanner;
class MainContentComponent;
class OrvelantMainProgressBar;
class OrvelantLookAndFeel;
class OrvelantLookAndFeelSearch;
class ProgramUpdateCheck;
class ServerChoice;
class ChartServerTask;
class ProductInfoServerTask;
struct CatalogueEntry;
class TokenServerTask;
class OrvelantStrip;
class JobStarter;
class ProductInfoStrip;
class SearchBoxStrip;
class FilterBox;
class BridgeSync;
class DesktopNotifier;

/**
    The main controller. It holds every setting (the settings block), prepares the program's
    folders, reads and writes "orvelant.settings", keeps the log, and lies over the main content
    below the header. Worker threads reach it only through action messages.
*/
class Orvelant : public juce::Component,
                 public juce::ActionListener,
                 public juce::ActionBroadcaster,
                 public juce::Timer,
                 public JobHost
{
public:
    /** Builds the controller: folders, settings defaults, the settings file, the stage area. */
    Orvelant();

    /** For tests: the program folder decides where the resources folder is. */
    explicit Orvelant (const juce::String& programFolder);

    /** Writes the settings file. */
    ~Orvelant() override;

    //==============================================================================
    /** Writes one stamped line to the log file when logging is on. */
    void log (const juce::String& message) override;

    /** Creates the log file of this run when logging is on and none exists yet. */
    void openLog();

    /** Reads the settings file into the settings block (once, during construction). A file
        that exists but can't be read is copied to "orvelant.settings.damaged" and the defaults
        are used; the user is told by showPendingNotice(). */
    void loadSettings();

    /** Shows, once, what the user must hear of before the start-up sequence goes on (a reset of
        the settings); called first by runStartUpSequence. */
    void showPendingNotice();

    /** Writes the whole settings block to the settings file. */
    bool saveSettings();

    //==============================================================================
    /** Shows the text, split at its line breaks, in the message box with OK. */
    void showMessage (const juce::String& text) override;

    /** Shows the lines in the modal message box with the buttons of the flags
        (OrvelantMessageEx::Flags); returns the pressed button's flag, 0 when it was closed. */
    int showMessageBox (const juce::StringArray& lines, int flags);

    /** Asks for the credentials: 1 when the user submitted them, 0 when the dialog was closed. */
    int showLoginDialog();

    void showAboutDialog();

    /** Hands an address to the system's default handler unchecked: only for host files and
        folders the program names itself. Web addresses go through openWebAddress. */
    void openAddress (const juce::String& address);

    /** When set, openAddress hands the address here instead (tests). */
    std::function<void (const juce::String&)> addressOpener;

    //==============================================================================
    /** Shows the status bar, sweeping; a non-empty text replaces the shown one. */
    void showStatus (const juce::String& text) override;

    /** Stops the sweep and hides the status bar. */
    void hideStatus() override;
    void showTransferRate (const juce::String& rate) override;
    void cacheChangesApplied (const juce::StringArray& changes) override;

    OrvelantMainProgressBar& getStatusBar() noexcept    { return *statusBar; }

    //==============================================================================
    enum Views
    {
        purchasedView = 0,
        updatesView = 1,
        searchView = 2,
        productInfoView = 4,
        homeView = 5
    };

    /** Stores the view and gives the tabs their images. */
    void setCurrentView (int view);
    int getCurrentView() const noexcept                 { return currentView; }

    /** Runs once, from the main content's start-up timer: server redirect, program update check,
        then the login dialog or a login with the remembered credentials, then a refresh. */
    void runStartUpSequence();

    /** Logs in with USERNAME and PASSWORD and fetches the vendor label. Returns the failure
        (a status code or message, already shown to the user) or an empty text. */
    juce::String connect();

    /** Refreshes the current view (the handling of the empty action message). */
    void refresh();

    /** What a failed refresh request does: hides the status bar, logs prefix + result, shows the
        result's description; a login error sends the user back to the login dialog, any other
        keeps them logged in. */
    void handleRefreshError (const juce::String& logPrefix, const juce::String& result);

    /** True for the results that mean the credentials were refused. */
    static bool isLoginError (const juce::String& result);

    /** True for the result of a request that got no answer. */
    static bool isNoAnswer (const juce::String& result);

    /** Shows a failed request's description, unless it is a second "no answer" of one action. */
    void showFailure (const juce::String& result);

    /** A refresh request failed (its box has been shown): without an answer the view will say
        that the server can't be reached. */
    void noteServerFailure (const juce::String& result);

    /** Replaces the current view's strips by what stands there while the server can't be
        reached or the user couldn't be logged in (the result says why): a notice with a Retry
        button and, in the purchased and updates views, the products installed on this computer.
        The search view keeps its search box and the results it showed. */
    void buildUnreachableView (const juce::String& result);

    /** The same as a flow of its own (after a failed login): busy while it scans, laid out. */
    void showServerUnreachable (const juce::String& result);

    /** The Retry of that notice: logs in when no login holds, then refreshes the current view. */
    void retryServer();

    /** The window title with the user name when logged in, without it otherwise. */
    void showUserInTitle (bool loggedIn);

    /** The action message of the notice's Retry button. */
    static constexpr const char* retryServerMessage = "retry_server";

    /** Set by a refresh (or login) that got no answer; the next refresh clears it. */
    bool isServerUnreachable() const noexcept           { return serverUnreachable; }

    /** Forgets the vendor label and goes back to the login dialog. */
    void logout();

    /** Runs the stage-area purge for the path (with a trailing separator), after a confirmation. */
    void purgeStageArea (const juce::String& path);

    /** Shows the support dialog until it closes; a server chosen there is logged in to and the
        view refreshed, and the old server is kept when that fails. */
    void showSupportDialog();

    /** Shows the settings dialog until it closes. */
    void openSettingsDialog();

    /** After the settings dialog's Save: checks the stage area again, places the header's
        buttons for the new settings and refreshes the current view. */
    void takeOverSettings();

    /** Shows a native folder chooser and returns the chosen folder in Windows form, empty when
        none was chosen. */
    juce::String chooseFolder (const juce::String& title, const juce::String& initialFolder);

    /** When set, chooseFolder asks this instead of the user (tests). */
    std::function<juce::String (const juce::String& title, const juce::String& initialFolder)> folderChooser;

    /** Asks the application to quit, as closing the main window does. */
    void requestQuit();

    /** Rebuilds the settings menu with the current user name. */
    void buildSettingsMenu();

    /** Makes the controller cover the content area below the header. */
    void coverContentArea();

    /** The height the current view's strips need (30 without strips). */
    int getContentHeight() const noexcept               { return contentHeight; }

    //==============================================================================
    // The views (OrvelantViews.cpp, OrvelantBrowse.cpp; the purchased, updates and settings
    // parts live in files of their own).

    /** The strips of a view in layout order; nullptr for the product info view, which holds
        one strip (getProductInfoStrip). The search view's first strip is its search box strip,
        which lives as long as the controller. */
    juce::OwnedArray<OrvelantStrip>* getStrips (int view) noexcept;

    /** Appends a strip to a view: sets its kind, makes it a visible child, listens to it when
        it broadcasts, and raises the view's common width to the strip's preferred width. */
    OrvelantStrip* addStrip (int view, OrvelantStrip* strip, StripKind kind);

    /** Removes and deletes the strips of one view (the search box strip stays, hidden). */
    void clearStrips (int view);

    /** Removes and deletes the strips of every view. */
    void clearStrips();

    /** The widest preferred width of a view's strips, and the margins that centre them. */
    int getCommonWidth (int view) const noexcept        { return juce::isPositiveAndBelow (view, 6) ? commonWidths[view] : 0; }
    void setCommonWidth (int view, int width) noexcept  { if (juce::isPositiveAndBelow (view, 6)) commonWidths[view] = width; }
    OrvelantStrip::Margins getMargins (int view) const noexcept  { return juce::isPositiveAndBelow (view, 6) ? margins[view] : OrvelantStrip::Margins(); }

    /** Recomputes the current view's margins from the viewport's width, places its strips and
        sizes the controller to the content (the main content calls it when it is resized). */
    void layOutView();

    /** Where the strips of the current view go; returns the content height (the final y). */
    int layOutStrips();

    /** The view builders, run by refresh after their request succeeded. */
    void buildChartView();
    void buildSearchView();
    void buildProductInfoView();
    void buildPurchasedView();

    /** What the purchased view says when its filter matches no product. */
    static juce::String getNoMatchText (const juce::String& filter);

    /** What the search view says when a search finds nothing. */
    static juce::String getNoResultsText (const juce::String& searchTerm);
    void buildUpdatesView();

    /** The step of refresh for the updates view (OrvelantUpdatesView.cpp). */
    void refreshUpdatesView();

    /** Fetches the purchased list (all items), into the purchased view's list or not; a failure
        goes through handleRefreshError. */
    juce::Result requestPurchased (bool toPurchasedView);

    /** Up to three chart requests; builds the home view from the first that succeeds. */
    void refreshHome();

    /** The name a developer goes by ("Brenholt Audio") for the developer id that chart rows
        carry ("BRENHOLT"); the id itself while no record the session holds has named it. */
    juce::String getDeveloperName (const juce::String& developerId) const;

    /** Learns the names of the chart's developer ids from every record the session holds that
        names its developer (purchased lists, search hits, product details) for the same product. */
    void learnDeveloperNames();

    /** A chart record as a row shows it: its developer by name. */
    CatalogueEntry withDeveloperName (const CatalogueEntry& chartEntry) const;

    /** A product row was clicked: remembers where the user was, shows the product's info. */
    void openProductInfo (const juce::String& itemId);

    /** "Go Back" of the product info view: returns to the last place of the view history. */
    void goBack();

    /** Takes the last entry off the view history and posts the refresh of its view at its
        scroll position (the history must not be empty). */
    void returnToLastView();

    /** Opens a web address (http or https only, nothing that could be read as an option) with
        the system's default handler; the one check for every web address the program opens,
        whether it came from the store, a message or the program itself. */
    void openWebAddress (const juce::String& address);

    /** Scrolls to the saved position when there is one, and forgets it. */
    void restoreScrollPosition();

    ProductInfoStrip* getProductInfoStrip() const noexcept  { return productInfoStrip.get(); }
    SearchBoxStrip* getSearchBoxStrip() const noexcept;

    /** The purchased view's filter box, owned by the main content (nullptr without one). */
    FilterBox* getFilterBox() const noexcept;

    void resized() override;

    /** Scrolls the view so that a control of it is in sight (what Tab reaches). */
    void scrollIntoView (juce::Component& control);

    /** The check for a newer program version, run at start-up; none is run while it is unset. */
    void setProgramUpdateCheck (std::unique_ptr<ProgramUpdateCheck> check);

    //==============================================================================
    /** A place the user came from, for "Go Back" of the product info view. */
    struct HistoryEntry
    {
        int view = homeView;
        juce::String productId;
        juce::Point<double> scrollPosition;
    };

    juce::Array<HistoryEntry> viewHistory;
    juce::Point<double> savedScrollPosition { -1.0, -1.0 };
    juce::String filterText;
    juce::String productId;

    /** The search text whose results the search view shows: a failed search goes back to it. */
    juce::String shownSearchTerm;

    /** The format the user last installed each product in (by item id), so that rebuilt strips
        and boxes keep the user's choice. */
    std::map<juce::String, int> chosenFormats;

    /** The format chosen for a product before, 0 when none. */
    int getChosenFormat (const juce::String& itemId) const
    {
        auto found = chosenFormats.find (itemId);
        return found != chosenFormats.end() ? found->second : 0;
    }

    /** Opacities of the image buttons: normal, mouse over, pressed. */
    static constexpr float normalOpacity = 1.0f, overOpacity = 1.0f, downOpacity = 0.7f;

    /** Not owned: set by the main content. */
    MainContentComponent* content = nullptr;
    juce::Viewport* viewport = nullptr;

    //==============================================================================
    SettingsBlock settings;

    /** Not owned: set by the main content; used for the title and the full-screen state. */
    juce::DocumentWindow* mainWindow = nullptr;

    /** The constrainer installed on the main window. */
    juce::ComponentBoundsConstrainer constrainer;

    bool startUpFlag = false;

    /** True when the settings file existed when the controller was built. */
    bool settingsFileExisted = false;

    /** The message lines showPendingNotice() shows; empty when there is nothing to tell. */
    juce::StringArray pendingNotice;

    /** The height of the skin's header image (0 when it is missing). */
    int getHeaderHeight() const noexcept     { return getSkinImage ("header.png").getHeight(); }

    /** The window is closing: stops the running request of the Session, of the server tasks
        and of a running login, waiting for each, and lets none of them start another. */
    void stopRequestThreads();

    /** True while an install, update or uninstall runs or waits in the job queue. */
    bool isJobRunning() const;

    /** The window is closing: every request and job is stopped, and from now on no box or
        dialog opens and no flow goes on to its next step. */
    void beginClosing();

    LogFile& getLogFile() noexcept                      { return logFile; }
    Session& getSession() noexcept override             { return *session; }
    Scanner& getScanner() noexcept override             { return *scanner; }
    SettingsBlock& getJobSettings() override            { return settings; }
    ServerList& getServerList() noexcept                { return serverList; }
    ServerChoice& getServerChoice() noexcept            { return *serverChoice; }
    ChartServerTask& getChartTask() noexcept            { return *chartTask; }
    ProductInfoServerTask& getProductInfoTask() noexcept { return *productInfoTask; }

    /** The thumbnails and gallery pictures every view shares, decoded when first drawn. */
    PictureCache& getPictureCache() noexcept            { return pictureCache; }

    /** A skin image by file name ("header.png"); an empty image when it didn't load. */
    juce::Image getSkinImage (const juce::String& fileName) const;

    /** The bitmap fonts in their loading order; see fontFileNames. */
    juce::BitmapFont& getFont (int index) noexcept     { return *fonts[index]; }

    /** The font when it loaded, else nullptr (the caller then draws with the framework's font). */
    juce::BitmapFont* getLoadedFont (int index) noexcept
    {
        return juce::isPositiveAndBelow (index, 5) && fonts[index] != nullptr && fonts[index]->getNumGlyphs() > 0
                 ? fonts[index].get() : nullptr;
    }

    /** Indexes of fontFileNames. */
    enum FontIndex { textFont = 0, largeFont = 1, lightFont = 2, linkFont = 3, largeLightFont = 4 };

    OrvelantLookAndFeel& getAppLookAndFeel() noexcept               { return *lookAndFeel; }
    OrvelantLookAndFeelSearch& getSearchLookAndFeel() noexcept      { return *searchLookAndFeel; }

    /** True when all five bitmap fonts loaded. */
    bool areFontsLoaded() const noexcept                { return fontsLoaded; }

    /** The version without its dots ("26037"), compared by the update check. */
    juce::String getVersionDigits() const               { return versionDigits; }

    /** The skin's images and fonts, in loading order. */
    static const juce::StringArray skinImageNames;
    static const juce::StringArray fontFileNames;

    //==============================================================================
    // Install, update and uninstall jobs (OrvelantJobs.cpp). Starters (the strips and the action
    // box) set the job-kind flags, start the jobs and read the results; worker threads fill the
    // error texts, the installation queue and the pending cache changes.

    /** Shows a job's question or notice in the message box; returns the pressed button's code. */
    int answerJobMessage (const juce::String& text) override;

    /** Closes the job's question box, as its close button would. */
    void dismissJobQuestion() override;

    /** "install_all": sets the install-all flag, clears its cancel flag and presses, in view
        order, the Install button of every product strip of the purchased view, stopping early
        when the cancel flag becomes set. */
    void installAll();

    /** Every strip waiting in the job queue drops its pending install; both install-all flags
        are cleared. */
    void stopInstallAll();

    /** Every starter registers itself while it exists, so that closing the window reaches every
        job. */
    void addJobStarter (JobStarter& starter) override   { jobStarters.addIfNotAlreadyThere (&starter); }
    void removeJobStarter (JobStarter& starter) override { jobStarters.removeAllInstancesOf (&starter); }

    /** A job has ended (or its starter is going): the starter leaves the job queue. After a
        purchased strip's install the queue goes on: stopInstallAll when install-all was
        cancelled, else the first waiting strip starts, posted, with the busy flag held until
        then so that no refresh rebuilds the view in between; an empty queue ends install-all. */
    void jobEnded (JobStarter& starter, bool purchasedInstall) override;

    /** The window is closing: install-all ends, every job is asked to stop and every open
        question box closes; from now on jobs show no boxes and no queued strip starts. */
    void stopAllJobs();

    bool isClosing() const noexcept override            { return closingFlag; }

    /** How long the program's end waits for the stopped jobs, in all. A job that is still
        running then (a step that can't be cut short, such as one big file being copied) would
        go on using the controller: the process ends at once instead, with exit code
        jobLeftRunningExitCode, and the job journal undoes the job at the next start. */
    static constexpr int jobEndLimitMs = 1000;
    static constexpr int jobLeftRunningExitCode = 3;

    /** True once the destructor has joined every job (starters then leave the controller alone). */
    bool isEnding() const noexcept override             { return endingFlag; }

    /** Refreshes the views once the running flow has ended (posts the empty message). */
    void refreshViews() override;

    /** Posts "refresh_update_strips". */
    void postUpdateStripsRefresh() override;

    /** Posts the line as "MSG:" + line: it is logged, and a "Status: " line is shown. */
    void postJobLog (const juce::String& line) override;

    JobQueue& getJobQueue() noexcept override           { return jobQueue; }

    bool updateAllStepFlag = false;
    int updateAllItem = 0;

    //==============================================================================
    // What follows a job for the user's desktop (OrvelantLinuxHosts.cpp): the check of the
    // plug-in binaries it placed, the bridge that shows them to Linux hosts, and a desktop
    // notification when a long job ends while the window is in the background.

    /** A job has ended (its starter calls this before jobEnded; the starter's results are
        applied). Reports the placed binaries that are wrong, starts the bridge sync and sends
        the notification; shows nothing at once and never waits. */
    void jobCompleted (JobStarter& starter, int jobType) override;

    /** An update-all run has ended after jobs updates with failures among them: one sync and
        one notification for the whole run. */
    void updateAllCompleted (int jobs, int failures, juce::uint32 startTime);

    /** True when the setting is on (or not chosen) and yabridgectl is installed. */
    bool isBridgeSyncOn() const;

    /** The plug-in folders in use that exist, as host paths: what the bridge is told about. */
    juce::StringArray getBridgeFolders() const;

    /** Starts a bridge sync (prune after an uninstall) when the setting is on, with the status
        bar saying so; false when none started. */
    bool startBridgeSync (bool prune);

    BridgeSync& getBridgeSync() noexcept                { return *bridgeSync; }

    /** How long a job must take for its end to be notified, in ms: 10 s, or what the variable
        ORVELANT_NOTIFY_AFTER_MS says. */
    static int getNotifyAfterMs();

    /** True when the main window is the active one. */
    bool isWindowActive() const;

    static constexpr const char* installCheckHeading = "Installed, but a host may not load it:";

    //==============================================================================
    // The updates view (OrvelantUpdates.cpp): the full refresh, the rebuild after a job and
    // update-all.

    /** Scans for installed products on the scanner thread (from the product cache when it may)
        while the message loop keeps running, then asks the server about them; on success builds
        the updates view when asked to. Returns the failure (already shown) or an empty text. */
    juce::String refreshUserStateFull (const juce::String& mask, bool buildView);

    /** Runs the scanner with the mask on its thread (from the product cache when it may) while
        the message loop keeps running; false when the program quit meanwhile. */
    bool scanProducts (const juce::String& mask);

    /** "refresh_update_strips": on the updates view, rebuilds its strips from the results
        already held and ends the current update-all step. */
    void refreshUpdateStrips();

    /** "update_all": updates every product of the updates view that has a newer release, one
        after the other. */
    void updateAll();

    /** Sorts the Session's installed products into the updates lists. */
    void classifyUpdates();

    UpdatesLists& getUpdatesLists() noexcept            { return updatesLists; }

    /** Scans for installed products (from the product cache when it may) and reads what is
        installed of each from its history file, for the purchased strips; then counts the
        purchased products with a newer release. */
    void readInstalledReleases();

    const InstalledReleases& getInstalledReleases() const noexcept  { return installedReleases; }

    /** The number of products with a newer release, as the last refresh found it; the Updates
        tab shows it. */
    int getAvailableUpdateCount() const noexcept        { return availableUpdateCount; }
    void setAvailableUpdateCount (int count);

    /** What the updates view says when no installed product was found. */
    static constexpr const char* noInstalledProductsText = "No installed products found on this computer";

    /** Builds the updates view's strips from the updates lists as they are. */
    void buildUpdatesStrips();

    /** The updates view's strips, top to bottom. */
    const juce::OwnedArray<OrvelantStrip>& getUpdatesStrips() const noexcept   { return updatesStrips; }

    //==============================================================================
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;

private:
    void handleShowLoginDialog();
    void prepareRefresh();
    void refreshCurrentView();
    void refreshProductInfo();
    void refreshSearch();
    void detachFromStrip (OrvelantStrip& strip);

    /** Takes the view out of sight while its strips are added, moved or removed, and shows it
        again, repainted once, when the outermost scope ends. While the view shows, the framework
        asks the X server whether the window is minimised for every strip added, moved or removed
        (a round trip each): thousands of them for a list of a thousand products. The view stays
        in sight while one of its strips has the keyboard focus, which hiding would take away. */
    class OffStage
    {
    public:
        explicit OffStage (Orvelant&);
        ~OffStage();

    private:
        Orvelant& owner;
        bool hidden = false;

        JUCE_DECLARE_NON_COPYABLE (OffStage)
    };
    void refreshWhenNoBoxIsOpen();
    void finishRefresh();

    void construct (const juce::String& programFolder);
    /** Starts reading each bitmap font on a thread of its own; finishLoadingFonts() waits for them
        and logs the ones that are missing. */
    std::vector<FontPreload::Pending> startLoadingFonts();
    void finishLoadingFonts (std::vector<FontPreload::Pending>& loading);
    void loadSkinImages();

    /** What stands in for a skin image that could not be decoded: a light grey face with a grey
        outline and the label where it fits, as large as the file's header says (24 x 24 when it
        can't say). */
    static juce::Image makePlainSkinImage (juce::Rectangle<int> size, const juce::String& label);
    static void logCallback (void* context, const juce::String& message);
    static bool logWritingCallback (void* context);

    LogFile logFile { settings.logFile };
    std::unique_ptr<Session> session;
    std::unique_ptr<Scanner> scanner;
    ServerList serverList;
    std::unique_ptr<ServerChoice> serverChoice;
    std::unique_ptr<ChartServerTask> chartTask;
    std::unique_ptr<ProductInfoServerTask> productInfoTask;
    std::unique_ptr<juce::BitmapFont> fonts[5];     // all set once the controller is built

    /** Developer id -> display name, learned from the records the session fetched. */
    juce::StringPairArray developerNames { true };
    bool developerNamesAsked = false;
    PictureCache pictureCache;
    bool fontsLoaded = false;
    juce::Array<juce::Image> skinImages;
    juce::String versionDigits;
    std::unique_ptr<OrvelantLookAndFeel> lookAndFeel;
    std::unique_ptr<OrvelantLookAndFeelSearch> searchLookAndFeel;
    std::unique_ptr<OrvelantMainProgressBar> statusBar;
    juce::String statusBeforeTransferRate;      // the status text a download's speed stands in for
    bool showingTransferRate = false;
    std::unique_ptr<ProgramUpdateCheck> programUpdateCheck;
    int currentView = homeView;
    int contentHeight = 30;

    juce::OwnedArray<OrvelantStrip> purchasedStrips, updatesStrips, searchStrips, homeStrips;
    std::unique_ptr<ProductInfoStrip> productInfoStrip;
    int commonWidths[6] = {};
    OrvelantStrip::Margins margins[6];
    bool refreshWaiting = false;
    JobQueue jobQueue;
    juce::Array<JobStarter*> jobStarters;
    bool closingFlag = false, endingFlag = false, installAllRunning = false;

    bool serverUnreachable = false;
    juce::String serverFailure;

    /** The running refresh continues an action whose box already said that no answer came;
        set for the refresh after a product info request that got none. */
    bool noAnswerShown = false, quietNextNoAnswer = false;

    /** The login connect() is waiting for, so that closing the window can stop it. */
    TokenServerTask* runningLogin = nullptr;

    void startNextQueuedJob();

    UpdatesLists updatesLists;
    InstalledReleases installedReleases;
    int availableUpdateCount = 0;
    std::unique_ptr<BridgeSync> bridgeSync;
    std::unique_ptr<DesktopNotifier> notifier;
    juce::String lastBridgeFailure;
    int updateAllJobs = 0, updateAllFailures = 0;

    void bridgeSyncEnded (const juce::String& failure);
    void notifyJobEnd (const juce::String& summary, const juce::String& body, juce::uint32 startTime);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Orvelant)
};
