/*
 * Checks how the scanner builds its list of search paths: cleaning and comparing a single path,
 * the factory rows with their registry values, the startup order, and the removal and write-back
 * of user entries. Since the first entry for a folder wins, the order of the sources decides its
 * kind and flags, and expectPaths compares the whole list row by row. Registry values are set
 * through a guard object whose destructor deletes them, so they don't reach the next test.
 */
#include "ScannerFixture.h"

#include "platform/KnownFolders.h"
#include "platform/PlatformRegistry.h"

namespace
{
    // The last part is the name of the value and the parts before it are the key. Each is set
    // separately in the 64-bit and the 32-bit view.
    const char* const vstValue        = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath";
    const char* const repositoryValue = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenholt Audio\\S4TempRepository";

    struct Expected
    {
        juce::String path;
        int kind;
        bool recursive;
        int repository;
    };

    // Also demands that every entry is active, which is why Expected has no field for it.
    void expectPaths (const Scanner& scanner, const std::vector<Expected>& expected)
    {
        auto& paths = scanner.getSearchPaths();
        // Comes before the loop because the rows are read by index. A failure leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ ((size_t) paths.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("entry " + std::to_string (i + 1) + ": " + expected[i].path.toStdString());
            auto* entry = paths[(int) i];
            EXPECT_EQ (entry->path, expected[i].path);
            EXPECT_EQ (entry->kind, expected[i].kind);
            EXPECT_EQ (entry->recursive, expected[i].recursive);
            EXPECT_EQ (entry->repository, expected[i].repository);
            EXPECT_TRUE (entry->active);
        }
    }

    // An empty string means that the value must be absent in that view, so leftovers are deleted
    // on entry. The destructor clears both views even when a test ends early on a failed check.
    class RegistryValues
    {
    public:
        RegistryValues (const juce::String& vst64, const juce::String& vst32,
                        const juce::String& repository64, const juce::String& repository32)
        {
            set (vstValue, vst64, PlatformRegistry::View::view64);
            set (vstValue, vst32, PlatformRegistry::View::view32);
            set (repositoryValue, repository64, PlatformRegistry::View::view64);
            set (repositoryValue, repository32, PlatformRegistry::View::view32);
        }

        ~RegistryValues()
        {
            for (auto view : { PlatformRegistry::View::view32, PlatformRegistry::View::view64 })
            {
                PlatformRegistry::deleteValue (vstValue, view);
                PlatformRegistry::deleteValue (repositoryValue, view);
            }
        }

    private:
        // A separate void function, because a fatal check returns a void expression and that
        // doesn't compile inside a constructor.
        static void set (const char* path, const juce::String& value, PlatformRegistry::View view)
        {
            if (value.isNotEmpty())
                ASSERT_TRUE (PlatformRegistry::setValue (path, value, view));
            else
                PlatformRegistry::deleteValue (path, view);
        }
    };
}

using SearchPathTest = ScannerFixture;

TEST_F (SearchPathTest, AddNormalisesLogsByKindAndKeepsMissingFolders)
{
    struct Case { const char* given; const char* stored; int kind; bool exists; const char* logged; };

    const Case cases[] = {
        { "one\\\\two\\\\",  "one\\two",  UserDefined,      true,  "Adding user defined product search path: " },
        { "three///",        "three",     InstallerDefined, true,  "Adding installer defined product search path: " },
        { "four\\/",         "four",      Application,      true,  "Adding application product search path: " },
        { "five",            "five",      FactoryAax,       true,  "Adding factory defined product search path: " },
        { "six",             "six",       FactoryVst3,      true,  "Adding factory defined product search path: " },
        { "seven",           "seven",     UserDefined,      false, "Ignoring non-existing folder: " },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.given);

        // The row "seven" gets no folder. It is logged as ignored and still stored, which is why
        // six entries are expected at the end.
        if (c.exists)
            makeFolder (juce::String (c.stored).replaceCharacter ('\\', '/'));

        logs.clear();
        // An empty relative path gives the test folder with a closing backslash, so the raw text
        // can be appended without win() converting its slashes.
        scanner->addSearchPath (win ({}) + c.given, true, c.kind, true, 0);

        auto expectedPath = win ({}) + c.stored;
        EXPECT_EQ (scanner->getSearchPaths().getLast()->path, expectedPath);
        EXPECT_EQ (logs.getLines(), juce::StringArray (juce::String (c.logged) + expectedPath));
    }

    EXPECT_EQ (scanner->getSearchPaths().size(), 6);
}

