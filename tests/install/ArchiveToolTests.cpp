/*
 * Packs one source folder with zip, 7z and a Python writer, unpacks each archive with both unzip
 * and ArchiveUnpacker, and takes unzip's result as the reference where the archive is to be
 * accepted. Archives to be refused must give the expected failure, the start of the message and an
 * empty target folder. Two further tests cover an archive of 70000 entries and disks too small for
 * the unpacked files. Commands are templates whose placeholders are filled in just before they
 * run, so a new tool or option needs only another row in the table.
 */
#include <gtest/gtest.h>

#include "install/ArchiveUnpacker.h"
#include "support/ArchiveTools.h"
#include "support/TestEnvironment.h"

#include <sys/mount.h>
#include <unistd.h>

using ArchiveTools::quoted;
using Failure = ArchiveUnpacker::Failure;

namespace
{
    /** Files of the kinds a product holds: binaries that barely compress, text that does, an
        empty file, names with blanks and accents, a program with its execute permission. */
    juce::File makeSourceFolder()
    {
        // Filled on the first call and handed out again afterwards, so callers share one folder
        // and must only read from it.
        static juce::File folder;

        if (folder != juce::File())
            return folder;

        folder = TestEnvironment::makeTempFolder ("archive-source");
        // The fixed seed gives the same bytes on each run. The sizes matter to the row that keeps
        // only the first 600000 bytes: 370000 random bytes don't compress, and the hex text, at
        // four bits a digit, can't shrink much below 311000, so the whole archive is longer than
        // the cut.
        juce::Random random (26);

        auto write = [&] (const char* name, const juce::MemoryBlock& data)
        {
            // The names are UTF-8 bytes and have to be marked as such, because a juce::String made
            // from a plain char pointer expects ASCII.
            auto file = folder.getChildFile (juce::CharPointer_UTF8 (name));
            file.getParentDirectory().createDirectory();
            // (JUCE deletes the file when given no data)
            data.isEmpty() ? file.create().wasOk() : file.replaceWithData (data.getData(), data.getSize());
        };

        // Draws from the same generator as the text below, so changing the order of the calls
        // changes the contents of the files.
        auto randomBytes = [&] (size_t size)
        {
            juce::MemoryBlock block (size);
            random.fillBitsRandomly (block.getData(), size);
            return block;
        };

        juce::MemoryOutputStream text;

        // A round adds at most eight hex digits and one separator, so the text ends between 700000
        // and 700008 bytes.
        while (text.getDataSize() < 700000)
            text << juce::String::toHexString (random.nextInt()) << (random.nextInt (8) == 0 ? "\n" : " ");

        write ("Bin/Plugin.dll", randomBytes (300000));
        write ("Docs/readme.txt", text.getMemoryBlock());
        write ("Docs/empty.txt", {});
        write ("Samples/Kick 01.wav", randomBytes (70000));
        // The literal is split because a hex escape takes as many hex digits as follow: unsplit,
        // the b of "bung" would be read as part of \x9c.
        write ("Samples/na\xc3\xafve \xc3\x9c" "bung.txt", juce::MemoryBlock ("accents", 7));
        write ("run.sh", juce::MemoryBlock ("#!/bin/sh\necho run\n", 19));
        folder.getChildFile ("run.sh").setExecutePermission (true);
        return folder;
    }

    /** The differences between two folders' files (names, contents, execute permission). */
    juce::StringArray differences (const juce::File& ours, const juce::File& theirs)
    {
        juce::StringArray found;
        auto names = ArchiveTools::listFiles (theirs);

        // Catches missing and extra files alike. The loop below walks only the reference's names
        // and would never meet an extra one of ours.
        if (names != ArchiveTools::listFiles (ours))
            found.add ("files: " + ArchiveTools::listFiles (ours).joinIntoString (", ") + " instead of "
                         + names.joinIntoString (", "));

        for (auto& name : names)
        {
            auto a = ours.getChildFile (name), b = theirs.getChildFile (name);

            // A file that is missing on our side is already reported by the name lists, so it is
            // passed over here instead of being reported twice.
            if (a.existsAsFile() && ! a.hasIdenticalContentTo (b))
                found.add ("content of " + name);

            // The != binds tighter than the &&, so two yes-or-no answers are compared: run.sh
            // executable in the reference but not in ours is a difference, while the same answer
            // on both sides is none. Files of ours without write access are left out.
            if (a.existsAsFile() && a.hasWriteAccess() && (access (a.getFullPathName().toRawUTF8(), X_OK) == 0)
                                                         != (access (b.getFullPathName().toRawUTF8(), X_OK) == 0))
                found.add ("execute permission of " + name);
        }

        return found;
    }

    // The placeholders are replaced one after another in the whole string, case-sensitively, so
    // text inserted for OUT is searched again for SRC and PY. The paths arrive quoted and must not
    // be quoted again in the templates. A command without SRC may pass an empty source.
    juce::String substituted (juce::String command, const juce::File& archive, const juce::File& source)
    {
        return command.replace ("OUT", quoted (archive))
                      .replace ("SRC", quoted (source))
                      .replace ("PY", "python3 " + quoted (ArchiveTools::getPythonWriter()));
    }
}

