/*
 * Moves the settings between a SettingsBlock and an XML or JSON document, with the password
 * enciphered in the document and plain in the block. Loading lays the file over the values the
 * block already holds, so defaults must be in place first. Saving builds a whole new document from
 * the block and replaces the file with its text. Both directions must agree on key names, and
 * optional keys left out on saving rely on the block's defaults at the next load.
 */
#include "SettingsFile.h"
#include "platform/CheckedFile.h"
#include "JXWrapper.h"
#include "PasswordCipher.h"
#include "BuildConfig.h"

using juce::String;

namespace
{
    /** Reads a key that is present; leaves the value alone otherwise. */
    struct Reader
    {
        // A reference, so each read looks in the node where doc's cursor stands at that moment. An
        // enter() without its leave() would send later reads to the wrong node.
        JXWrapper& doc;

        void read (const char* key, String& value)  { if (doc.has (key)) value = doc.getString (key); }
        void read (const char* key, int& value)     { if (doc.has (key)) value = doc.getInt (key); }
        void read (const char* key, bool& value)    { if (doc.has (key)) value = doc.getBool (key); }
    };

    void readSearchPath (JXWrapper& doc, SettingsBlock& block)
    {
        // "@VALUE" (an attribute in XML, a property in JSON) and "VALUE" (a child element or a
        // property without "@") are both taken; the stored active flag is not.
        if (doc.has ("@VALUE"))
            block.pluginPaths.add ({ doc.getString ("@VALUE"), true });

        // Not an else: an entry that carries both forms adds two paths, the attribute's first.
        if (doc.has ("VALUE"))
            block.pluginPaths.add ({ doc.getString ("VALUE"), true });
    }
}

bool SettingsFile::isRetiredAddress (const String& address)
{
    // The match is exact and case-sensitive, so an address that differs in one character is kept.
    for (auto* retired : BuildConfig::retiredServerAddresses)
        if (address == retired)
            return true;

    return false;
}

