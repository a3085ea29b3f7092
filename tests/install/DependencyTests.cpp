/*
 * Checks what installing, updating and removing a product does with the engine and framework it
 * depends on, judged by the files placed, the request bodies the store received, the log and the
 * questions asked. SetUp prepares a private catalogue, starts the store on it and logs in, so a
 * test body begins with a valid token and empty logs. Jobs run on the session through runJob and
 * return an error text, empty on success. Questions raised by a job reach onMessage, which records
 * them and takes the reply from answerer. Jobs also write to the shared settings, so a second
 * install in the same test starts from the folders the first one left there.
 */
#include "support/StoreTestBase.h"
#include "support/TestEnvironment.h"
#include "install/HistoryFile.h"
#include "install/InstallHeader.h"
#include "platform/PlatformRegistry.h"
#include "platform/SystemEnvironment.h"
#include "platform/WinePaths.h"
#include "support/SmallDisk.h"

#include <algorithm>
#include <cstring>
#include <functional>

/**
    The demo catalogue's products with their engine and framework, installed by the demo user, and
    external installers that are native scripts (the catalogue's own Windows installers run under
    Wine in WineInstallerTests). The catalogue is a copy of the demo catalogue with one product
    added: "INSTALLER-PROBE", whose installer and uninstaller are small scripts that write their
    start folder and arguments to a file, and whose archive holds an "exe" update item outside
    "INSTALLER/" that must neither run nor be copied.
*/
class DependencyTest  : public StoreTestBase
{
protected:
    // The order matters: the catalogue is copied before the probe archive is written into it,
    // probeFile is set before the scripts that embed its path are built, and the store starts once
    // the catalogue is complete.
    void SetUp() override
    {
        auto demo = StoreServer::getDemoCatalogue();
        ASSERT_TRUE (demo.isDirectory()) << "the demo catalogue is built with the store";

        // Working on a copy keeps the probe product out of the demo catalogue that was built with
        // the store.
        catalogueFolder = TestEnvironment::makeTempFolder ("demo-catalogue");
        ASSERT_TRUE (demo.copyDirectoryTo (catalogueFolder));

        // Drive C outlives a single test, so folders left by an earlier one are removed here. Many
        // checks expect a file to be absent and would fail on leftovers. A test that uses a folder
        // not listed here has to delete it itself.
        for (auto* folder : { "VST2", "VST3", "AAX", "Repo", "Stage", "Windows", "Program Files", "Program Files (x86)",
                              "Tavlin", "Sphere" })
            WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

        // Tests compare the whole machine-wide path, once with an empty string, so an entry from
        // an earlier run would break them.
        PlatformRegistry::deleteValue (SystemEnvironment::getSystemPathValuePath());

        probeFile = TestEnvironment::makeTempFolder ("probe").getChildFile ("runs.txt");
        auto catalogue = juce::JSON::parse (catalogueFolder.getChildFile ("catalogue.json"));
        addProbeProduct (catalogue);

        startStore (catalogue, "demo@orvelant.test", "Velvet-Heron-42");

        // The stage path and the uuid reappear in folder names the tests spell out, such as
        // c:\Stage\ENGINE\ENGINE\{0A1B}VST3Resources, so a change here has to be made there too.
        settings.stageAreaPath = "c:\\Stage\\";
        settings.uuid = "{0A1B}";
        settings.vst2x64PluginPath = "c:\\VST2\\";
        settings.vst3x64PluginPath = "c:\\VST3\\";
        settings.aaxx64PluginPath = "c:\\AAX\\";
        settings.s4RepositoryPath = "c:\\Repo\\";
        // These start as system folders on purpose: the first install is expected to replace both
        // with the framework's own folders.
        settings.system32Path = "c:\\Windows\\SysWOW64\\";
        settings.system64Path = "c:\\Windows\\Sysnative\\";
        settings.tavlinSWSettingsPath = "c:\\Tavlin\\";
        settings.tavlinSphereSWSettingsPath = "c:\\Sphere\\";
        settings.engineType = 1;

        // The login itself sends requests and writes log lines. Clearing both afterwards lets
        // tests count request bodies from zero.
        logInWithPassword();
        store.clearRequestLog();
        clearLog();

        session->setMessageCallback (&DependencyTest::onMessage);
        session->setMessageContext (this, 0);
        session->setPendingCacheChanges (&cacheChanges);
    }

    // Runs one install as the logged-in user and returns its error text, empty on success. The
    // same mask is passed for both mask arguments.
    juce::String install (const juce::String& itemId, int mask)
    {
        return runJob ([=] { return session->installProduct (settings.userName, settings.password, itemId, mask, mask); });
    }

    static juce::File host (const juce::String& windowsPath)     { return WinePaths::toHost (windowsPath); }

    // Searches the raw bytes, because a binary may hold zero bytes that would end a text search
    // early. An unreadable file gives false, so expecting false also passes when the file is
    // missing; pair such a check with one that expects a string in the same file.
    static bool fileContains (const juce::File& file, const char* text)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return false;

