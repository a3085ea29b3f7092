#include "Orvelant.h"
#include "platform/BridgeSync.h"
#include "platform/DesktopNotifier.h"
#include "install/JobStarter.h"
#include "OrvelantMainProgressBar.h"
#include "OrvelantMessageEx.h"
#include "ProgramUpdateCheck.h"
#include "SelfUpdateCheck.h"
#include "selfupdate/ProgramUpdateFiles.h"
#include "ui/HiResImages.h"
#include "ui/OrvelantLookAndFeel.h"
#include "ui/OrvelantLookAndFeelSearch.h"
#include "ui/OrvelantStrip.h"
#include "ui/PictureDecoder.h"
#include "ui/ProductInfoStrip.h"
#include "settings/AppFolders.h"
#include "settings/SettingsFile.h"
#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "server/ChartServerTask.h"
#include "server/ProductInfoServerTask.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "server/TokenServerTask.h"

#include <cstdlib>

const juce::StringArray Orvelant::skinImageNames {
    "header.png", "header_loop.png", "info_green.png", "update.png", "update_all.png", "install_all.png",
    "downgrade.png", "uninstall.png", "install.png", "stop.png", "waiting.png", "line_loop.png",
    "settings.png", "purge.png", "home.png", "home_on.png", "purchased.png", "purchased_on.png",
    "search.png", "search_on.png", "updates.png", "updates_on.png", "search_box.png",
    "HelperToolMessage.png", "goto.png", "more.png" };

const juce::StringArray Orvelant::fontFileNames {
    "Verdana 13 T90.fnt", "Verdana 20 T70.fnt", "Verdana 13 T50.fnt", "Verdana 13 T50 Blue.fnt", "Verdana 20 T50.fnt" };

Orvelant::Orvelant()                                   { construct (KnownFolders::getProgramFolder()); }
Orvelant::Orvelant (const juce::String& programFolder) { construct (programFolder); }

void Orvelant::construct (const juce::String& programFolder)
{
    startTimer (100);
    session = std::make_unique<Session> (&settings, LogCallback (&Orvelant::logCallback, this, &Orvelant::logWritingCallback));
    scanner = std::make_unique<Scanner> (&settings, LogCallback (&Orvelant::logCallback, this));
    addActionListener (this);

    AppFolders::prepareFolders (settings, programFolder);
    session->setThumbnailsFolder (settings.thumbnailsFolder);
    pictureCache.onDamaged = [this] (const juce::File& file, const juce::String& why)
    {
        log ("Damaged picture deleted, fetched again when next shown: " + WinePaths::toWindows (file) + " (" + why + ")");
    };
    versionDigits = juce::String ("2.6.037").removeCharacters (".");

    settings.url = settings.defaultServerAddress;
    lookAndFeel = std::make_unique<OrvelantLookAndFeel>();
    searchLookAndFeel = std::make_unique<OrvelantLookAndFeelSearch>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    // The fonts are read on threads of their own while the settings and the registry are read
    // here; nothing draws or measures text before they are in.
    {
        auto fontLoading = startLoadingFonts();

        loadSettings();
        serverList.loadServerList (settings.serversFile);
        serverChoice = std::make_unique<ServerChoice> (settings, serverList);
        session->setServerAddress (serverChoice->getEffectiveAddress());

        log ("Volume ID: " + session->getComputerIdentification());

        scanner->setScanMask (settings.searchMask);
        scanner->addStartupSearchPaths();
        finishLoadingFonts (fontLoading);
    }

    lookAndFeel->setLabelFont (getLoadedFont (textFont));
    searchLookAndFeel->setLabelFont (getLoadedFont (textFont));
    AppFolders::checkStageArea (settings, [this] (const juce::String& warning) { showMessage (warning); });

    // No job of ours runs yet: a job that never ended is undone and what it left in the stage
    // area goes, unless another running program is doing a job there now.
    if (auto restored = session->recoverInterruptedJob(); restored.isNotEmpty())
    {
        if (! pendingNotice.isEmpty())
            pendingNotice.add ({});

        pendingNotice.addLines (restored);
    }
    loadSkinImages();

    statusBar = std::make_unique<OrvelantMainProgressBar> (getLoadedFont (textFont));
    chartTask = std::make_unique<ChartServerTask> (session.get());
    productInfoTask = std::make_unique<ProductInfoServerTask> (session.get());
    programUpdateCheck = std::make_unique<SelfUpdateCheck>();
    bridgeSync = std::make_unique<BridgeSync> (LogCallback (&Orvelant::logCallback, this));
    bridgeSync->onSyncEnded = [this] (const juce::String& failure) { bridgeSyncEnded (failure); };
    notifier = std::make_unique<DesktopNotifier> (LogCallback (&Orvelant::logCallback, this));

    if (! settingsFileExisted)
        saveSettings();

    // Without the digest of the product cache its content can't be trusted.
    if (settings.chunkDescriptor.isEmpty())
        WinePaths::toHost (settings.cacheFile).deleteFile();
}