// Returns true once a usable SETTINGS section is found, however few keys it holds. A false return
// can still have set jxFormat, when a JSON section is not an object. Search paths are added to
// those the block already has.
bool SettingsFile::load (SettingsBlock& block, const juce::File& file, const std::function<void()>& onLogSwitchedOn)
{
    JXWrapper doc (file);

    if (doc.getNotation() == JXWrapper::none || ! doc.hasRoot ("ORVELANT"))
        return false;

    if (doc.getNotation() == JXWrapper::json)
        doc.enter (doc.rootName());

    if (! doc.has ("SETTINGS"))
        return false;

    // Set from the file's own notation first, so a file without JXFORMAT is saved back the way it
    // came. Where the key is present it wins: an XML file holding 1 is next written as JSON.
    block.jxFormat = doc.getNotation();
    doc.select ("SETTINGS");

    // In JSON the section may hold any value; only an object holds settings.
    if (doc.getNotation() == JXWrapper::json && doc.getCurrent().object.getDynamicObject() == nullptr)
        return false;

    Reader r { doc };
    String enciphered;

    if (doc.has ("URL"))
    {
        auto stored = doc.getString ("URL");
        block.url = isRetiredAddress (stored) ? block.defaultServerAddress : stored;
    }

    // At i = 0 this reads RESERVED1. The temporary String lives until the call ends, so the raw
    // key pointer stays valid inside read().
    for (int i = 0; i < 5; ++i)
        r.read (("RESERVED" + String (i + 1)).toRawUTF8(), block.reserved[i]);

    r.read ("USERNAME", block.userName);
    r.read ("PASSWORD", enciphered);
    r.read ("SEARCHMASK", block.searchMask);
    r.read ("LOGFILE", block.logFile);

    // The callback runs in the middle of loading: fields read further down, such as the window
    // position, still hold their earlier values. It may be empty, hence the check.
    if (block.logFile && onLogSwitchedOn)
        onLogSwitchedOn();

    r.read ("MAINWINDOWLEFT", block.mainWindowLeft);
    r.read ("MAINWINDOWTOP", block.mainWindowTop);
    r.read ("MAINWINDOWWIDTH", block.mainWindowWidth);
    r.read ("MAINWINDOWHEIGHT", block.mainWindowHeight);
    r.read ("FULLSCREEN", block.fullScreen);

    // The older key first, so that ENGINETYPE wins when both are present.
    if (doc.has ("LEGACYENGINE"))  block.engineType = doc.getInt ("LEGACYENGINE") + 1;
    // The file counts from 0 and the block from 1: a stored 2 becomes 3, and makeDocument()
    // subtracts the 1 again.
    if (doc.has ("ENGINETYPE"))    block.engineType = doc.getInt ("ENGINETYPE") + 1;

    r.read ("LEGACYMODE", block.legacyMode);
    r.read ("X86ENABLED", block.x86Enabled);
    r.read ("USEHT", block.useHelperTool);
    r.read ("TRASH", block.trash);
    r.read ("OPTPURCHASEDVIEW", block.optimizePurchasedView);
    r.read ("VELIBSETUPS", block.veltaLibrarySetups);
    r.read ("IGNOREPRIMARYPROVIDER", block.ignorePrimaryProvider);
    r.read ("STATUS", block.status);
    r.read ("CHUNKSIZE", block.chunkSize);
    r.read ("CHUNKDESCRIPTOR", block.chunkDescriptor);
    r.read ("UUID", block.uuid);
    r.read ("SEARCHTERM", block.searchTerm);
    r.read ("FORMAT", block.format);
    r.read ("JXFORMAT", block.jxFormat);
    r.read ("OPTIONS", block.options);
    r.read ("CHECKPOS", block.checkPos);
    r.read ("MAPFILTERS", block.mapFilters);
    r.read ("CACHE", block.cache);
    r.read ("SCANNERTHREADPRIORITY", block.scannerThreadPriority);
    r.read ("SCANNERSTORAGEALLOCATION", block.scannerStorageAllocation);
    r.read ("BRIDGESYNC", block.bridgeSync);
    r.read ("INTERFACESCALE", block.interfaceScale);

    // Any other number counts as not chosen: a stored 7 becomes -1, which makeDocument() then
    // leaves out of the file.
    if (block.bridgeSync != 0 && block.bridgeSync != 1)
        block.bridgeSync = -1;

    // Only the offered scales pass: 125 stays, while 110 falls back to 0, the desktop's scale.
    if (! SettingsBlock::isKnownInterfaceScale (block.interfaceScale))
        block.interfaceScale = 0;

    // -1 stands for a single entry, entered without an index. The loop below then runs zero times,
    // as 0 < -1 is false, so that entry is not read twice.
    auto entries = doc.count ("PLUGINPATH");

    if (entries == -1)
    {
        doc.enter ("PLUGINPATH");
        readSearchPath (doc, block);
        doc.leave();
    }

    for (int i = 0; i < entries; ++i)
    {
        doc.enter ("PLUGINPATH", i);
        readSearchPath (doc, block);
        doc.leave();
    }

    r.read ("STAGEAREAPATH", block.stageAreaPath);
    r.read ("VST2X86PLUGINPATH", block.vst2x86PluginPath);
    r.read ("VST2X64PLUGINPATH", block.vst2x64PluginPath);
    r.read ("VST3X86PLUGINPATH", block.vst3x86PluginPath);
    r.read ("VST3X64PLUGINPATH", block.vst3x64PluginPath);
    r.read ("AAXX86PLUGINPATH", block.aaxx86PluginPath);
    r.read ("AAXX64PLUGINPATH", block.aaxx64PluginPath);
    r.read ("SYSTEM32PATH", block.system32Path);
    r.read ("SYSTEM64PATH", block.system64Path);
    r.read ("S4REPOSITORYPATH", block.s4RepositoryPath);
    r.read ("AAXPRESETSPATH", block.aaxPresetsPath);
    r.read ("TAVLINSWSETTINGSPATH", block.tavlinSWSettingsPath);
    r.read ("TAVLINSPHERESWSETTINGSPATH", block.tavlinSphereSWSettingsPath);

    // A password that yields no bytes is cleared, and the user counts as logged out.
    PasswordCipher cipher;

    // Has to come after STATUS is read, which would otherwise set the logged-in flag again.
    if (! cipher.decipherText (enciphered, block.password))
    {
        block.password.clear();
        block.status = false;
    }

    return true;
}

juce::File SettingsFile::getDamagedCopyFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + damagedSuffix);
}

bool SettingsFile::keepDamagedCopy (const juce::File& file)
{
    auto copy = getDamagedCopyFile (file);
    // The copy reports an error text, empty on success. False can also mean there was no file to
    // keep.
    return file.existsAsFile() && CheckedFile::copy (file, copy).isEmpty();
}