        auto* begin = static_cast<const char*> (data.getData());
        auto* end = begin + data.getSize();
        return std::search (begin, end, text, text + std::strlen (text)) != end;
    }

    // Chooses the reply to a question; while it is null, each question gets answerOk. Tests set it
    // before the job whose questions it should answer.
    std::function<int (const juce::String&)> answerer;
    // questions holds the text of each question in the order asked, and cacheChanges is handed to
    // the session by address in SetUp.
    juce::StringArray questions, cacheChanges;
    juce::File probeFile;

    // In decimal this is 33798 (32768 + 1024 + 6), the form in which the request bodies below show
    // it.
    static constexpr int vst3x64 = 0x8406;
    // Used for the probe item, for the user's grant and for the install call, so the three agree.
    static constexpr int installerMask = 0x405;
    static constexpr const char* ravenHistory = "c:\\VST3\\VELTA_RAVEN.orv";
    // These are plain character pointers, so the tests wrap one in juce::String before appending a
    // file name; two pointers cannot be added.
    static constexpr const char* frameworkFolder32 = "c:\\Program Files (x86)\\Brenholt\\Framework\\";
    static constexpr const char* frameworkFolder64 = "c:\\Program Files\\Brenholt\\Framework\\";

private:
    // Static, so that it can be passed as a plain function pointer; the fixture comes back through
    // the context set in SetUp. The text is recorded before the reply is chosen, so questions is
    // already up to date when answerer runs.
    static void onMessage (void* context, Session& session, const juce::String& text)
    {
        auto* self = static_cast<DependencyTest*> (context);
        self->questions.add (text);
        session.answerMessage (self->answerer != nullptr ? self->answerer (text) : Session::answerOk);
    }

    // Changes the parsed catalogue in place in three spots that must agree: the item with its
    // release, the archive entry under the packedId its components name, and the demo user's
    // ownership. It returns void because ASSERT_TRUE can only be used in such a function.
    void addProbeProduct (juce::var& catalogue)
    {
        // Builds a script that appends one line, word|start folder|arguments. Started in /tmp with
        // the argument /S, the "install" script would add "install|/tmp|/S". The probe path stands
        // in single quotes, so it must not contain one itself.
        auto script = [this] (const char* word)
        {
            return juce::String ("#!/bin/sh\nprintf '%s|%s|%s\\n' '") + word + "' \"$(pwd)\" \"$*\" >> '"
                 + probeFile.getFullPathName() + "'\nexit 0\n";
        };

        juce::ZipFile::Builder builder;
        auto add = [&builder] (const juce::String& name, const juce::String& text)
        {
            // The builder reads the stream when the archive is written, long after this temporary
            // block is gone, so the stream is told to keep its own copy (true). The builder owns
            // the stream and deletes it.
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                              6, name, juce::Time::getCurrentTime());
        };

        add ("INSTALLER/setup.exe", script ("install"));
        add ("UNINSTALLER/uninstall.exe", script ("uninstall"));
        add ("Tools/helper.exe", script ("helper"));

        // The inner block closes the output stream before the file's size is read for the archive
        // entry further down; without it, buffered bytes could be missing from that size.
        auto zipFile = catalogueFolder.getChildFile ("archives/INSTALLER-PROBE-1.0.zip");
        {
            juce::FileOutputStream out (zipFile);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }

        // Setup and helper differ in id and path but share type, archive and role, so the folder
        // is what sets the helper apart from a real installer.
        auto component = [] (const char* id, const char* path, const char* role)
        {
            return object ({ { "componentId", id }, { "componentTypeId", "exe" }, { "componentPathId", path },
                             { "packedId", "INSTALLER-PROBE-1.0" }, { "targetPathId", "$REPOSITORY\\" },
                             { "formats", "any" }, { "arch", "any" }, { "role", role }, { "executable", true } });
        };

        // The empty dependency list keeps the engine and the framework out of the probe's release.
        auto release = object ({ { "releaseId", "1.0" }, { "releaseLongDesc", "Probe 1.0" }, { "releaseDate", "20240101" },
                                 { "releaseSize", 1 },
                                 { "components", juce::Array<juce::var> { component ("PROBE-SETUP", "INSTALLER/setup.exe", "update"),
                                                                          component ("PROBE-HELPER", "Tools/helper.exe", "update"),
                                                                          component ("PROBE-UNSETUP", "UNINSTALLER/uninstall.exe", "uninstall") } },
                                 { "dependencies", juce::Array<juce::var>() } });

        auto product = object ({ { "itemId", "INSTALLER-PROBE" }, { "itemShortDesc", "Probe" }, { "itemTypeFlag", "I" },
                                 { "targetMaskNum", installerMask }, { "itemTypeId", "" }, { "itemDeveloperId", "BRENHOLT" },
                                 { "catShortDesc", "Installer" }, { "masterId", "INSTALLER-PROBE" },
                                 { "targetPathId", "$REPOSITORY\\" }, { "itemDate", "20240101" }, { "options", juce::Array<juce::var>() },
                                 { "listed", true }, { "releases", juce::Array<juce::var> { release } } });

        catalogue["items"].getArray()->add (product);
        // The key has to equal the packedId of the components above.
        catalogue["archives"].getDynamicObject()->setProperty ("INSTALLER-PROBE-1.0",
            object ({ { "file", "archives/INSTALLER-PROBE-1.0.zip" }, { "size", (int) zipFile.getSize() } }));

        // Without this entry the demo user would not own the probe product. The address must match
        // the account SetUp starts the store with.
        for (auto& u : *catalogue["users"].getArray())
            if (u["email"] == "demo@orvelant.test")
                u["owned"].getArray()->add (object ({ { "itemId", "INSTALLER-PROBE" }, { "grantMaskNum", installerMask } }));
    }
};