TEST (ArchiveTools, ArchivesOfOtherToolsUnpackLikeUnzipOrAreRefusedWithNothingLeft)
{
    auto source = makeSourceFolder();
    auto folder = TestEnvironment::makeTempFolder ("archive-tools");

    struct Case
    {
        const char* tool;
        const char* command;       // OUT: the archive, SRC: the folder, PY: the Python writer
        Failure expected;          // none: unpacked exactly as unzip does
        const char* message;       // how the refusal begins
        // Kept apart from the expected failure because the two can disagree: unzip accepts the
        // archives with repeated names, which the unpacker refuses. A row expecting no failure
        // needs true here, as unzip's folder is what ours is compared with.
        bool unzipAccepts;
    };

    const Case cases[] = {
        { "zip",                         "cd SRC && zip -qrX OUT .",                     Failure::none, "", true },
        { "zip -fz (zip64 records)",     "cd SRC && zip -qrX -fz OUT .",                 Failure::none, "", true },
        { "zip to a pipe (descriptors)", "cd SRC && zip -qrX - . | cat > OUT",           Failure::none, "", true },
        { "zip -0 (stored)",             "cd SRC && zip -qrX0 OUT .",                    Failure::none, "", true },
        { "zip -Z bzip2",                "cd SRC && zip -qrX -Z bzip2 OUT .",            Failure::none, "", true },
        { "zipfile",                     "PY deflate OUT SRC",                           Failure::none, "", true },
        { "zipfile forced zip64",        "PY deflate-zip64 OUT SRC",                     Failure::none, "", true },
        { "zipfile streamed",            "PY deflate-streamed - SRC | cat > OUT",        Failure::none, "", true },
        { "zipfile stored, zip64, streamed", "PY stored-zip64-streamed - SRC | cat > OUT", Failure::none, "", true },
        { "7z",                          "cd SRC && 7z a -tzip -bd -bso0 OUT .",         Failure::none, "", true },
        { "7z bzip2",                    "cd SRC && 7z a -tzip -mm=BZip2 -bd -bso0 OUT .", Failure::none, "", true },

        { "zipfile LZMA",                "PY lzma OUT SRC",                              Failure::unsupported,
          "Entry run.sh uses compression method 14 (LZMA), which this version can't unpack", false },
        { "7z LZMA",                     "cd SRC && 7z a -tzip -mm=LZMA -bd -bso0 OUT .", Failure::unsupported,
          "Entry ", false },
        { "zip -P (encrypted)",          "cd SRC && zip -qrX -P secret OUT .",           Failure::unsupported, "Entry ", false },
        { "7z AES-256",                  "cd SRC && 7z a -tzip -psecret -mem=AES256 -bd -bso0 OUT .", Failure::unsupported,
          "Entry ", false },
        // zip 3.0 writes directory offsets here that unzip itself takes for overlapping entries
        { "zip -fz to a pipe",           "cd SRC && zip -qrX -fz - . | cat > OUT",       Failure::damaged,
          "The archive can't be opened", false },
        { "zip cut in half",             "cd SRC && zip -qrX - . | head -c 600000 > OUT", Failure::damaged,
          "The archive can't be opened", false },
        // unzip writes the last copy over the first; which one a product gets must not be chance
        { "zipfile, one name twice",     "PY duplicate OUT SRC",                         Failure::damaged,
          "The archive names run.sh twice", true },
        { "zipfile, names equal but for case", "PY casefold OUT SRC",                    Failure::damaged,
          "The archive names RUN.SH twice", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.tool);
        auto archive = folder.getChildFile ("archive.zip");
        auto ours = folder.getChildFile ("ours"), theirs = folder.getChildFile ("theirs");

        // The paths are the same for each row. Both zip and 7z add to an archive that already
        // exists, and files left from the row before would show up in the comparison.
        for (auto f : { archive, ours, theirs })
            f.deleteRecursively();

        juce::String output;
        // A tool that is missing or fails ends the whole test here, as there would be no archive
        // to judge; the checks further down let the remaining rows run.
        ASSERT_EQ (ArchiveTools::run (substituted (c.command, archive, source), &output), 0) << output;

        // Without -o, unzip would ask before writing run.sh a second time. Input from /dev/null
        // gives a question read from there an end of file instead of a wait. Only exit code 0
        // counts as accepted, so an archive unzip merely warns about, with code 1, does not.
        const auto unzipCode = ArchiveTools::run ("unzip -qq -o " + quoted (archive) + " -d " + quoted (theirs)
                                                    + " < /dev/null", &output);
        EXPECT_EQ (unzipCode == 0, c.unzipAccepts) << output;

        ArchiveUnpacker unpacker (archive.getFullPathName());
        juce::String failed;
        // The empty prefix selects the whole archive, which the comparison with unzip's folder
        // relies on.
        auto error = unpacker.extractPrefix ({}, ours.getFullPathName(), failed);
        EXPECT_EQ (unpacker.getLastFailure(), c.expected) << error;

        if (c.expected == Failure::none)
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (differences (ours, theirs), juce::StringArray());
            // Checked by name because the comparison alone can't notice it: had the source folder
            // lacked the empty file, both sides would lack it and still agree.
            EXPECT_TRUE (ours.getChildFile ("Docs/empty.txt").existsAsFile());
            continue;
        }

        EXPECT_TRUE (error.startsWith (c.message)) << error;
        // Lists the whole folder and not just the entry named in the message, so files of other,
        // intact entries count as leftovers too.
        EXPECT_EQ (ArchiveTools::listFiles (ours), juce::StringArray()) << "nothing is left of a refused archive";
    }
}