// Builds the document that load() reads, leaving the block as it is. A jxFormat other than JSON
// gives XML, so an odd stored number still yields a document.
std::unique_ptr<JXWrapper> SettingsFile::makeDocument (const SettingsBlock& block)
{
    auto doc = std::make_unique<JXWrapper> (block.jxFormat == JXWrapper::json ? JXWrapper::json : JXWrapper::xml);
    doc->setHeader (headerLine);

    auto root = doc->createNode ("ORVELANT");

    // In JSON the new node becomes a member of the document's root object, which is why load()
    // enters it first. In XML it becomes the document element, and root is fetched again so that
    // SETTINGS goes under it.
    if (doc->getNotation() == JXWrapper::json)
    {
        auto documentRoot = doc->getDocumentRoot();
        doc->append (documentRoot, root);
    }
    else
    {
        doc->setDocumentElement (root);
        root = doc->getDocumentRoot();
    }

    auto settings = doc->createNode ("SETTINGS");
    doc->append (root, settings);

    auto set = [&] (const char* key, const juce::var& value) { doc->setValue (settings, key, value); };

    set ("URL", block.url);

    for (int i = 0; i < 5; ++i)
        if (block.reserved[i].isNotEmpty())
            set (("RESERVED" + String (i + 1)).toRawUTF8(), block.reserved[i]);

    set ("USERNAME", block.userName);
    set ("PASSWORD", PasswordCipher().encipherText (block.password));
    set ("SEARCHMASK", block.searchMask);
    set ("LOGFILE", block.logFile);
    set ("MAINWINDOWLEFT", block.mainWindowLeft);
    set ("MAINWINDOWTOP", block.mainWindowTop);
    set ("MAINWINDOWWIDTH", block.mainWindowWidth);
    set ("MAINWINDOWHEIGHT", block.mainWindowHeight);
    set ("FULLSCREEN", block.fullScreen);
    set ("ENGINETYPE", block.engineType - 1);
    set ("LEGACYMODE", block.legacyMode);
    set ("X86ENABLED", block.x86Enabled);
    set ("USEHT", block.useHelperTool);
    set ("TRASH", block.trash);
    set ("OPTPURCHASEDVIEW", block.optimizePurchasedView);
    set ("VELIBSETUPS", block.veltaLibrarySetups);

    // False is expressed by leaving the key out, which works because the block's default is false.
    // With a default of true, a choice of false would be lost at the next load.
    if (block.ignorePrimaryProvider)
        set ("IGNOREPRIMARYPROVIDER", true);

    set ("STATUS", block.status);
    set ("CHUNKSIZE", block.chunkSize);
    set ("CHUNKDESCRIPTOR", block.chunkDescriptor);
    set ("UUID", block.uuid);
    set ("SEARCHTERM", block.searchTerm);
    set ("FORMAT", block.format);
    set ("JXFORMAT", block.jxFormat);
    set ("OPTIONS", block.options);
    set ("CHECKPOS", block.checkPos);
    set ("MAPFILTERS", block.mapFilters);
    set ("CACHE", block.cache);
    set ("SCANNERTHREADPRIORITY", block.scannerThreadPriority);
    set ("SCANNERSTORAGEALLOCATION", block.scannerStorageAllocation);

    // -1 is not stored: without the key, load() keeps the block's default of -1.
    if (block.bridgeSync >= 0)
        set ("BRIDGESYNC", block.bridgeSync);

    set ("INTERFACESCALE", block.interfaceScale);

    for (auto& path : block.pluginPaths)
    {
        auto entry = doc->createNode ("PLUGINPATH");
        doc->append (settings, entry);
        doc->setValue (entry, "@VALUE", path.folder);

        if (! path.active)
            doc->setValue (entry, "@ACTIVE", false);
    }

    set ("STAGEAREAPATH", block.stageAreaPath);
    set ("VST2X86PLUGINPATH", block.vst2x86PluginPath);
    set ("VST2X64PLUGINPATH", block.vst2x64PluginPath);
    set ("VST3X86PLUGINPATH", block.vst3x86PluginPath);
    set ("VST3X64PLUGINPATH", block.vst3x64PluginPath);
    set ("AAXX86PLUGINPATH", block.aaxx86PluginPath);
    set ("AAXX64PLUGINPATH", block.aaxx64PluginPath);
    set ("SYSTEM32PATH", block.system32Path);
    set ("SYSTEM64PATH", block.system64Path);
    set ("S4REPOSITORYPATH", block.s4RepositoryPath);
    set ("AAXPRESETSPATH", block.aaxPresetsPath);
    set ("TAVLINSWSETTINGSPATH", block.tavlinSWSettingsPath);
    set ("TAVLINSPHERESWSETTINGSPATH", block.tavlinSphereSWSettingsPath);

    return doc;
}

// The block is not const because forgetting the user applies to the caller's copy too: name,
// password and status are cleared in memory and stay cleared even if writing fails.
bool SettingsFile::save (SettingsBlock& block, const juce::File& file, const LogCallback& log)
{
    if (! block.rememberMe)
    {
        block.userName.clear();
        block.password.clear();
        block.status = false;
    }

    auto doc = makeDocument (block);
    auto text = doc->toText();

    // Written beside the old file, checked and synced, then renamed over it in one step: a
    // crash or a full disk never leaves half a file behind.
    auto written = text.isNotEmpty() ? CheckedFile::writeText (file, text, file.withFileExtension ("temp")) : juce::String ("nothing to write");

    // An empty string means success. A document that gives no text carries its own message
    // instead, so the existing file is not overwritten with nothing.
    if (written.isEmpty())
        return true;

    log ("Can not save settings file " + (block.settingsFile.isNotEmpty() ? block.settingsFile : file.getFullPathName()));
    return false;
}
