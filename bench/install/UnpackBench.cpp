/*
    Unpacking speed of ArchiveUnpacker against unzip and bsdtar (libarchive).

    Builds one archive like a product's (a few large plug-in binaries that barely compress, many
    small text and preset files that do), then unpacks it with `unzip -q -o`, with `bsdtar -xf`
    and with ArchiveUnpacker::extractAll into fresh folders, five interleaved rounds (the order
    turns each round), and prints the medians and the ratios.

    Then one entry above 4 GiB: an archive of a single 4.6 GiB file of mostly zeros (a few MB,
    written at run time by Python's zipfile with zip64 records) is unpacked once by each, the
    file checked (size, CRC-32 by the unpacker, the same bytes as unzip's) and the time ratio
    printed. It needs about 10 GB free in the temporary folder; --no-big leaves it out.

    Run: build/bin/unpack_bench [megabytes of binaries, default 64] [--no-big]
*/

#include "install/ArchiveUnpacker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace
{
    // Takes the vector by value, so sorting leaves the caller's round order alone. It needs at
    // least one value: five give index 2, the middle one, and an even count gives the upper of the
    // two middle values.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Writes the source files under folder/sources and returns the archive written beside them.
    // The output stream is destroyed on return, which flushes it, so the caller sees the full
    // size.
    juce::File makeArchive (const juce::File& folder, int megabytes)
    {
        juce::ZipFile::Builder builder;
        // The fixed seed makes the binaries the same bytes in each run, so runs with the same size
        // can be compared.
        juce::Random random (1234);
        auto sources = folder.getChildFile ("sources");
        sources.createDirectory();

        auto addFile = [&] (const juce::String& name, const juce::MemoryBlock& data, int compression)
        {
            // The sources lie flat on disk while the archive entry keeps its folders: "Velta
            // Bench/x64/Plugin0.dll" is read from "Velta Bench_x64_Plugin0.dll".
            auto file = sources.getChildFile (name.replaceCharacter ('/', '_'));
            file.replaceWithData (data.getData(), data.getSize());
            // The builder only notes the file here and reads it in writeToStream, so the sources
            // must stay in place until then.
            builder.addFile (file, compression, name);
        };

        // Plug-in binaries: mostly random bytes.
        for (int i = 0; i < 8; ++i)
        {
            // The cast comes first, so the product is computed in size_t, and dividing last keeps
            // small sizes exact: 64 gives eight files of 8 MiB, 1 gives eight of 128 KiB.
            juce::MemoryBlock data ((size_t) megabytes * 1024 * 1024 / 8);
            random.fillBitsRandomly (data.getData(), data.getSize());
            addFile ("Velta Bench/x64/Plugin" + juce::String (i) + ".dll", data, 9);
        }

        // Presets and documents: text that compresses well.
        for (int i = 0; i < 2000; ++i)
        {
            // Forty equal lines: preset 7 has 30 bytes a line and 1200 in all, preset 1999 has 33
            // a line and 1320 in all.
            auto text = juce::String::repeatedString ("<PRESET name=\"" + juce::String (i) + "\" gain=\"0.5\"/>\n", 40);
            addFile ("Velta Bench/Presets/Preset " + juce::String (i) + ".xml",
                     juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), 9);
        }

        auto archive = folder.getChildFile ("bench.zip");
        // FileOutputStream appends to an existing file, so the folder must not already hold a
        // bench.zip; main empties it first.
        juce::FileOutputStream out (archive);
        builder.writeToStream (out, nullptr);
        return archive;
    }

    // Returns the command's exit code, or -1 when the shell could not be started. Stream flags 0
    // capture no output, so there is no pipe to drain while waiting.
    int runShell (const juce::String& commandLine)
    {
        juce::ChildProcess process;

        if (! process.start (juce::StringArray { "/bin/sh", "-c", commandLine }, 0))
            return -1;

        process.waitForProcessToFinish (-1);
        return (int) process.getExitCode();
    }

    // Makes a path one shell word. A quote inside it closes the string, adds an escaped quote and
    // opens it again: it's becomes 'it'\''s'.
    juce::String quoted (const juce::File& f)
    {
        return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
    }

    // Measures wall-clock time, so work has to finish everything it starts before it returns.
    double timeMs (const std::function<void()>& work)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

