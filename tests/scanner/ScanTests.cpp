/*
 * Runs the scanner over small folder trees and checks which descriptor files it accepts as
 * products and what it logs on the way. A test lays out files through the fixture, adds search
 * paths, calls scan and then reads the product list, the counters and the recorded log. Settings
 * are changed before the scan they are meant for, and search paths stay in the scanner for the
 * next one. The last two tests check the mask matching and the sorting without a folder walk.
 */
#include "ScannerFixture.h"

#include "scanner/ScanMask.h"

using ScanTest = ScannerFixture;

TEST_F (ScanTest, OverlappingPathsGiveOneProductButCountBothFinds)
{
    makeFile ("plugins/sub/Synth.S2S");
    makeFile ("plugins/sub/Synth.dll");

    scanner->addSearchPath (win ("plugins"), true, UserDefined, true, 0);
    // The entry also differs in letter case, so the duplicate has to be recognised even though the
    // two paths are written differently.
    scanner->addSearchPath (win ("plugins\\SUB"), true, UserDefined, false, 0);   // inside the first one
    scanner->scan();

    // The one product left has the spelling of the folder on disk, "sub", not the "SUB" of the
    // second entry.
    EXPECT_EQ (scanner->getProductFiles(), juce::StringArray (win ("plugins\\sub\\Synth.S2S")));
    // The counter rises once for each find of the descriptor, so one file reached through two
    // entries makes 2. The .dll beside it isn't counted.
    EXPECT_EQ (scanner->getFilesVisited(), 2);
    EXPECT_TRUE (logs.contains ("Scanner::scan() - total S2S files found: 2"));
    EXPECT_TRUE (logs.contains ("Scanner::scan() - total relevant S2S files found: 2"));
    EXPECT_TRUE (logs.contains ("Scanner::scan() - total unique S2S files found: 1"));
}

TEST_F (ScanTest, ADescriptorCountsOnlyBesideItsPluginOrHistoryFile)
{
    // A sibling ending in a slash is made as a folder, any other as a file.
    struct Case { const char* descriptor; const char* sibling; bool relevant; };

    // The sibling's name is the descriptor's with the last extension replaced: Product.v2.S2S
    // needs Product.v2.dll, and Product.S2S.dll doesn't help Product.S2S. It must lie in the same
    // folder, so i/sub/Product.dll is too deep.
    const Case cases[] = {
        { "a/Product.S2S",      "a/Product.dll",            true  },
        { "b/Product.S2S",      "b/Product.vst3/",          true  },    // a bundle folder
        { "c/Product.S2S",      "c/Product.aaxplugin/",     true  },
        { "d/Product.S2S",      "d/Product.orv",            true  },
        { "e/Product.S2S",      "e/PRODUCT.DLL",            true  },    // Windows ignores letter case
        { "f/Product.v2.S2S",   "f/Product.v2.dll",         true  },    // only the last extension is replaced
        { "g/Product.S2S",      "g/Product x64.dll",        false },
        { "h/Product.S2S",      "h/Product.S2S.dll",        false },
        { "i/Product.S2S",      "i/sub/Product.dll",        false },
        { "j/Product.S2S",      "j/Product.exe",            false },
    };

    for (auto& c : cases)
    {
        makeFile (c.descriptor);

        if (juce::String (c.sibling).endsWithChar ('/'))
            makeFolder (c.sibling);
        else
            makeFile (c.sibling);
    }

    // No such folder was made, so this entry adds no products and must not stop the scan of the
    // next one.
    scanner->addSearchPath (win ("root-is-not-searched"), true, UserDefined, true, 0);
    // The empty name stands for the folder that holds a to j, so a single recursive entry covers
    // all the cases.
    scanner->addSearchPath (win ({}), true, UserDefined, true, 0);
    scanner->scan();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.descriptor);
        auto path = win (c.descriptor);
        EXPECT_EQ (scanner->getProductFiles().contains (path), c.relevant);
        // Each descriptor leaves exactly one of the two log lines, which is why the two
        // expectations are opposites.
        EXPECT_EQ (logs.contains ("Ignored " + path), ! c.relevant);
        EXPECT_EQ (logs.contains ("Product added " + path), c.relevant);

        // The single-file check used for installs agrees with the folder walk.
        SearchPath entry (win ({}), true, UserDefined, true, 0);
        // No scan is involved here: the function gets an entry and one path and has to apply the
        // same sibling rule.
        EXPECT_EQ (scanner->isRelevantFile (entry, path), c.relevant);
    }
}

