/*
 * Tests the check made on plug-in binaries after a job by writing small made-up Windows images
 * into temporary plug-in folders and comparing the complaints it returns. The place method writes
 * a file and returns the entry a job would record, holding its path and archive size; check takes
 * such entries, looks at the files on disk and gives one text per problem, or an empty list.
 * Because the files are read when check is called, a test can change or delete them after their
 * entry is made. The last test covers the entry format and the choice of file names.
 */
#include <gtest/gtest.h>

#include "install/InstalledFileCheck.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

using juce::File;
using juce::String;
using juce::StringArray;

namespace
{
    constexpr juce::uint16 x86 = 0x014c, x64 = 0x8664, arm64 = 0xaa64;

    /** The start of a Windows image as a linker writes it: the "MZ" header pointing at the PE
        header (at 0x80, where linkers put it), the machine type, then filler. */
    juce::MemoryBlock image (juce::uint16 machine, int size = 4096)
    {
        // The block is zero-filled, which the header relies on below. The size must be at least
        // 0x86 (134) bytes, because the machine type is written up to offset 0x85.
        juce::MemoryBlock block ((size_t) size, true);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        bytes[0] = 'M';
        bytes[1] = 'Z';
        // The PE offset is a 32-bit little-endian number at 0x3c; its upper three bytes are
        // already zero, so one byte is enough for 0x80.
        bytes[0x3c] = 0x80;
        memcpy (bytes + 0x80, "PE\0\0", 4);
        // The machine type follows the four signature bytes, low byte first: 0x8664 is stored as
        // 0x64, 0x86.
        bytes[0x84] = (juce::uint8) (machine & 0xff);
        bytes[0x85] = (juce::uint8) (machine >> 8);
        return block;
    }

    /** The plug-in folders of a prefix, as the settings name them, with the binaries placed. */
    struct CheckFixture  : public ::testing::Test
    {
        // Must stay the first member, since the folder names below are built from it and the check
        // from those names, in order of declaration.
        File root = TestEnvironment::makeTempFolder ("plug-ins");
        // The trailing backslash lets place append a relative path directly.
        String vst2x64 = WinePaths::toWindows (root.getChildFile ("VstPlugins64")) + "\\";
        String vst2x86 = WinePaths::toWindows (root.getChildFile ("VstPlugins32")) + "\\";
        String vst3x64 = WinePaths::toWindows (root.getChildFile ("VST3")) + "\\";
        String vst3x86 = WinePaths::toWindows (root.getChildFile ("VST3 (x86)")) + "\\";
        // The 64-bit folders come first, then the 32-bit ones. The order decides which word size
        // is expected where.
        InstalledFileCheck check { { vst2x64, vst3x64 }, { vst2x86, vst3x86 } };

        /** Places the bytes and returns the entry the job would have recorded for them, with
            the archive's size (the bytes' own size unless given). */
        String place (const String& folder, const String& relative, const juce::MemoryBlock& bytes, juce::int64 archiveSize = -1)
        {
            auto file = WinePaths::childOf (WinePaths::toHost (folder), relative);
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            // Relative paths are written with slashes in the tests and recorded with backslashes.
            // A negative size means "use the size of the bytes", so an archive size of 0 can still
            // be given.
            return InstalledFileCheck::makeEntry (folder + relative.replace ("/", "\\"),
                                                  archiveSize >= 0 ? archiveSize : (juce::int64) bytes.getSize());
        }
    };
}

