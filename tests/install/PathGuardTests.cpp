/*
 * Checks the rules that keep file operations inside permitted folders, using real folders and
 * symbolic links on the emulated drive C. The path checks return an error text, and an empty text
 * means the path is accepted. The tree tests build links that lead back or outside, then show that
 * listing and deleting stop at them. Tests that touch the disk start from a freshly built Folders
 * object.
 */
#include <gtest/gtest.h>

#include "install/PathGuard.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

using juce::File;
using juce::String;

namespace
{
    /** A plug-in folder with a sub-folder, a file beside it and an outside folder a link may name. */
    struct Folders
    {
        Folders()
        {
            // The tests share one fixed folder, so links and files left by an earlier test have to
            // go before the tree is built.
            base.deleteRecursively();
            // Creating the deepest folder also creates Plugins and the bundle folder above it.
            plugins.getChildFile ("Bundle.vst3/Contents").createDirectory();
            outside.createDirectory();
            outside.getChildFile ("sentinel.txt").replaceWithText ("keep");
        }

        // Members are initialised in the order of declaration, and the two folders below are
        // derived from this one, so it has to stay first.
        File base = WinePaths::getDriveC().getChildFile ("Guard");
        File plugins = base.getChildFile ("Plugins");
        File outside = base.getChildFile ("Outside");
    };
}

TEST (PathGuard, ComponentPathsStayBelowTheirFolder)
{
    Folders f;
    // By its text, a path through Linked stays below Plugins, but on disk it ends in Outside. Only
    // a check that looks at the file system can refuse it.
    f.outside.createSymbolicLink (f.plugins.getChildFile ("Linked"), true);

    struct Case { const char* folder; const char* relative; bool allowed; };
    // The checks work on the resolved path: "Sub\..\Wren.dll" comes down to Wren.dll and passes
    // although Sub doesn't exist, while "Sub/../../Outside/sentinel.txt" climbs one level too far.
    // "Sub\.." resolves to the folder itself, which is not below it. The folder may differ in case
    // or lack its last backslash, but a blank, relative or unmapped one permits nothing.
    const Case cases[] = {
        { "c:\\Guard\\Plugins\\", "Wren.dll",                          true  },
        { "c:\\Guard\\Plugins\\", "Bundle.vst3/Contents/x64/Wren.vst3", true  },
        { "c:\\Guard\\plugins",   "Sub\\..\\Wren.dll",                  true  },
        { "c:\\Guard\\Plugins\\", "New Folder/Deep/File.txt",          true  },
        { "c:\\Guard\\Plugins\\", "..\\Outside\\sentinel.txt",          false },
        { "c:\\Guard\\Plugins\\", "Sub/../../Outside/sentinel.txt",    false },
        { "c:\\Guard\\Plugins\\", "z:\\tmp\\x",                         false },
        { "c:\\Guard\\Plugins\\", "\\Windows\\x.dll",                   false },
        { "c:\\Guard\\Plugins\\", "/etc/passwd",                       false },
        { "c:\\Guard\\Plugins\\", "file.txt:stream",                   false },
        { "c:\\Guard\\Plugins\\", "",                                  false },
        { "c:\\Guard\\Plugins\\", "Sub\\..",                            false },
        { "c:\\Guard\\Plugins\\", "Linked\\sentinel.txt",               false },
        { "c:\\Guard\\Plugins\\", "Linked",                            false },
        { "",                     "Wren.dll",                          false },
        { "   ",                  "Wren.dll",                          false },
        { "q:\\Plugins\\",        "Wren.dll",                          false },
        { "Plugins\\",            "Wren.dll",                          false },
    };

    for (auto& c : cases)
    {
        auto error = PathGuard::checkBelow (c.folder, c.relative);
        EXPECT_EQ (error.isEmpty(), c.allowed) << "'" << c.folder << "' + '" << c.relative << "': " << error;
    }
}