TEST_F (SearchPathTest, DuplicateIgnoresCaseAndLogsTheNewSpelling)
{
    makeFolder ("Plugins");
    scanner->addSearchPath (win ("Plugins\\"), true, FactoryVst2, true, 1);
    logs.clear();

    auto second = win ("plugins").toLowerCase();
    // Differs from the first in everything but the folder: case, trailing separators, active,
    // kind, recursion and repository. The first entry must come out unchanged, so nothing is
    // merged.
    scanner->addSearchPath (second + "\\\\", false, UserDefined, false, 0);

    EXPECT_EQ (logs.getLines(), juce::StringArray ("Ignoring duplicated folder: " + second));
    expectPaths (*scanner, { { win ("Plugins"), FactoryVst2, true, 1 } });
}

TEST_F (SearchPathTest, FactoryRowsFollowTheRegistryViews)
{
    auto appData = KnownFolders::getApplicationData();
    const std::vector<Expected> fixedBefore {
        { "c:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins", FactoryAax, true, 0 },
        { "c:\\Program Files (x86)\\Common Files\\Avid\\Audio\\Plug-Ins", FactoryAax, true, 0 },
    };

    {
        // Four different folders, so each row shows which value and view it came from. The first
        // ends in a backslash, which must be gone in the list.
        RegistryValues registry ("d:\\vst64\\", "d:\\vst32", "d:\\repo64", "d:\\repo32");
        scanner->addFactorySearchPaths();

        // The two views are not treated alike: the 64-bit repository is marked with 1 and brings
        // its Veltaplugins subfolder as a row of its own, not recursive, while the 32-bit one is a
        // plain row marked 0. None of these folders has to exist to be listed.
        expectPaths (*scanner, {
            fixedBefore[0], fixedBefore[1],
            { "d:\\vst64", FactoryVst2, true, 0 },
            { "c:\\Program Files\\Steinberg\\VstPlugins", FactoryVst2, true, 0 },
            { "d:\\vst32", FactoryVst2, true, 0 },
            { "c:\\Program Files (x86)\\Steinberg\\VSTPlugins", FactoryVst2, true, 0 },
            { "d:\\repo64", FactoryVst2, true, 1 },
            { "d:\\repo64\\Veltaplugins", FactoryVst2, false, 1 },
            { "d:\\repo32", FactoryVst2, true, 0 },
            { "c:\\Program Files\\Common Files\\Steinberg\\VST2", FactoryVst2, true, 0 },
            { "c:\\Program Files (x86)\\Common Files\\Steinberg\\VST2", FactoryVst2, true, 0 },
            { "c:\\Program Files (x86)\\Common Files\\VST3", FactoryVst3, true, 0 },
            { "c:\\Program Files\\Common Files\\VST3", FactoryVst3, true, 0 },
            { "c:\\VSTPlugins", FactoryVst2, true, 0 },
            { appData + "\\Brenholt\\TavlinSystemWide", Application, true, 0 },
            { appData + "\\Brenholt\\TavlinSphereSystemWide", Application, true, 0 },
        });
    }

    // Without registry values, rows 3, 5, 7, 8 and 9 add nothing.
    Scanner bare (&settings, logs.getCallback());
    // A new scanner is needed as well, since the first one keeps the rows it already has. Five of
    // the sixteen rows depend on the registry, which leaves eleven.
    RegistryValues registry ({}, {}, {}, {});
    bare.addFactorySearchPaths();
    EXPECT_EQ (bare.getSearchPaths().size(), 11);

    for (auto* entry : bare.getSearchPaths())
        EXPECT_FALSE (entry->path.startsWith ("d:")) << entry->path;
}