//==============================================================================
TEST_F (DependencyTest, VeltaProductInstallsWithItsEngineAndFramework)
{
    auto result = install ("VELTA-RAVEN", vst3x64);
    ASSERT_EQ (result, "") << logText();

    // the engine's VST3 bundle under the product's name, both binaries renamed, 2.3.1 unpatched
    auto x64 = host ("c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3");
    // Both binaries end up with the same file name, which works because each architecture has its
    // own folder in the bundle.
    auto x86 = host ("c:\\VST3\\Raven.vst3\\Contents\\x86-win\\Raven.vst3");
    EXPECT_TRUE (fileContains (x64, "Qel VST3 x86_64 2.3.1"));
    // This string marks an engine that was not patched; the downgrade test expects it to be gone
    // from a patched one.
    EXPECT_TRUE (fileContains (x64, "QELSORVEXVST3"));
    EXPECT_TRUE (fileContains (x86, "Qel VST3 x86 2.3.1"));
    EXPECT_FALSE (host ("c:\\VST3\\Raven.vst3\\Contents\\x86-win\\Qel x86.vst3").exists());
    EXPECT_TRUE (host ("c:\\VST3\\Raven.vst3\\Contents\\Resources\\Version.txt").existsAsFile());
    EXPECT_FALSE (host ("c:\\VST3\\Qel.vst3").exists());
    EXPECT_TRUE (logText().contains ("Patching of VST3 engine skipped (QEL version >= 2.3.x)"));
    EXPECT_TRUE (logText().contains ("Component ENGINE will update component VELTA-RAVEN"));
    EXPECT_TRUE (logText().contains ("Magic RAV-0110 reused"));

    // the framework left the system folders for folders of its own
    EXPECT_EQ (settings.system32Path, frameworkFolder32);
    // The install wrote the new folders back into the fixture's settings.
    EXPECT_EQ (settings.system64Path, juce::String (frameworkFolder64));
    EXPECT_TRUE (host (juce::String (frameworkFolder32) + "brenholt_rt.dll").existsAsFile());
    EXPECT_TRUE (host (juce::String (frameworkFolder32) + "brenholt_rt64.dll").existsAsFile())
        << "a header's files go to the header's own folder";
    EXPECT_EQ (Session::readHistoryReleaseId (juce::String (frameworkFolder32) + "BRENHOLT_RUNTIME.orv"), "0105");
    // SetUp deleted this folder, so its absence shows that nothing was written to the system
    // folders the settings named at first.
    EXPECT_FALSE (host ("c:\\Windows").exists());
    EXPECT_EQ (SystemEnvironment::getSystemPath(), "") << "the history path named a system folder, not the framework's";

    // the requests, in member order
    auto histo = bodiesOf ("/getOrvelantRetrieveHisto");
    // One request for the engine, then one for the framework. The product's own request is not
    // among them.
    ASSERT_EQ (histo.size(), 2);
    // The body is compared byte for byte. The engine's mask goes out as a quoted string here,
    // while the framework's update request below carries it as a bare number.
    EXPECT_EQ (histo[0], "{\"token\":\"" + settings.token + "\",\"history\":null,\"releaseId\":\"2.3.1\","
                         "\"itemId\":\"ENGINE\",\"grantMaskNum\":null,\"targetMaskNum\":\"33798\"}");
    EXPECT_TRUE (histo[1].contains ("\"itemId\":\"FRAMEWORK-VCRT\""));

    // On a fresh install the framework alone sends an update request. With no history file to
    // send, it goes out with default values, including the item id and the mask.
    auto updates = bodiesOf ("/getOrvelantRetrieveUpdate");
    ASSERT_EQ (updates.size(), 1);
    EXPECT_TRUE (updates[0].startsWith ("{\"token\":\"" + settings.token + "\",\"history\":{"));
    EXPECT_TRUE (updates[0].endsWith (",\"releaseId\":\"0105\",\"itemId\":\"FRAMEWORK-VCRT\",\"grantMaskNum\":null,\"targetMaskNum\":33798}"))
        << updates[0];
    EXPECT_TRUE (logText().contains ("Framework history file not found, using defaults"));

    EXPECT_EQ (Session::readHistoryReleaseId (ravenHistory), "1.10");
    EXPECT_TRUE (questions.isEmpty()) << questions.joinIntoString ("\n");
}