Orvelant::~Orvelant()
{
    // No worker may outlive the controller it reports to: stop every job and wait for it, a
    // second at most.
    stopAllJobs();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) jobEndLimitMs;
    bool allEnded = true;

    for (auto* starter : juce::Array<JobStarter*> (jobStarters))
        allEnded = starter->finishAborted (deadline) && allEnded;

    if (! allEnded)
    {
        // Whatever is freed from here on, the job would still use: the program ends now, as if
        // it had been killed, which the job journal is made for.
        log ("A job did not end within " + juce::String (jobEndLimitMs) + " ms of the program's end - the program ends without it");
        saveSettings();
        std::_Exit (jobLeftRunningExitCode);
    }

    endingFlag = true;
    jobStarters.clear();
    jobQueue.clear();
    purchasedStrips.clear();

    removeActionListener (this);
    stopTimer();
    clearStrips();
    saveSettings();

    bridgeSync.reset();
    notifier.reset();
    HiResImages::clear();
    statusBar.reset();
    productInfoTask.reset();
    chartTask.reset();
    session.reset();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void Orvelant::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void Orvelant::logCallback (void* context, const juce::String& message)
{
    static_cast<Orvelant*> (context)->log (message);
}

bool Orvelant::logWritingCallback (void* context)
{
    return static_cast<Orvelant*> (context)->logFile.isWriting();
}

//==============================================================================
void Orvelant::log (const juce::String& message)
{
    logFile.log (message);
}

void Orvelant::openLog()
{
    logFile.openLog();
}

void Orvelant::loadSettings()
{
    auto file = WinePaths::toHost (settings.settingsFile);
    settingsFileExisted = file.existsAsFile();

    if (SettingsFile::load (settings, file, [this] { openLog(); }) || ! settingsFileExisted)
        return;

    // The defaults go on, but the user's file is kept, and the user hears of it once at start.
    auto copyPath = settings.settingsFile + SettingsFile::damagedSuffix;

    if (SettingsFile::keepDamagedCopy (file))
    {
        log ("Settings file can't be read - defaults used, the old file is kept as " + copyPath);
        pendingNotice = { "The settings file could not be read, so the settings were reset.", "",
                          "The old file is kept as:", copyPath };

        // Like a first run: a sound file at once, so the notice isn't shown again.
        settingsFileExisted = false;
    }
    else
    {
        log ("Settings file can't be read - defaults used, the old file could not be copied to " + copyPath);
        pendingNotice = { "The settings file could not be read, so the settings were reset.", "",
                          "The old file could not be copied to:", copyPath };
    }
}

void Orvelant::showPendingNotice()
{
    if (pendingNotice.isEmpty())
        return;

    auto lines = pendingNotice;
    pendingNotice.clear();
    showMessageBox (lines, OrvelantMessageEx::ok);
}

bool Orvelant::saveSettings()
{
    if (mainWindow != nullptr)
        settings.fullScreen = mainWindow->isFullScreen();

    // The file keeps the user's own search paths, as the scanner holds them now.
    if (scanner != nullptr)
        settings.pluginPaths = scanner->getUserDefinedPaths();

    return SettingsFile::save (settings, WinePaths::toHost (settings.settingsFile),
                               LogCallback (&Orvelant::logCallback, this));
}

std::vector<FontPreload::Pending> Orvelant::startLoadingFonts()
{
    std::vector<FontPreload::Pending> loading;

    for (auto& name : fontFileNames)
    {
        auto file = WinePaths::toHost (settings.skinFolder + name);
        auto pending = FontPreload::take (file);

        // Not read since the program started: read now, on a thread of its own, and logged
        // straight away (the log is safe from any thread).
        if (pending.font == nullptr)
        {
            pending.font = std::make_unique<juce::BitmapFont>();
            pending.font->setLogCallback (LogCallback (&Orvelant::logCallback, this));
            pending.loaded = std::async (std::launch::async, [font = pending.font.get(), file]
            {
                return FontPreload::readFont (*font, file);
            });
        }

        loading.push_back (std::move (pending));
    }

    return loading;
}