TEST_F (ScanTest, RepositoryFoldersSkipSkinsAndMergedSkinCrews)
{
    makeFile ("repo/Lib/Lib.S2S");                            // no plug-in file needed here
    makeFile ("repo/Skins/Dark/Dark.S2S");
    makeFile ("repo/Skins/Dark/Dark.dll");                    // ignored even beside its plug-in
    makeFile ("repo/Veltaplugins/Echo.S2S");
    makeFile ("repo/Veltaplugins/Echo_MergeSkinsCrews.S2S");
    makeFile ("repo/Other/Echo_MERGESKINSCREWS.S2S");         // the rule needs both names

    // The final 1 selects the repository rules. With 0, as in the test before, Lib.S2S would be
    // ignored for want of a plug-in file.
    scanner->addSearchPath (win ("repo"), true, UserDefined, true, 1);
    scanner->scan();

    // Echo_MERGESKINSCREWS stays in Other although its name has the ending, because that folder
    // isn't Veltaplugins. The list is in sorted order, not in the order the files were made.
    juce::StringArray expected { win ("repo/Lib/Lib.S2S"), win ("repo/Other/Echo_MERGESKINSCREWS.S2S"),
                                 win ("repo/Veltaplugins/Echo.S2S") };
    EXPECT_EQ (scanner->getProductFiles(), expected);
    EXPECT_TRUE (logs.contains ("Ignored " + win ("repo/Skins/Dark/Dark.S2S")));
    EXPECT_TRUE (logs.contains ("Ignored " + win ("repo/Veltaplugins/Echo_MergeSkinsCrews.S2S")));
}

TEST_F (ScanTest, WithoutFiltersOrInApplicationFoldersEveryMatchIsKept)
{
    makeFile ("plugins/Lonely.S2S");
    makeFile ("plugins/Skins/Skin.s2s");
    makeFile ("app/Settings.S2S");
    makeFile ("plugins/readme.txt");

    // Settings.S2S has no plug-in beside it and is still kept, because the entry is of the
    // Application type. The filters are still on for this first scan.
    scanner->addSearchPath (win ("app"), true, Application, true, 0);
    scanner->scan();
    EXPECT_EQ (scanner->getProductFiles(), juce::StringArray (win ("app/Settings.S2S")));

    // Switching the filters off lets both the lonely descriptor and the one below Skins through,
    // even with the repository value 1 in the entry.
    settings.mapFilters = false;
    settings.cache = false;
    scanner->addSearchPath (win ("plugins"), true, UserDefined, true, 1);
    // Cleared so that the check for "Ignored" lines looks at the second scan alone.
    logs.clear();
    scanner->scan();

    // The app entry was not removed, so its file is found again along with the two new ones.
    juce::StringArray expected { win ("app/Settings.S2S"), win ("plugins/Lonely.S2S"), win ("plugins/Skins/Skin.s2s") };
    EXPECT_EQ (scanner->getProductFiles(), expected);
    EXPECT_FALSE (logs.containsPrefix ("Ignored "));
}

TEST_F (ScanTest, InactiveAndNonRecursiveEntriesLimitTheWalk)
{
    // None of these descriptors has a plug-in beside it, so with the filters on the result would
    // be empty for the wrong reason.
    settings.mapFilters = false;
    makeFile ("top/A.S2S");
    makeFile ("top/below/B.S2S");
    makeFile ("off/C.S2S");

    // The fourth argument turns recursion off: A.S2S is taken and B.S2S, one folder down, is not.
    scanner->addSearchPath (win ("top"), true, FactoryVst2, false, 0);
    // The second argument makes the entry inactive.
    scanner->addSearchPath (win ("off"), false, UserDefined, true, 0);
    scanner->scan();

    EXPECT_EQ (scanner->getProductFiles(), juce::StringArray (win ("top/A.S2S")));
    EXPECT_TRUE (logs.contains ("Scanner::findS2SFiles() - scanning " + win ("top")));
    // Compared by prefix so that a folder below "off" would be noticed as well.
    EXPECT_FALSE (logs.containsPrefix ("Scanner::findS2SFiles() - scanning " + win ("off")));
    EXPECT_TRUE (logs.contains (" 2. " + win ("off")));   // listed all the same
}