TEST_F (DependencyTest, DowngradePatchesTheOlderEngineAndKeepsTheNewerFramework)
{
    // This first install puts engine 2.3.1 and framework 0105 in place, the state the downgrade
    // starts from. It also moves the settings to the framework's folders.
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();
    store.clearRequestLog();
    clearLog();

    // An update names its product by the path of the history file, not by item id. The target
    // release, 1.8, is older than the installed 1.10.
    auto result = runJob ([this] { return session->installProductUpdate (settings.userName, settings.password, "1.8", ravenHistory); });
    ASSERT_EQ (result, "") << logText();

    // engine 2.2.7 is patched with the product's identity
    for (auto* path : { "c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3", "c:\\VST3\\Raven.vst3\\Contents\\x86-win\\Raven.vst3" })
    {
        auto binary = host (path);
        // Finding the version first proves that the file was read and is the older engine, which
        // gives the two EXPECT_FALSE checks below their meaning.
        EXPECT_TRUE (fileContains (binary, "2.2.7")) << path;
        EXPECT_TRUE (fileContains (binary, "RAV-0018")) << path;
        EXPECT_FALSE (fileContains (binary, "qEl9")) << path;
        EXPECT_FALSE (fileContains (binary, "QELSORVEXVST3")) << path;
        EXPECT_TRUE (fileContains (binary, "Brenholt Audio")) << path;
    }

    EXPECT_FALSE (logText().contains ("Patching of VST3 engine skipped"));
    EXPECT_FALSE (host ("c:\\Stage\\ENGINE\\ENGINE\\{0A1B}VST3Resources\\Raven.vst3").exists()) << "the patched copy goes";

    // framework 0105 stays: nothing is asked for it, nothing placed
    EXPECT_TRUE (logText().contains ("Installed framework is newer (0105) and will not be overwritten with 0104"));
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveUpdate").size(), 1) << "only the product's own update";
    // This file would be the trace of framework 0104 being placed after all.
    EXPECT_FALSE (host (juce::String (frameworkFolder32) + "brenholt_rt_compat.dll").exists());
    EXPECT_EQ (Session::readHistoryReleaseId (juce::String (frameworkFolder32) + "BRENHOLT_RUNTIME.orv"), "0105");

    // the framework's history now lies in a framework folder: both join the machine-wide path
    EXPECT_EQ (SystemEnvironment::getSystemPath(), juce::String (frameworkFolder32) + ";" + frameworkFolder64);
    EXPECT_EQ (Session::readHistoryReleaseId (ravenHistory), "1.8");
}

TEST_F (DependencyTest, EngineTypeChoosesTheFirstEngineRequest)
{
    // masks lists the engine requests in the order expected. Type 2 asks for the plain mask plus
    // 4096 (33798 + 4096 = 37894) and type 3 for the plain mask plus 8192 (41990). As 41990 is not
    // available, type 3 asks a second time with 33798. logged is null where no extra log line is
    // expected.
    struct Case { int engineType; juce::StringArray masks; const char* logged; };
    const Case cases[] {
        { 1, { "33798" }, nullptr },
        { 2, { "37894" }, "Session::installDependency(ENGINE) - legacy engine requested" },
        { 3, { "41990", "33798" }, "Engine type not available (41990) - installing standard engine" }
    };

    for (auto& c : cases)
    {
        // The cases install over one another on the same drive, so requests and log are cleared
        // each time and only the engine type changes.
        settings.engineType = c.engineType;
        store.clearRequestLog();
        clearLog();

        ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();

        juce::StringArray engineMasks;

        for (auto& body : bodiesOf ("/getOrvelantRetrieveHisto"))
        {
            auto parsed = juce::JSON::parse (body);

            // Engine and framework share this request, so they are told apart by item id.
            // Comparing the mask as text works whether it was sent quoted or as a number.
            if (parsed["itemId"] == "ENGINE")
                engineMasks.add (parsed["targetMaskNum"].toString());
            else
                EXPECT_EQ (parsed["targetMaskNum"].toString(), "33798") << "a framework ignores the engine type";
        }

        EXPECT_EQ (engineMasks, c.masks) << "engine type " << c.engineType;

        if (c.logged != nullptr)
            EXPECT_TRUE (logText().contains (c.logged)) << logText();

        EXPECT_TRUE (host ("c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3").existsAsFile());
    }
}

