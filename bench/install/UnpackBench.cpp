/*
    Unpacking speed of ArchiveUnpacker against unzip.

    Builds one archive like a product's (a few large plug-in binaries that barely compress, many
    small text and preset files that do), then unpacks it with `unzip -q -o` and with
    ArchiveUnpacker::extractAll into fresh folders, five rounds each, and prints the medians and
    their ratio. Run: build/bin/unpack_bench [megabytes of binaries, default 64]
*/

#include "install/ArchiveUnpacker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    juce::File makeArchive (const juce::File& folder, int megabytes)
    {
        juce::ZipFile::Builder builder;
        juce::Random random (1234);
        auto sources = folder.getChildFile ("sources");
        sources.createDirectory();

        auto addFile = [&] (const juce::String& name, const juce::MemoryBlock& data, int compression)
        {
            auto file = sources.getChildFile (name.replaceCharacter ('/', '_'));
            file.replaceWithData (data.getData(), data.getSize());
            builder.addFile (file, compression, name);
        };

        // Plug-in binaries: mostly random bytes.
        for (int i = 0; i < 8; ++i)
        {
            juce::MemoryBlock data ((size_t) megabytes * 1024 * 1024 / 8);
            random.fillBitsRandomly (data.getData(), data.getSize());
            addFile ("Velta Bench/x64/Plugin" + juce::String (i) + ".dll", data, 9);
        }

        // Presets and documents: text that compresses well.
        for (int i = 0; i < 2000; ++i)
        {
            auto text = juce::String::repeatedString ("<PRESET name=\"" + juce::String (i) + "\" gain=\"0.5\"/>\n", 40);
            addFile ("Velta Bench/Presets/Preset " + juce::String (i) + ".xml",
                     juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), 9);
        }

        auto archive = folder.getChildFile ("bench.zip");
        juce::FileOutputStream out (archive);
        builder.writeToStream (out, nullptr);
        return archive;
    }

    double timeMs (const std::function<void()>& work)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

int main (int argc, char** argv)
{
    const int megabytes = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 64;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-unpack-bench");
    root.deleteRecursively();
    root.createDirectory();

    std::printf ("building the archive (%d MB of binaries, 2000 presets) ...\n", megabytes);
    auto archive = makeArchive (root, megabytes);
    std::printf ("archive: %.1f MB\n", (double) archive.getSize() / (1024.0 * 1024.0));

    std::vector<double> unzipTimes, unpackerTimes;

    for (int round = 0; round < 5; ++round)
    {
        auto unzipTarget = root.getChildFile ("unzip-" + juce::String (round));
        auto ourTarget = root.getChildFile ("ours-" + juce::String (round));
        unzipTarget.createDirectory();
        ourTarget.createDirectory();

        unzipTimes.push_back (timeMs ([&]
        {
            juce::ChildProcess unzip;
            unzip.start (juce::StringArray { "unzip", "-q", "-o", archive.getFullPathName(), "-d", unzipTarget.getFullPathName() });
            unzip.waitForProcessToFinish (-1);
        }));

        juce::String error;
        unpackerTimes.push_back (timeMs ([&]
        {
            ArchiveUnpacker unpacker (archive.getFullPathName());
            error = unpacker.extractAll (ourTarget.getFullPathName());
        }));

        if (error.isNotEmpty())
        {
            std::printf ("ArchiveUnpacker failed: %s\n", error.toRawUTF8());
            return 1;
        }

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

        if (countFiles (ourTarget) != countFiles (unzipTarget))
        {
            std::printf ("ArchiveUnpacker and unzip unpacked different numbers of files\n");
            return 1;
        }

        unzipTarget.deleteRecursively();
        ourTarget.deleteRecursively();
    }

    auto unzipMs = median (unzipTimes), ourMs = median (unpackerTimes);
    std::printf ("unzip -q -o:              %8.1f ms\n", unzipMs);
    std::printf ("ArchiveUnpacker:          %8.1f ms\n", ourMs);
    std::printf ("ratio ArchiveUnpacker / unzip: %.2f\n", ourMs / unzipMs);
    std::printf ("medians of 5 rounds\n");

    root.deleteRecursively();
    return 0;
}