void Orvelant::finishLoadingFonts (std::vector<FontPreload::Pending>& loading)
{
    // Every font that exists is loaded; text whose font is missing falls back to the system font,
    // and the flag says whether the whole set is there.
    fontsLoaded = true;

    for (size_t i = 0; i < loading.size(); ++i)
    {
        auto& pending = loading[i];
        const auto loaded = pending.loaded.get();

        if (pending.problems != nullptr)
            for (auto& problem : *pending.problems)
                log (problem);

        if (! loaded)
            log ("Orvelant::loadFonts() - font missing or unreadable, the system font is used instead: " + fontFileNames[(int) i]);

        fontsLoaded = fontsLoaded && loaded;
        fonts[i] = std::move (pending.font);
        fonts[i]->setLogCallback (LogCallback (&Orvelant::logCallback, this));
    }
}

juce::Image Orvelant::makePlainSkinImage (juce::Rectangle<int> size, const juce::String& label)
{
    // (no skin image is larger than the window it sits in)
    if (size.isEmpty() || size.getWidth() > 4096 || size.getHeight() > 1024)
        size = { 24, 24 };

    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (211, 211, 211));
    g.setColour (juce::Colour (128, 128, 128));
    g.drawRect (image.getBounds(), 1);

    // The image's name says what the button does, where it fits.
    g.setColour (juce::Colours::black);
    g.setFont (juce::jlimit (8.0f, 14.0f, (float) size.getHeight() * 0.6f));
    g.drawFittedText (label, image.getBounds().reduced (2), juce::Justification::centred, 1, 1.0f);
    return image;
}

void Orvelant::loadSkinImages()
{
    skinImages.clear();

    // A missing image stays empty; whatever shows it then draws nothing. A damaged one is
    // replaced by a plain drawn one, so that its button can still be seen and pressed.
    for (auto& name : skinImageNames)
    {
        auto file = WinePaths::toHost (settings.skinFolder + name);

        if (! file.existsAsFile())
        {
            skinImages.add ({});
            continue;
        }

        juce::String error;
        auto image = PictureDecoder::decodeFile (file, &error);

        if (! image.isValid())
        {
            log ("Skin image damaged, drawn plain instead: " + settings.skinFolder + name + " (" + error + ")");
            image = makePlainSkinImage (PictureDecoder::readDeclaredSize (file), name.upToLastOccurrenceOf (".", false, false));
        }

        skinImages.add (image);

        // The twin for dense screens, when the skin has one of the right size; a missing or
        // damaged twin only means the image is stretched there.
        auto twinFile = file.getSiblingFile (name.upToLastOccurrenceOf (".", false, false) + "@2x"
                                             + name.fromLastOccurrenceOf (".", true, false));

        if (twinFile.existsAsFile())
            HiResImages::addFile (image, twinFile);
    }
}

juce::Image Orvelant::getSkinImage (const juce::String& fileName) const
{
    auto index = skinImageNames.indexOf (fileName);
    return juce::isPositiveAndBelow (index, skinImages.size()) ? skinImages.getReference (index) : juce::Image();
}

//==============================================================================
void Orvelant::stopRequestThreads()
{
    // The controller's own requests: each is asked to exit and waited for (a transfer sees the
    // request within a second), and no later one starts. A job's requests end with the job
    // (stopAllJobs): they take the job's worker thread as their cancel source.
    session->stopRequestThread();
    chartTask->stopRequestThread();
    productInfoTask->stopRequestThread();

    if (runningLogin != nullptr)
        runningLogin->stopRequestThread();
}

bool Orvelant::isJobRunning() const
{
    if (jobQueue.size() > 0)
        return true;

    for (auto* starter : jobStarters)
        if (starter->getJobState() != JobStarter::idle)
            return true;

    return false;
}

void Orvelant::beginClosing()
{
    // (stopAllJobs sets the closing flag: the flows that wait for a request see it first)
    stopAllJobs();
    stopRequestThreads();
    bridgeSync->stop();
}

void Orvelant::timerCallback()
{
    // A self-update leaves the previous program file behind until it is no longer running.
    if (ProgramUpdateFiles::removeOldProgram (settings.programFolder))
        stopTimer();
}