TEST_F (DependencyTest, DamagedFrameworkHistoryIsRecreated)
{
    // Pointing the settings at the framework's folders beforehand makes the first install look for
    // the history there. With the system folders from SetUp it would not find the damaged file.
    settings.system32Path = frameworkFolder32;
    settings.system64Path = frameworkFolder64;
    auto historyFile = host (juce::String (frameworkFolder32) + "BRENHOLT_RUNTIME.orv");

    // Three kinds of damage: no content, JSON that breaks off, and valid JSON that is an array
    // instead of an object. The last two share one notice.
    struct Case { const char* text; const char* notice; };
    const Case cases[] {
        { "", "Empty framework history file will be recreated" },
        { "{\"itemId\":", "Corrupted framework history file will be recreated" },
        { "[1,2]", "Corrupted framework history file will be recreated" }
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (historyFile.getParentDirectory().createDirectory());
        // From the second round on, this overwrites the good history file that the previous round
        // left behind.
        ASSERT_TRUE (historyFile.replaceWithText (c.text));
        questions.clear();
        store.clearRequestLog();
        clearLog();

        ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();

        // The whole list is compared, so the notice has to be asked exactly once and nothing else
        // may be asked.
        EXPECT_EQ (questions, juce::StringArray (c.notice)) << c.text;
        EXPECT_TRUE (logText().contains (c.notice));

        auto updates = bodiesOf ("/getOrvelantRetrieveUpdate");
        ASSERT_EQ (updates.size(), 1);
        EXPECT_TRUE (updates[0].contains ("\"itemId\":\"FRAMEWORK-VCRT\"")) << "the defaults went out";
        // The recreated file must be readable and carry the installed release, which also leaves a
        // good file for the part after the loop.
        EXPECT_EQ (Session::readHistoryReleaseId (historyFile.getFullPathName()), "0105");
    }

    // a usable history goes out as it stands
    auto text = historyFile.loadFileAsString();
    // The last round left a valid history file. Its text was read before this install, because the
    // install may write the file again.
    store.clearRequestLog();
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();
    auto updates = bodiesOf ("/getOrvelantRetrieveUpdate");
    ASSERT_EQ (updates.size(), 1);
    // With a usable history the item id and both masks are null, unlike the request built from
    // defaults, and the file's text is embedded unchanged.
    EXPECT_EQ (updates[0], "{\"token\":\"" + settings.token + "\",\"history\":" + text
                           + ",\"releaseId\":\"0105\",\"itemId\":null,\"grantMaskNum\":null,\"targetMaskNum\":null}");
}

//==============================================================================
TEST_F (DependencyTest, InstallerThatIsNoWindowsProgramIsRefusedAndNeverRuns)
{
    // The probe product's installers are shell scripts: started natively they would run.
    auto result = install ("INSTALLER-PROBE", installerMask);
    EXPECT_EQ (result, "External installer refused - INSTALLER/setup.exe is not a Windows program") << logText();
    EXPECT_TRUE (logText().contains (result));

    // The scripts create this file when they run, so its absence proves that none of them did.
    EXPECT_FALSE (probeFile.exists()) << probeFile.loadFileAsString();
    EXPECT_FALSE (host ("c:\\Repo\\INSTALLER-PROBE.orv").exists());
    EXPECT_FALSE (host ("c:\\Repo\\Tools").exists()) << "an exe item outside INSTALLER/ is neither run nor copied";
    // A refused installer must not leave a pending cache change either.
    EXPECT_TRUE (cacheChanges.isEmpty());

    // The check itself, for programs of other kinds; a missing one is left to its own refusal.
    auto work = TestEnvironment::makeTempFolder ("not-windows");
    // Four files that must be refused: a native program of the host, a script, an empty file, and
    // one that has the two letters MZ but ends there, so the signature alone is not enough.
    juce::File ("/bin/true").copyFileTo (work.getChildFile ("native.exe"));
    work.getChildFile ("script.exe").replaceWithText ("#!/bin/sh\nexit 0\n");
    work.getChildFile ("empty.exe").create();
    work.getChildFile ("mz-only.exe").replaceWithText ("MZ");

    for (auto* name : { "native.exe", "script.exe", "empty.exe", "mz-only.exe", "missing.exe" })
    {
        InstallItem item;
        item.componentPathId = name;
        // The array holds plain pointers, so the item has to stay alive until the check returns.
        juce::Array<const InstallItem*> items { &item };
        auto refusal = session->checkInstallersCanStart (items, WinePaths::toWindows (work) + "\\");

        // For the missing file an empty text is expected, meaning no refusal from this check.
        auto expected = juce::String (name) == "missing.exe" ? juce::String()
                                                             : "External installer refused - " + juce::String (name) + " is not a Windows program";
        EXPECT_EQ (refusal, expected) << name;
    }
}

TEST_F (DependencyTest, InstallerThatCannotStartIsReportedWithItsCommandLine)
{
    // The returned text quotes the program but not the argument, and names the startup folder.
    auto result = session->runExternalInstaller ({ "c:\\Stage\\missing\\setup.exe", "/VERYSILENT" }, "c:\\Stage\\");

    EXPECT_EQ (result, "Command line: \"c:\\Stage\\missing\\setup.exe\" /VERYSILENT, startup directory: c:\\Stage\\");
    // Matched up to the bracket, which leaves the error code itself open.
    EXPECT_TRUE (logText().contains ("CreateProcess failed (")) << logText();
    EXPECT_TRUE (logText().contains (result));
}

