/*
    Peak memory of downloading and unpacking a large archive.

    Builds an archive of about 256 MB (stored plug-in binaries and deflated presets), serves it
    from the store on loopback, and runs this program again as a separate client process that
    downloads it with a URLDownloadThread and unpacks every entry with ArchiveUnpacker, the
    checks included. The client reports its own peak resident set size, which must stay far below
    the archive's size: a download streams to disk and unpacking streams entry by entry.
    Run: build/bin/download_memory_bench [megabytes, default 256]
*/

#include "install/ArchiveUnpacker.h"
#include "server/URLDownloadThread.h"
#include "server/TransferRunner.h"
#include "store/StoreServer.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <sys/resource.h>

namespace
{
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();

        for (auto& m : members)
            o->setProperty (m.first, m.second);

        // The var takes a counted reference to the new object, so nothing has to delete it.
        return juce::var (o);
    }

    // The measured half of the benchmark. It runs in its own process so that the memory spent on
    // building and serving the archive stays out of its figures, and it prints just two numbers on
    // success because the parent parses its output.
    int runClient (const juce::String& url, const juce::File& archive, const juce::File& work)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Taken after JUCE is initialised, so the first figure is the cost of the bare program.
        rusage atStart {};
        getrusage (RUSAGE_SELF, &atStart);
        bool success = false;
        int errorCode = 0;
        float progress = 0.0f;

        {
            // The thread reports through pointers to progress, success and errorCode, which are
            // therefore declared outside this scope and outlive it. The result is read only after
            // the wait.
            URLDownloadThread download ("download", nullptr, nullptr, url, archive.getFullPathName(), nullptr,
                                        0.0f, &progress, nullptr, &success, &errorCode);
            TransferRunner::wait (download, TransferRunner::WaitForm::block);
        }

        if (! success)
        {
            std::printf ("the download failed (error code %d)\n", errorCode);
            return 1;
        }

        ArchiveUnpacker unpacker (archive.getFullPathName());
        auto error = unpacker.extractAll (work.getFullPathName());

        if (error.isNotEmpty())
        {
            std::printf ("unpacking failed: %s\n", error.toRawUTF8());
            return 1;
        }

        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        // ru_maxrss is a high-water mark, so the second figure covers download and unpacking
        // together, whichever needed more.
        std::printf ("%ld %ld\n", (long) atStart.ru_maxrss, (long) usage.ru_maxrss);   // kilobytes
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Five arguments are the program name, the switch, the address, the archive's path and the
    // work folder. This test must come before the set-up below, which would otherwise delete the
    // folder the parent is serving from.
    if (argc == 5 && juce::String (argv[1]) == "--client")
        return runClient (argv[2], juce::File (argv[3]), juce::File (argv[4]));

    const int megabytes = argc > 1 ? juce::jmax (16, juce::String (argv[1]).getIntValue()) : 256;
    juce::ScopedJuceInitialiser_GUI juce;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-memory-bench");
    root.deleteRecursively();
    auto catalogue = root.getChildFile ("catalogue");
    auto sources = root.getChildFile ("sources");
    catalogue.getChildFile ("archives").createDirectory();
    sources.createDirectory();

    std::printf ("building a %d MB archive ...\n", megabytes);
    {
        juce::ZipFile::Builder builder;
        // The fixed seed gives the same archive content on every run with the same size.
        juce::Random random (7);
        // Each 32 MB share holds one 30 MiB binary, leaving the rest to the presets: 256 gives 8
        // binaries, 240 MiB in all.
        const int binaries = megabytes / 32;

        for (int i = 0; i < binaries; ++i)
        {
            juce::MemoryBlock data ((size_t) 32 * 1024 * 1024 - 2 * 1024 * 1024);
            random.fillBitsRandomly (data.getData(), data.getSize());
            auto file = sources.getChildFile ("Plugin" + juce::String (i) + ".dll");
            file.replaceWithData (data.getData(), data.getSize());
            // Level 0 stores the entry uncompressed; the presets below use level 9, so unpacking
            // meets both kinds.
            builder.addFile (file, 0, "Velta Bench/x64/Plugin" + juce::String (i) + ".dll");
        }

        for (int i = 0; i < 1000; ++i)
        {
            auto file = sources.getChildFile ("Preset" + juce::String (i) + ".xml");
            juce::MemoryOutputStream text;

            // The presets grow with the archive: 8 binaries make each at least 16384 bytes, about
            // 16 MB over the 1000 files before compression.
            while (text.getDataSize() < (size_t) binaries * 2048)
                text << "<PRESET id=\"" << random.nextInt() << "\" gain=\"" << random.nextFloat() << "\"/>\n";

            file.replaceWithData (text.getData(), text.getDataSize());
            builder.addFile (file, 9, "Velta Bench/Presets/Preset " + juce::String (i) + ".xml");
        }

        juce::FileOutputStream out (catalogue.getChildFile ("archives/big.zip"));
        // The builder reads the source files only now, so they must stay in place until this
        // returns. The end of the scope then closes the stream, which flushes the archive before
        // its size is taken.
        builder.writeToStream (out, nullptr);
    }

    sources.deleteRecursively();
    const auto archiveSize = catalogue.getChildFile ("archives/big.zip").getSize();

    auto description = object ({
        { "providers", juce::Array<juce::var> { "primary" } },
        { "users", juce::Array<juce::var>() },
        { "items", juce::Array<juce::var>() },
        { "archives", object ({ { "big", object ({ { "file", "archives/big.zip" }, { "size", archiveSize } }) } }) } });
    // The catalogue has to be on disk before the store is started on its folder.
    catalogue.getChildFile ("catalogue.json").replaceWithText (juce::JSON::toString (description));

    StoreServer store;

    if (! store.start (catalogue, 0))
    {
        std::printf ("the store did not start\n");
        return 1;
    }

    auto work = root.getChildFile ("work");
    work.createDirectory();

    root.getChildFile ("stage").createDirectory();

    juce::ChildProcess client;
    // Starts this same executable again, with the arguments in the order the test at the top of
    // main() expects.
    client.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--client", store.getBaseAddress() + "/providers/primary/big.zip",
                                      root.getChildFile ("stage/big.zip").getFullPathName(), work.getFullPathName() });
    // Blocks until the client has closed its output, so the store keeps serving for the whole
    // download and is stopped only afterwards.
    auto output = client.readAllProcessOutput().trim();
    store.stop();

    // A failure message contains letters, so the character test rejects it as well as the exit
    // code.
    if (client.getExitCode() != 0 || ! output.containsOnly ("0123456789 "))
    {
        std::printf ("the client failed: %s\n", output.toRawUTF8());
        return 1;
    }

    // The figures are in kilobytes: an output of "51200 92160" gives 50.0 before and 90.0 at the
    // peak.
    const double baseMiB = output.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() / 1024.0;
    const double peakMiB = output.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue() / 1024.0;
    std::printf ("archive:                  %8.1f MB\n", (double) archiveSize / (1024.0 * 1024.0));
    std::printf ("client RSS before:        %8.1f MB (the program, JUCE initialised)\n", baseMiB);
    std::printf ("client peak RSS:          %8.1f MB (download, then unpacking with checks)\n", peakMiB);
    // The verdict is only printed; the exit code stays 0 either way, as it tells whether the
    // measurement could be made.
    std::printf ("%s: peak RSS below 100 MB\n", peakMiB < 100.0 ? "met" : "NOT met");

    root.deleteRecursively();
    return 0;
}