TEST (ArchiveTools, SeventyThousandEntriesAreAllUnpacked)
{
    // Above 65,535 entries only the zip64 end record holds the count and the directory's place.
    auto folder = TestEnvironment::makeTempFolder ("archive-many");
    auto archive = folder.getChildFile ("many.zip");
    juce::String output;
    ASSERT_EQ (ArchiveTools::run (substituted ("PY many OUT 70000", archive, {}), &output), 0) << output;

    ArchiveUnpacker unpacker (archive.getFullPathName());
    // The classic end record has 16 bits for the count: a reader relying on it would see the
    // marker 65535, and a count that wrapped round would be 70000 - 65536 = 4464.
    EXPECT_EQ (unpacker.getNumEntries(), 70000);

    auto work = folder.getChildFile ("work");
    EXPECT_EQ (unpacker.extractAll (work.getFullPathName()), "");
    EXPECT_EQ (ArchiveTools::listFiles (work).size(), 70000);

    // The first and last entries and the two on either side of the 16-bit limit. Number 65536, for
    // example, is Samples/065/65536.txt and holds "sample 65536".
    for (int i : { 0, 65535, 65536, 69999 })
        EXPECT_EQ (work.getChildFile (juce::String::formatted ("Samples/%03d/%05d.txt", i / 1000, i)).loadFileAsString(),
                   "sample " + juce::String (i) + "\n");
}

TEST (ArchiveTools, FilesThatWouldNotFitAreRefusedBeforeTheFirstWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs the super-user";

    auto folder = TestEnvironment::makeTempFolder ("archive-space");
    auto small = folder.getChildFile ("small");
    small.createDirectory();

    if (mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror (errno);

    // 3 MB of zeros: a few kilobytes of archive
    auto zeros = folder.getChildFile ("zeros");
    // The second file is tiny and would fit on the small disk by itself, so finding neither file
    // afterwards shows that the need was judged before anything was written.
    ASSERT_EQ (ArchiveTools::run ("mkdir -p " + quoted (zeros) + " && head -c 3000000 /dev/zero > "
                                    + quoted (zeros.getChildFile ("Samples.dat")) + " && echo small > "
                                    + quoted (zeros.getChildFile ("a.txt"))), 0);
    auto archive = folder.getChildFile ("zeros.zip");
    ASSERT_EQ (ArchiveTools::run ("cd " + quoted (zeros) + " && zip -qr " + quoted (archive) + " ."), 0);
    // The archive would fit on the small disk many times over, so a refusal can only come from the
    // unpacked sizes.
    ASSERT_LT (archive.getSize(), 100000);

    // Either place can be the one that is short: the second row unpacks onto the ordinary disk and
    // lacks room only at its destination. None of these folders is created beforehand, so free
    // space has to be found for paths that don't exist yet.
    struct Case { const char* what; juce::File work; juce::StringArray destinations; };
    const Case cases[] = {
        { "the work folder on the small disk", small.getChildFile ("work"), {} },
        { "a destination on the small disk",   folder.getChildFile ("work"), { small.getChildFile ("VST3").getFullPathName() } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArchiveUnpacker unpacker (archive.getFullPathName());
        unpacker.setDestinationFolders (c.destinations);
        auto error = unpacker.extractAll (c.work.getFullPathName());

        EXPECT_EQ (unpacker.getLastFailure(), Failure::noSpace);
        // The path in the message is in Windows form, with the drive letter under which Wine shows
        // the Unix root.
        EXPECT_TRUE (error.startsWith ("Not enough disk space in z:\\")) << error;
        // Megabytes here are millions of bytes: the 3000006 bytes of the two files read as 3.0 and
        // the 1048576 of the tmpfs as 1.0. Counted in units of 1048576, the need would read 2.9.
        EXPECT_TRUE (error.endsWith (": 3.0 MB needed, 1.0 MB free")) << error;
        EXPECT_EQ (ArchiveTools::listFiles (c.work), juce::StringArray());
        EXPECT_EQ (ArchiveTools::listFiles (small), juce::StringArray());
    }

    // Comes after the last look into the folder, since unmounting discards what a tmpfs holds; the
    // directory can't be removed while it is a mount point.
    umount (small.getFullPathName().toRawUTF8());
}