//==============================================================================
TEST_F (DependencyTest, EngineBinariesTakeTheProductsNameInEveryFormat)
{
    // absent is the engine's own file name, which must not remain. In the third case it lies
    // inside the renamed bundle, so renaming the bundle folder alone would not pass.
    struct Case { int mask; const char* placed; const char* absent; };
    const Case cases[] {
        { 0x4406,  "c:\\VST2\\Raven.dll", "c:\\VST2\\Qel.dll" },
        { 0x20406, "c:\\AAX\\Raven.aaxplugin\\Contents\\x64\\Raven.aaxplugin", "c:\\AAX\\velta.aaxplugin" },
        { 0x20405, "c:\\AAX x86\\Raven.aaxplugin\\Contents\\Win32\\Raven.aaxplugin",
                   "c:\\AAX x86\\Raven.aaxplugin\\Contents\\Win32\\velta x86.aaxplugin" }
    };

    // SetUp sets neither of these folders, and the 0x20405 case installs into the first.
    settings.aaxx86PluginPath = "c:\\AAX x86\\";
    settings.aaxPresetsPath = "c:\\Presets\\";

    for (auto& c : cases)
    {
        clearLog();
        ASSERT_EQ (install ("VELTA-RAVEN", c.mask), "") << logText();
        EXPECT_TRUE (host (c.placed).existsAsFile()) << c.placed;
        EXPECT_FALSE (host (c.absent).exists()) << c.absent;
    }

    EXPECT_TRUE (host ("c:\\AAX\\Raven.aaxplugin\\Contents\\Resources\\Version.txt").existsAsFile());
    // These two folders are not in SetUp's list, so they would stay on the drive for later tests.
    for (auto* folder : { "AAX x86", "Presets" })
        WinePaths::getDriveC().getChildFile (folder).deleteRecursively();
}

TEST_F (DependencyTest, S4LibraryGetsItsEngineCopyAndItsSetups)
{
    // The product kind is session state, not an argument of the install, so it has to be set
    // before each job. This product goes first, and the test stops if its patches file is not
    // there for the library that follows.
    session->setProductKind (false, true, false, false);
    ASSERT_EQ (install ("SORVEX-S4", 0x4406), "") << logText();
    ASSERT_TRUE (host ("c:\\Repo\\Patches\\orvelant.patches").existsAsFile());

    clearLog();
    session->setProductKind (false, false, true, false);
    session->setS4Variant (1);
    ASSERT_EQ (install ("S4-GRANDPIANO", 0x4406), "") << logText();

    // the engine's VST2 binary under the library's name, in the library folder
    EXPECT_TRUE (fileContains (host ("c:\\Repo\\Veltaplugins\\GrandPiano.dll"), "Qel VST2 x64 2.3.1"));
    EXPECT_FALSE (host ("c:\\Repo\\Veltaplugins\\Qel.dll").exists());

    // one setup, named after the library; its maker vendor became the developer
    EXPECT_TRUE (host ("c:\\Repo\\Setups\\S4GrandPiano.xml").existsAsFile()) << logText();
    // Besides the setup in the repository, the library gets a plugin and an XML file of its own
    // name in the VST2 folder.
    EXPECT_TRUE (host ("c:\\VST2\\S4GrandPiano.dll").existsAsFile());
    EXPECT_TRUE (fileContains (host ("c:\\VST2\\S4GrandPiano.xml"), "BRENHOLT")) << host ("c:\\VST2\\S4GrandPiano.xml").loadFileAsString();
    EXPECT_TRUE (questions.isEmpty()) << questions.joinIntoString ("\n");
}

TEST_F (DependencyTest, EngineCopyFailureAsksAndCancelEndsTheJob)
{
    // a folder where the binary has to go: the copy can't replace it
    ASSERT_TRUE (host ("c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3\\blocked").createDirectory());

    int asked = 0;
    // First question: asked becomes 1, below 2, so Retry. Second: asked becomes 2, so Cancel.
    // Other messages get OK and are not counted. The casts give each return the same type, which a
    // lambda without a declared return type needs.
    answerer = [&asked] (const juce::String& text)
    {
        if (! text.startsWith ("MSG001;"))
            return (int) Session::answerOk;

        return ++asked < 2 ? (int) Session::answerRetry : (int) Session::answerCancel;
    };

    EXPECT_EQ (install ("VELTA-RAVEN", vst3x64), "ASTATUS101 Installation canceled");
    EXPECT_EQ (asked, 2) << "Retry copies again, Cancel ends";
    ASSERT_FALSE (questions.isEmpty());
    // The question ends with the name of the source file and then that of the target.
    EXPECT_TRUE (questions[0].endsWith (";Qel.vst3;Raven.vst3")) << questions[0];
    EXPECT_TRUE (logText().contains ("System error message: "));
}