TEST_F (ScanTest, ScanLogListsPathsAndStatisticsInOrder)
{
    settings.scannerThreadPriority = 7;
    settings.scannerStorageAllocation = 64;
    scanner->addSearchPath (makeFolder ("empty"), true, UserDefined, true, 0);
    // Lines are checked by their position from 0, so anything logged while the path was added has
    // to go first.
    logs.clear();
    scanner->scan();

    auto lines = logs.getLines();
    // An assertion, not an expectation: reading on in a log that is too short would only add
    // confusing failures.
    ASSERT_GE (lines.size(), 12);
    EXPECT_EQ (lines[0], "Scanner::scan() - thread target priority: 7");
    EXPECT_EQ (lines[1], "Scanner::scan() - allocated storage: 64");
    EXPECT_EQ (lines[2], "Scanner::scan() - following folders will be scanned:");
    EXPECT_EQ (lines[3], " 1. " + win ("empty"));

    // This block is found by its heading, and the lines around it are then checked relative to
    // that, so the number of lines before it may change.
    auto statistics = lines.indexOf ("Scanner::scan() - scanning statistics:");
    ASSERT_GT (statistics, 0);
    EXPECT_EQ (lines[statistics - 1], juce::String());
    EXPECT_TRUE (lines[statistics + 1].startsWith ("Scanner::scan() - elapsed time: "));
    EXPECT_TRUE (lines[statistics + 1].endsWith (" seconds"));
    EXPECT_EQ (lines[statistics + 2], "Scanner::scan() - total S2S files found: 0");
    EXPECT_EQ (lines[statistics + 3], "Scanner::scan() - total relevant S2S files found: 0");
    EXPECT_EQ (lines[statistics + 4], "Scanner::scan() - total unique S2S files found: 0");
    EXPECT_EQ (lines[statistics + 5], juce::String());
    EXPECT_EQ (lines[statistics + 6], "Scanner::saveCache()");

    // Without a settings block there is no priority line, no filter and no cache.
    LogRecorder bareLogs;
    Scanner bare (nullptr, bareLogs.getCallback());
    makeFile ("loose/Any.S2S");
    bare.addSearchPath (win ("loose"), true, UserDefined, true, 0);
    bare.scan();
    // Any.S2S has no plug-in beside it and is kept, which shows that the sibling rule is off
    // without settings.
    EXPECT_EQ (bare.getProductFiles(), juce::StringArray (win ("loose/Any.S2S")));
    EXPECT_FALSE (bareLogs.containsPrefix ("Scanner::scan() - thread target priority: "));
    // The save is still attempted and fails for want of a file, but the product list stays intact.
    EXPECT_TRUE (bareLogs.contains ("Scanner::saveCache() - ERROR - can't create cache output stream"));
}

TEST_F (ScanTest, MasksSeparatedBySemicolonsIgnoreCase)
{
    settings.mapFilters = false;
    makeFile ("m/one.s2s");
    makeFile ("m/two.S2S");
    makeFile ("m/three.XYZ");
    makeFile ("m/four.S2Sx");
    makeFile ("m/.hidden.S2S");

    // The blank after the semicolon doesn't belong to the second mask, or three.XYZ would be
    // missed.
    scanner->setScanMask ("*.S2S; *.xyz");
    scanner->addSearchPath (win ("m"), true, UserDefined, true, 0);
    scanner->scan();

    // four.S2Sx is left out because a mask has to cover the whole name. The hidden file is
    // included, and its dot sorts before the letters.
    juce::StringArray expected { win ("m/.hidden.S2S"), win ("m/one.s2s"), win ("m/three.XYZ"), win ("m/two.S2S") };
    EXPECT_EQ (scanner->getProductFiles(), expected);
}

TEST (ScanMaskTest, MatchesLikeWindowsFileNames)
{
    struct Case { const char* mask; const char* name; bool matches; };

    // In "P?od*.S2S" the "?" takes the r of "Prod x.S2S". In "Pod.S2S" it takes the o, and the
    // mask's own o then meets a d, so the match fails. A "*" may also stand for nothing, as in
    // ".S2S". A mask that is empty or holds just separators matches none of the names.
    const Case cases[] = {
        { "*.S2S",          "Product.s2s",       true  },
        { "*.S2S",          "Product.S2S.bak",   false },
        { "*.S2S",          ".S2S",              true  },
        { "P?od*.S2S",      "Prod x.S2S",        true  },
        { "P?od*.S2S",      "Pod.S2S",           false },
        { "*a*b*c",         "xaxxbxxc",          true  },
        { "*a*b*c",         "xaxxbxxcd",         false },
        { "*.txt,*.S2S",    "x.S2S",             true  },
        { "\"*.S2S\"",      "x.S2S",             true  },
        { "*.S2S",          "Über.S2S",          true  },
        { "?ber.S2S",       "Über.S2S",          true  },    // "?" is one character, not one byte
        { "",               "x.S2S",             false },
        { " ; ",            "x.S2S",             false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.mask) + " / " + c.name);
        ScanMask mask (juce::String::fromUTF8 (c.mask));
        auto name = juce::String::fromUTF8 (c.name);
        // Both overloads are checked: this one takes UTF-8 bytes with their length, where "Ü"
        // fills two bytes but must still count as one character for "?".
        EXPECT_EQ (mask.matches (c.name, std::strlen (c.name)), c.matches);
        EXPECT_EQ (mask.matches (name), c.matches);
    }
}

TEST (ScanOrderTest, DuplicatesKeepTheFirstFindAndSortingIgnoresCase)
{
    juce::StringArray paths { "C:\\B.S2S", "c:\\b.s2s", "c:\\a.S2S", "c:\\_x.S2S", "C:\\A.s2s", "c:\\C.S2S" };
    // The array is changed in place. "C:\B.S2S" stays and the later "c:\b.s2s" goes, so the first
    // spelling found is the one shown.
    Scanner::makeUniqueAndSorted (paths);

    // "_" comes after the letters, as it does when names are compared in upper case: "C" is 0x43
    // and "_" is 0x5f. In lower case "c" is 0x63, and the underscore would come first.
    juce::StringArray expected { "c:\\a.S2S", "C:\\B.S2S", "c:\\C.S2S", "c:\\_x.S2S" };
    EXPECT_EQ (paths, expected);
}