TEST (PathGuard, AbsolutePathsMustLieInsideAnAllowedFolder)
{
    Folders f;
    // The empty entry must be passed over: taken as a prefix, it would match every path. Folders
    // doesn't create Repo, so a listed folder need not exist for a path in it to be accepted.
    const juce::StringArray allowed { "c:\\Guard\\Plugins\\", "", "c:\\Guard\\Repo\\" };

    struct Case { const char* path; bool allowed; };
    // PluginsMore begins with the same letters as Plugins, so a plain prefix comparison without
    // the separator would let it through. The allowed folder itself doesn't count as lying inside.
    const Case cases[] = {
        { "c:\\Guard\\Plugins\\S4Wren.dll",                true  },
        { "C:/guard/plugins/Bundle.vst3",                 true  },
        { "c:\\Guard\\Repo\\Setups\\S4Wren.xml",           true  },
        { "c:\\Guard\\Plugins\\..\\Outside\\sentinel.txt",  false },
        { "c:\\Guard\\Plugins",                           false },
        { "c:\\Guard\\PluginsMore\\x.dll",                 false },
        { "c:\\Guard\\Outside\\sentinel.txt",              false },
        { "z:\\etc\\passwd",                              false },
        { "relative\\x.dll",                              false },
        { "",                                             false },
    };

    for (auto& c : cases)
    {
        auto error = PathGuard::checkInside (c.path, allowed);
        EXPECT_EQ (error.isEmpty(), c.allowed) << c.path << ": " << error;
    }

    // With no allowed folder, even a path that passed above is refused.
    EXPECT_FALSE (PathGuard::checkInside ("c:\\Guard\\Plugins\\x.dll", {}).isEmpty());
}

TEST (PathGuard, NormaliseKeepsDotDotAtTheRoot)
{
    // The single dot is dropped, "b" and the ".." after it cancel out, and the forward slash
    // becomes a backslash.
    EXPECT_EQ (PathGuard::normalise ("c:\\a\\.\\b\\..\\c/d"), "c:\\a\\c\\d");
    // At the drive's root there is nothing left to climb, so both ".." vanish. A relative path
    // that climbs above its start has no such floor and gives an empty string, as the last case
    // shows.
    EXPECT_EQ (PathGuard::normalise ("c:\\..\\..\\x"), "c:\\x");
    EXPECT_EQ (PathGuard::normalise ("a\\..\\b"), "b");
    EXPECT_EQ (PathGuard::normalise ("..\\b"), "");
}

TEST (PathGuard, TreesAreDeletedAndWalkedWithoutFollowingLinks)
{
    Folders f;
    auto work = f.base.getChildFile ("Work");
    work.getChildFile ("a/b").createDirectory();
    work.getChildFile ("a/b/file.txt").replaceWithText ("x");
    work.getChildFile ("top.txt").replaceWithText ("y");

    // A link back into the tree (an endless walk when followed), one to an outside folder and
    // one to an outside file.
    work.createSymbolicLink (work.getChildFile ("a/loop"), true);
    f.outside.createSymbolicLink (work.getChildFile ("a/b/out"), true);
    f.outside.getChildFile ("sentinel.txt").createSymbolicLink (work.getChildFile ("file-link"), true);

    auto listed = PathGuard::listTree (work);
    juce::StringArray names;

    for (auto& file : listed)
        names.add (file.getRelativePathFrom (work));

    // The joined text pins the order as well as the names, and none of the three links may appear
    // in it.
    EXPECT_EQ (names.joinIntoString (","), "a/b/file.txt,top.txt");
    // Four matches the two files plus the folders a and a/b. Counting the links too would give
    // seven.
    EXPECT_EQ (PathGuard::listTree (work, true).size(), 4);

    EXPECT_TRUE (PathGuard::deleteTree (work));
    EXPECT_FALSE (work.exists());
    // Deleting must remove the links themselves; had it gone through them, the sentinel or its
    // folder would be gone.
    EXPECT_EQ (f.outside.getChildFile ("sentinel.txt").loadFileAsString(), "keep");
    EXPECT_TRUE (f.outside.isDirectory());

    EXPECT_TRUE (PathGuard::deleteTree (work));                  // nothing there: done already
    // An empty File names no tree at all, so it is refused instead of counting as already deleted.
    EXPECT_FALSE (PathGuard::deleteTree (File()));
}