TEST_F (DependencyTest, EngineFailureTakesBackTheHistoryFileOfItsProduct)
{
    // a folder where the engine binary has to go: the copy can't replace it, the user cancels
    auto blockEngine = [this]
    {
        // On the second use an installed binary is in the way, and a folder cannot be created
        // below a file, so it is deleted first. The inner folder keeps the blocking one from being
        // empty, so a simple delete cannot clear it.
        auto binary = host ("c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3");
        binary.deleteFile();
        ASSERT_TRUE (binary.getChildFile ("blocked").createDirectory().wasOk());
    };

    answerer = [] (const juce::String& text)
    {
        return text.startsWith ("MSG001;") ? (int) Session::answerCancel : (int) Session::answerOk;
    };

    // a fresh install: the product is not installed without its engine
    blockEngine();
    EXPECT_EQ (install ("VELTA-RAVEN", vst3x64), "ASTATUS101 Installation canceled");
    EXPECT_FALSE (host (ravenHistory).exists()) << logText();
    EXPECT_TRUE (logText().contains ("History file c:\\VST3\\VELTA_RAVEN.orv removed"));

    // an update: the history file comes back from its ".orv_bck" backup, byte for byte
    host ("c:\\VST3\\Raven.vst3").deleteRecursively();
    // Clears the Cancel reply, so the next install runs with the default OK. The blocked bundle
    // was removed just above for the same reason.
    answerer = nullptr;
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();
    juce::MemoryBlock installed;
    // The bytes of the 1.10 history are kept for comparison after the failed update.
    ASSERT_TRUE (host (ravenHistory).loadFileAsData (installed));

    blockEngine();
    clearLog();
    answerer = [] (const juce::String& text)
    {
        return text.startsWith ("MSG001;") ? (int) Session::answerCancel : (int) Session::answerOk;
    };

    auto result = runJob ([this] { return session->installProductUpdate (settings.userName, settings.password, "1.8", ravenHistory); });
    EXPECT_EQ (result, "ASTATUS101 Installation canceled");
    // The update got as far as writing the new history before the engine copy failed, so this
    // really tests a restore and not a file left untouched. The mixed slashes match the logged
    // path exactly.
    EXPECT_TRUE (logText().contains ("History file c:\\VST3/VELTA_RAVEN.orv saved")) << "written, then taken back";
    EXPECT_TRUE (logText().contains ("History file c:\\VST3/VELTA_RAVEN.orv restored")) << logText();
    // The backup lies in the stage area, in a folder whose name begins with the uuid from the
    // settings.
    EXPECT_EQ (session->getRememberedBackupPath(), "c:\\Stage\\VELTA/VELTA-RAVEN/{0A1B}temp0/VELTA_RAVEN.orv_bck");

    juce::MemoryBlock after;
    ASSERT_TRUE (host (ravenHistory).loadFileAsData (after));
    EXPECT_TRUE (after == installed);
    EXPECT_EQ (Session::readHistoryReleaseId (ravenHistory), "1.10");
}

TEST_F (DependencyTest, FrameworkCopyFailureIsToldOnceAndLeavesNoFrameworkHistory)
{
    // the framework's file can't be placed: a folder with a file inside takes its place
    auto blocked = host (juce::String (frameworkFolder32) + "brenholt_rt.dll");
    // Creating the inner file also creates the folder that takes the place of the library. With a
    // file inside, that folder cannot be replaced by a copy.
    ASSERT_TRUE (blocked.getChildFile ("in-the-way").create().wasOk());

    auto result = install ("VELTA-RAVEN", vst3x64);
    EXPECT_EQ (result, "") << "a framework file is not worth the product";
    EXPECT_TRUE (logText().contains ("Framework file copy failed - ignored: " + juce::String (frameworkFolder32) + "brenholt_rt.dll"))
        << logText();
    // An exact comparison: one message and no further question, so the failure does not lead to a
    // retry dialogue.
    EXPECT_EQ (questions, juce::StringArray ({ "MSG002" }));
    // A history file here would report an incomplete framework as installed to the next job. The
    // product's own history is still written.
    EXPECT_FALSE (host (juce::String (frameworkFolder32) + "BRENHOLT_RUNTIME.orv").exists());
    EXPECT_EQ (Session::readHistoryReleaseId (ravenHistory), "1.10");
}

TEST_F (DependencyTest, S4LibraryUninstallRemovesItsEngineCopyAndSetupsOnly)
{
    // The same two installs as in the library test above, with the product kind switched between
    // them, to give the uninstall something to remove.
    session->setProductKind (false, true, false, false);
    ASSERT_EQ (install ("SORVEX-S4", 0x4406), "") << logText();
    session->setProductKind (false, false, true, false);
    session->setS4Variant (1);
    ASSERT_EQ (install ("S4-GRANDPIANO", 0x4406), "") << logText();

    // the engine's own files and another library's setup stay
    const char* kept[] = { "c:\\VST2\\S4.dll", "c:\\VST2\\S4.xml", "c:\\VST2\\S4Other.dll", "c:\\Repo\\Setups\\S4Other.xml" };

    // These names also begin with S4, so deleting by that prefix instead of by the library's full
    // name would hit them. The known content shows later that they were neither deleted nor
    // rewritten.
    for (auto* path : kept)
        ASSERT_TRUE (host (path).replaceWithText ("keep"));

    auto history = juce::String ("c:\\Repo\\Veltaplugins\\");
    auto historyFiles = host (history).findChildFiles (juce::File::findFiles, false, "*.orv");
    // The file name is looked up instead of spelled out, which requires that the folder holds
    // exactly one history file. The name is then joined to the Windows path, the form uninstall
    // takes.
    ASSERT_EQ (historyFiles.size(), 1);
    history += historyFiles[0].getFileName();

    clearLog();
    auto result = runJob ([&] { return session->uninstall (settings.userName, settings.password, history); });
    ASSERT_EQ (result, "") << logText();

    for (auto* path : { "c:\\Repo\\Veltaplugins\\GrandPiano.dll", "c:\\Repo\\Setups\\S4GrandPiano.xml",
                        "c:\\VST2\\S4GrandPiano.dll", "c:\\VST2\\S4GrandPiano.xml" })
        EXPECT_FALSE (host (path).exists()) << path;

    for (auto* path : kept)
        EXPECT_EQ (host (path).loadFileAsString(), "keep") << path;

    // the engine entry, its variant for the target format and the seven setup files
    auto log = logText();
    EXPECT_TRUE (log.contains ("Deleting file c:\\Repo\\Setups/S4GrandPiano.xml")) << log;
    // The AAX name is checked in the log alone; the test makes no claim that such a file was
    // installed.
    EXPECT_TRUE (log.contains ("Deleting file c:\\AAX\\S4GrandPiano.aaxplugin"));
    EXPECT_FALSE (host (history).exists());
}