TEST_F (CheckFixture, RightAndWrongBinaries)
{
    struct Case
    {
        const char* what;
        // Gets the fixture as an argument and runs inside the loop, because the files must be
        // placed after the folder has been emptied for that case.
        std::function<StringArray (CheckFixture&)> placeFiles;     // the entries the job recorded
        StringArray expected;
    };

    // The texts name the file or the bundle, not the full path. The truncated case writes 1000
    // bytes with a valid header but records 4096, so the size alone gives it away.
    const std::vector<Case> cases
    {
        { "a 64-bit VST2 in the 64-bit folder",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.dll", image (x64))); }, {} },
        { "a 32-bit VST2 in the 32-bit folder",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x86, "Raven.dll", image (x86))); }, {} },
        { "a 32-bit VST2 in the 64-bit folder",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.dll", image (x86))); },
          { "Raven.dll is a 32-bit plug-in in the 64-bit folder" } },
        { "a 64-bit VST2 in the 32-bit folder",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x86, "Raven.dll", image (x64))); },
          { "Raven.dll is a 64-bit plug-in in the 32-bit folder" } },
        { "a single-file VST3 of the wrong word size",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst3x64, "Raven.vst3", image (x86))); },
          { "Raven.vst3 is a 32-bit plug-in in the 64-bit folder" } },
        { "a VST3 bundle with both layouts in the 64-bit folder",
          [] (CheckFixture& f)
          {
              // The 32-bit binary is no fault here, although the folder is a 64-bit one: inside a
              // bundle each layout folder has its own word size, and the one that 64-bit hosts use
              // is present and right.
              StringArray entries;
              entries.add (f.place (f.vst3x64, "Raven.vst3/Contents/x86_64-win/Raven.vst3", image (x64)));
              entries.add (f.place (f.vst3x64, "Raven.vst3/Contents/x86-win/Raven.vst3", image (x86)));
              return entries;
          }, {} },
        { "a VST3 bundle whose 64-bit layout holds a 32-bit binary",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst3x64, "Raven.vst3/Contents/x86_64-win/Raven.vst3", image (x86))); },
          { "Raven.vst3 is a 32-bit plug-in in the 64-bit folder" } },
        { "a VST3 bundle in the 64-bit folder with only the 32-bit layout",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst3x64, "Raven.vst3/Contents/x86-win/Raven.vst3", image (x86))); },
          { "Raven.vst3 has no Contents/x86_64-win/ folder with its binary, where 64-bit hosts look for it" } },
        { "a VST3 bundle of the older layout (x64)",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst3x64, "Raven.vst3/Contents/x64/Raven.vst3", image (x64))); }, {} },
        { "an AAX bundle in the 32-bit folder with only the x64 layout",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst3x86, "Raven.aaxplugin/Contents/x64/Raven.aaxplugin", image (x64))); },
          { "Raven.aaxplugin has no Contents/Win32/ folder with its binary, where 32-bit hosts look for it" } },
        { "a truncated binary",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.dll", image (x64, 1000), 4096)); },
          { "Raven.dll has 1000 bytes instead of the 4096 of its archive" } },
        { "a binary gone after the job",
          [] (CheckFixture& f)
          {
              // The entry is made while the file exists, then the file is deleted, as if something
              // had removed it after the job.
              auto entry = f.place (f.vst2x64, "Raven.dll", image (x64));
              WinePaths::toHost (f.vst2x64 + "Raven.dll").deleteFile();
              return StringArray (entry);
          },
          { "Raven.dll is missing" } },
        { "a binary that is no Windows image",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.dll", juce::MemoryBlock ("#!/bin/sh\n", 10))); },
          { "Raven.dll is not a Windows plug-in" } },
        { "an image for another processor",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.dll", image (arm64))); },
          { "Raven.dll is a plug-in for a processor other than x86 or x64" } },
        { "a library outside the plug-in folders is not looked at",
          [] (CheckFixture& f)
          {
              // This folder is not among those given to the check. The file has 8 bytes against a
              // recorded 100 and no image header, so looking at it would bring a complaint.
              auto system = WinePaths::toWindows (f.root.getChildFile ("system32")) + "\\";
              return StringArray (f.place (system, "runtime.dll", juce::MemoryBlock ("no image", 8), 100));
          }, {} },
        { "other files are only compared by size",
          [] (CheckFixture& f) { return StringArray (f.place (f.vst2x64, "Raven.XML", juce::MemoryBlock ("<x/>", 4))); }, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Files of an earlier case must not remain: a leftover 64-bit layout, for one, would hide
        // the complaint about a bundle that lacks it.
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());

        // The files are placed while the argument is evaluated, so they are on disk before check
        // runs.
        EXPECT_EQ (check.check (c.placeFiles (*this)), c.expected);
    }
}

TEST_F (CheckFixture, AWindowsImageALinkerMadeIsReadByItsMachineType)
{
#ifdef ORVELANT_WINE_PROBE
    // A 64-bit program built by MinGW's linker: right in the 64-bit folder, wrong in the 32-bit one.
    juce::MemoryBlock built;
    // The macro holds the path of the built program and comes from the build; where it is not
    // defined, the test reports itself as skipped.
    ASSERT_TRUE (File (ORVELANT_WINE_PROBE).loadFileAsData (built));

    // The program is stored under a .dll name because the check picks plug-in binaries by
    // extension. Its own size is recorded, which leaves the word size as the only thing that can
    // differ.
    EXPECT_EQ (check.check ({ place (vst2x64, "Probe.dll", built) }), StringArray());
    EXPECT_EQ (check.check ({ place (vst2x86, "Probe.dll", built) }),
               StringArray ("Probe.dll is a 64-bit plug-in in the 32-bit folder"));
#else
    GTEST_SKIP() << "no MinGW-built program in this build";
#endif
}

TEST_F (CheckFixture, EntriesAreReadBackAndOtherChangesSkipped)
{
    String path;
    juce::int64 size = 0;

    // The name has a space on purpose. An entry reads "=6100 c:\VST3\My Synth.vst3", so just the
    // first space may separate size and path.
    ASSERT_TRUE (InstalledFileCheck::parseEntry (InstalledFileCheck::makeEntry ("c:\\VST3\\My Synth.vst3", 6100), path, size));
    EXPECT_EQ (path, "c:\\VST3\\My Synth.vst3");
    EXPECT_EQ (size, 6100);

    // Two entries of another kind, then broken ones: no content, a size without a path, a size
    // that is not a number, and no size at all.
    for (auto* other : { "+c:\\JobsRepo\\A.S2S", "-c:\\JobsRepo\\A.S2S", "=", "=12", "=x c:\\a.dll", "= c:\\a.dll" })
        EXPECT_FALSE (InstalledFileCheck::parseEntry (other, path, size)) << other;

    // a binary placed twice counts with its last size; descriptors are not looked at
    auto first = place (vst2x64, "Raven.dll", image (x64, 2000));
    // Overwrites the 2000-byte file, so the first entry no longer matches the disk. An empty
    // result shows that it gives way to the second.
    auto second = place (vst2x64, "Raven.dll", image (x64, 3000));
    EXPECT_EQ (check.check ({ first, "+c:\\JobsRepo\\NEVER.S2S", second }), StringArray());

    // Extensions match in either case, and a path with folders is judged by its end.
    for (auto* name : { "a.DLL", "b.vst3", "c.AAXPLUGIN", "d\\e.vst3\\Contents\\x64\\e.vst3" })
        EXPECT_TRUE (InstalledFileCheck::isPluginBinary (name)) << name;

    // The last name is the bare word without a dot, which does not count as an extension.
    for (auto* name : { "a.dll.txt", "b.S2S", "c.XML", "vst3" })
        EXPECT_FALSE (InstalledFileCheck::isPluginBinary (name)) << name;
}