/** The entry above 4 GiB; false when it failed. */
bool benchBigEntry (const juce::File& root)
{
    // 4710 MiB is 4,938,792,960 bytes, past the 4,294,967,296 that a 32-bit size field can't
    // reach.
    constexpr int mebibytes = 4710;   // 4.6 GiB
    auto archive = root.getChildFile ("big.zip");
    std::printf ("building an archive with one %d MiB entry (mostly zeros) ...\n", mebibytes);

    // A little text first, so the file is not all zeros; zip64 sizes, as every archiver writes them above 4 GiB.
    const char* script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
                         "w = z.open('Library/Samples/Strings.dat', 'w', force_zip64=True)\n"
                         "w.write(b'orvelant sample data\\n')\n"
                         "block = bytes(1 << 20)\n"
                         "for _ in range(int(sys.argv[2])): w.write(block)\n"
                         "w.close(); z.close()\n";
    auto scriptFile = root.getChildFile ("big.py");
    scriptFile.replaceWithText (script);

    if (runShell ("python3 " + quoted (scriptFile) + " " + quoted (archive) + " " + juce::String (mebibytes)) != 0)
    {
        std::printf ("the archive could not be written\n");
        return false;
    }

    // The 21 bytes are the script's text line with its newline, so both must change together. The
    // cast comes first because the product doesn't fit in an int.
    const auto expectedSize = (juce::int64) mebibytes * 1024 * 1024 + 21;
    std::printf ("archive: %.1f MB for an entry of %.2f GiB\n", (double) archive.getSize() / (1024.0 * 1024.0),
                 (double) expectedSize / (1024.0 * 1024.0 * 1024.0));

    auto ourTarget = root.getChildFile ("big-ours"), unzipTarget = root.getChildFile ("big-unzip");
    juce::String error;

    auto ourMs = timeMs ([&]
    {
        // Constructed inside the timed block, so opening the archive counts as part of the
        // unpacking.
        ArchiveUnpacker unpacker (archive.getFullPathName());
        error = unpacker.extractAll (ourTarget.getFullPathName());
    });

    auto ourFile = ourTarget.getChildFile ("Library/Samples/Strings.dat");

    // An empty error means success. A missing file has size 0, so it fails here as well as a short
    // one.
    if (error.isNotEmpty() || ourFile.getSize() != expectedSize)
    {
        std::printf ("ArchiveUnpacker failed: %s (%lld bytes)\n", error.toRawUTF8(), (long long) ourFile.getSize());
        return false;
    }

    auto unzipMs = timeMs ([&]
    {
        // The exit code isn't used here; a missing or incomplete file shows in the comparison
        // below.
        runShell ("unzip -q -o " + quoted (archive) + " -d " + quoted (unzipTarget));
    });

    auto unzipFile = unzipTarget.getChildFile ("Library/Samples/Strings.dat");

    // cmp exits with 0 only when both files are readable and equal. It runs after both timings, so
    // reading the files back isn't measured.
    if (runShell ("cmp -s " + quoted (ourFile) + " " + quoted (unzipFile)) != 0)
    {
        std::printf ("ArchiveUnpacker and unzip unpacked different bytes\n");
        return false;
    }

    std::printf ("unzip -q -o, 4.6 GiB entry:      %8.1f ms\n", unzipMs);
    std::printf ("ArchiveUnpacker, 4.6 GiB entry:  %8.1f ms\n", ourMs);
    std::printf ("ratio ArchiveUnpacker-4.6GiB / unzip-4.6GiB: %.2f\n", ourMs / unzipMs);
    std::printf ("one round each\n");

    // Frees the two unpacked copies, about 9.2 GiB together. On the failing paths main removes the
    // whole folder instead.
    ourTarget.deleteRecursively();
    unzipTarget.deleteRecursively();
    archive.deleteFile();
    return true;
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    const bool big = ! arguments.contains ("--no-big");
    // The flag is removed before the number is read, so it may stand on either side of it. Text
    // that isn't a number reads as 0 and is raised to 1.
    arguments.removeString ("--no-big");
    const int megabytes = arguments.size() > 0 ? juce::jmax (1, arguments[0].getIntValue()) : 64;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-unpack-bench");
    // The folder name is fixed, so this also clears what an earlier run left when it returned
    // early.
    root.deleteRecursively();
    root.createDirectory();

    std::printf ("building the archive (%d MB of binaries, 2000 presets) ...\n", megabytes);
    auto archive = makeArchive (root, megabytes);
    std::printf ("archive: %.1f MB\n", (double) archive.getSize() / (1024.0 * 1024.0));

    std::vector<double> unzipTimes, bsdtarTimes, unpackerTimes;

    // Starts the program without a shell, so paths need no quoting. False when it can't be started
    // or exits with anything but 0.
    auto runTool = [] (const juce::StringArray& command)
    {
        juce::ChildProcess tool;
        return tool.start (command, 0) && tool.waitForProcessToFinish (-1) && tool.getExitCode() == 0;
    };

    for (int round = 0; round < 5; ++round)
    {
        auto unzipTarget = root.getChildFile ("unzip-" + juce::String (round));
        auto bsdtarTarget = root.getChildFile ("bsdtar-" + juce::String (round));
        auto ourTarget = root.getChildFile ("ours-" + juce::String (round));
        unzipTarget.createDirectory();
        // bsdtar changes into the -C folder and fails if it doesn't exist.
        bsdtarTarget.createDirectory();
        ourTarget.createDirectory();

        juce::String error;
        bool toolsOk = true;

        // The table is rebuilt each round because its entries refer to that round's target
        // folders, error and toolsOk.
        std::function<void()> parties[] = {
            [&] { unzipTimes.push_back (timeMs ([&] {
                // Combined with &= so that a later success can't hide an earlier failure. The
                // tools' times include starting their process; ArchiveUnpacker runs inside this
                // one.
                toolsOk &= runTool ({ "unzip", "-q", "-o", archive.getFullPathName(), "-d", unzipTarget.getFullPathName() }); })); },
            [&] { bsdtarTimes.push_back (timeMs ([&] {
                toolsOk &= runTool ({ "bsdtar", "-xf", archive.getFullPathName(), "-C", bsdtarTarget.getFullPathName() }); })); },
            [&] { unpackerTimes.push_back (timeMs ([&]
                {
                    ArchiveUnpacker unpacker (archive.getFullPathName());
                    error = unpacker.extractAll (ourTarget.getFullPathName());
                })); },
        };

        // Round 0 runs unzip, bsdtar, ArchiveUnpacker; round 1 starts with bsdtar and round 2 with
        // ArchiveUnpacker, so no contender keeps the same place.
        for (int i = 0; i < 3; ++i)
            parties[(round + i) % 3]();

        if (! toolsOk)
        {
            std::printf ("unzip or bsdtar failed (both must be installed: scripts/setup)\n");
            return 1;
        }

        if (error.isNotEmpty())
        {
            std::printf ("ArchiveUnpacker failed: %s\n", error.toRawUTF8());
            return 1;
        }

        // Counts files at any depth but not folders, so differences in how folders are created
        // don't matter.
        auto countFiles = [] (const juce::File& folder)
        {
            int n = 0;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            {
                juce::ignoreUnused (entry);
                ++n;
            }
            return n;
        };

        if (countFiles (ourTarget) != countFiles (unzipTarget) || countFiles (ourTarget) != countFiles (bsdtarTarget))
        {
            std::printf ("ArchiveUnpacker, unzip and bsdtar unpacked different numbers of files\n");
            return 1;
        }

        // Deleted outside the timings, so only one round's three copies take up disk space at a
        // time.
        unzipTarget.deleteRecursively();
        bsdtarTarget.deleteRecursively();
        ourTarget.deleteRecursively();
    }

    auto unzipMs = median (unzipTimes), bsdtarMs = median (bsdtarTimes), ourMs = median (unpackerTimes);
    std::printf ("unzip -q -o:              %8.1f ms\n", unzipMs);
    std::printf ("bsdtar -xf:               %8.1f ms\n", bsdtarMs);
    std::printf ("ArchiveUnpacker:          %8.1f ms\n", ourMs);
    std::printf ("ratio ArchiveUnpacker / unzip: %.2f\n", ourMs / unzipMs);
    std::printf ("ratio ArchiveUnpacker / bsdtar: %.2f\n", ourMs / bsdtarMs);
    std::printf ("medians of 5 rounds\n");

    // Runs after the medians are printed, so a failure here doesn't lose them. With --no-big the
    // call is skipped and counts as done.
    const bool bigDone = ! big || benchBigEntry (root);

    root.deleteRecursively();
    return bigDone ? 0 : 1;
}