TEST_F (DependencyTest, ExpiredTokenDuringTheFrameworkRequestIsRenewed)
{
    // the product, the engine and the framework requests use the token up; the framework's
    // update request finds it expired
    store.setTokenLifetime (3, 0);
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();

    auto updates = bodiesOf ("/getOrvelantRetrieveUpdate");
    // The first request is the one refused for its token, the second its repetition.
    ASSERT_EQ (updates.size(), 2);
    EXPECT_NE (updates[0], updates[1]) << "sent again with the renewed token";
    // The token is the first field, so the text from the first comma on is the rest of the body:
    // {"token":"A","history":... leaves ,"history":... and has to be the same in both requests.
    EXPECT_EQ (updates[1].fromFirstOccurrenceOf (",", true, false), updates[0].fromFirstOccurrenceOf (",", true, false));
    EXPECT_EQ (Session::readHistoryReleaseId (juce::String (frameworkFolder32) + "BRENHOLT_RUNTIME.orv"), "0105");

    // a renewal that fails ends the job with its error
    logInWithPassword();
    store.clearRequestLog();
    // Five more failures than Session::maxTokenRenewals, so the store does not run out of refusals
    // while the session is still trying.
    store.failNextLogins (Session::maxTokenRenewals + 5);
    auto result = install ("VELTA-RAVEN", vst3x64);
    EXPECT_TRUE (result.startsWith ("STATUS")) << result;
    EXPECT_NE (result, "STATUS604");
    // With no new token the request is not sent again.
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveUpdate").size(), 1);
}

TEST_F (DependencyTest, EngineCopyOnAFullDiskKeepsTheInstalledEngineAsksAndRetries)
{
    // the engine binary's copy for patching goes to the engine's VST3 resources folder: a real
    // small filesystem there, full when the product is installed again
    SmallDisk disk;

    // The path is made of the stage folder and uuid from SetUp, and the mount has to be there
    // before the first install uses it. Where the host refuses the mount, the test is skipped, not
    // failed.
    if (auto refused = disk.mount (host ("c:\\Stage\\ENGINE\\ENGINE\\{0A1B}VST3Resources"), 8192); refused.isNotEmpty())
        GTEST_SKIP() << "Full-disk test skipped: " << refused;

    // This install still has room; it provides the engine copy that must survive the failure.
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();

    auto binary = host ("c:\\VST3\\Raven.vst3\\Contents\\x86_64-win\\Raven.vst3");
    juce::MemoryBlock installed;
    ASSERT_TRUE (binary.loadFileAsData (installed));
    ASSERT_TRUE (disk.fill (0));

    bool intact = false;
    // Runs while the job waits for its reply, which is the one moment to see what the failed copy
    // left on disk. Room is made before Retry is returned, or the repeated copy would meet the
    // full disk again. intact starts as false, so it also fails if the question is not asked.
    answerer = [&] (const juce::String& text)
    {
        if (! text.startsWith ("MSG001;"))
            return (int) Session::answerOk;

        juce::MemoryBlock now;
        intact = binary.loadFileAsData (now) && now == installed
                  && Session::readHistoryReleaseId (ravenHistory) == "1.10";
        disk.makeRoom();
        return (int) Session::answerRetry;
    };

    // Drops anything recorded during the first install, so the count below covers the full-disk
    // run alone.
    questions.clear();
    ASSERT_EQ (install ("VELTA-RAVEN", vst3x64), "") << logText();
    ASSERT_EQ (questions.size(), 1) << questions.joinIntoString ("\n");
    // The second field is the system's own error text, and the last field is the name of the file
    // being copied to.
    EXPECT_TRUE (questions[0].startsWith ("MSG001;No space left on device;")) << questions[0];
    EXPECT_TRUE (questions[0].endsWith (";Raven.vst3")) << questions[0];
    EXPECT_TRUE (intact) << "the installed engine copy stays whole while the question is open";
    // After the retry the installed binary must again be a complete engine.
    EXPECT_TRUE (fileContains (binary, "QELSORVEXVST3"));
    EXPECT_EQ (Session::readHistoryReleaseId (ravenHistory), "1.10");
    disk.unmount();
}