TEST_F (SearchPathTest, StartupOrderKeepsTheFirstKindOfEachFolder)
{
    RegistryValues registry ({}, {}, {}, {});
    auto appData = KnownFolders::getApplicationData();

    // The same folder as the last VST2 factory row, in another case. The user's entry comes first,
    // so the folder stays user defined and the factory row is dropped.
    settings.pluginPaths.add ({ "c:\\VSTPLUGINS\\", false });
    settings.pluginPaths.add ({ "e:\\mine", true });
    // The reverse case: the single plugin paths are added after the factory rows, so here the
    // factory entry and its spelling win.
    settings.vst2x64PluginPath = "c:\\Program Files\\Steinberg\\Vstplugins\\";   // also factory row 4
    settings.vst2x86PluginPath = "e:\\x86\\";
    // Paths left empty add no entry.
    settings.vst3x64PluginPath = {};
    settings.vst3x86PluginPath = {};
    settings.aaxx64PluginPath = {};
    settings.aaxx86PluginPath = "e:\\aax32";
    settings.s4RepositoryPath = "e:\\repository\\";

    scanner->addStartupSearchPaths();

    // The order is the stored user paths, the factory rows, the single plugin paths and at last
    // the repository, the only one marked 1. Of the eleven factory rows without registry values
    // ten remain, so the list has 2 + 10 + 3 = 15 entries.
    expectPaths (*scanner, {
        { "c:\\VSTPLUGINS", UserDefined, true, 0 },     // stored inactive, read back active
        { "e:\\mine", UserDefined, true, 0 },
        { "c:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins", FactoryAax, true, 0 },
        { "c:\\Program Files (x86)\\Common Files\\Avid\\Audio\\Plug-Ins", FactoryAax, true, 0 },
        { "c:\\Program Files\\Steinberg\\VstPlugins", FactoryVst2, true, 0 },
        { "c:\\Program Files (x86)\\Steinberg\\VSTPlugins", FactoryVst2, true, 0 },
        { "c:\\Program Files\\Common Files\\Steinberg\\VST2", FactoryVst2, true, 0 },
        { "c:\\Program Files (x86)\\Common Files\\Steinberg\\VST2", FactoryVst2, true, 0 },
        { "c:\\Program Files (x86)\\Common Files\\VST3", FactoryVst3, true, 0 },
        { "c:\\Program Files\\Common Files\\VST3", FactoryVst3, true, 0 },
        { appData + "\\Brenholt\\TavlinSystemWide", Application, true, 0 },
        { appData + "\\Brenholt\\TavlinSphereSystemWide", Application, true, 0 },
        { "e:\\x86", UserDefined, true, 0 },
        { "e:\\aax32", UserDefined, true, 0 },
        { "e:\\repository", UserDefined, true, 1 },
    });

    // The log names the spelling that was turned away, not the one that was kept.
    EXPECT_TRUE (logs.contains ("Ignoring duplicated folder: c:\\VSTPlugins"));
    EXPECT_TRUE (logs.contains ("Ignoring duplicated folder: c:\\Program Files\\Steinberg\\Vstplugins"));
}

TEST_F (SearchPathTest, UserEntriesAreRemovedAndWrittenBack)
{
    scanner->addSearchPath ("e:\\a", true, UserDefined, true, 0);
    scanner->addSearchPath ("e:\\factory", true, FactoryVst2, true, 0);
    scanner->addSearchPath ("e:\\b", false, UserDefined, true, 1);
    scanner->addSearchPath ("e:\\installer", true, InstallerDefined, true, 0);
    scanner->addSearchPath ("e:\\app", true, Application, true, 0);

    // Only UserDefined entries are written back, in list order and with their active flag, so the
    // inactive e:\b is included. The installer's folder is not among them.
    auto written = scanner->getUserDefinedPaths();
    ASSERT_EQ (written.size(), 2);
    EXPECT_EQ (written[0].folder, "e:\\a");
    EXPECT_TRUE (written[0].active);
    EXPECT_EQ (written[1].folder, "e:\\b");
    EXPECT_FALSE (written[1].active);

    scanner->removeUserSearchPaths();

    // Removal reaches further than the write-back: the installer's entry goes together with the
    // user's two, while factory and application entries stay.
    expectPaths (*scanner, { { "e:\\factory", FactoryVst2, true, 0 }, { "e:\\app", Application, true, 0 } });
    EXPECT_TRUE (scanner->getUserDefinedPaths().isEmpty());
}
