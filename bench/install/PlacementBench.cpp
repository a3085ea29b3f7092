/*
    The cost of putting installed files in place safely.

    An install places every file of a product (here a generated library of many files, as an
    S4 library has) from the work folder into its target folder through CheckedFile: a temporary
    sibling, checked writes, fsync, a read-back CRC, a rename, an fsync of the folder. This runs
    that placement with a sync per file, with the syncs of the whole placement gathered in one
    SyncGroup (what the engine does for a product's files), without syncs (the engine's
    behaviour before it synced) and,
    as the standard reference, `cp -r` followed by `sync -f` on the target (what a careful
    script would do), in interleaved rounds on the same disk, and prints the medians and ratios.

    Run: build/bin/placement_bench [files, default 400] [kilobytes each, default 64] [rounds, default 5]
*/

#include "platform/CheckedFile.h"
#include "platform/SyncGroup.h"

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

    double timeMs (const std::function<void()>& work)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    bool place (const juce::File& work, const juce::File& target)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFiles))
        {
            auto destination = target.getChildFile (entry.getFile().getRelativePathFrom (work));
            destination.getParentDirectory().createDirectory();

            if (CheckedFile::copy (entry.getFile(), destination).isNotEmpty())
                return false;
        }

        return true;
    }

    bool sameTree (const juce::File& a, const juce::File& b)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (a, true, "*", juce::File::findFiles))
            if (! entry.getFile().hasIdenticalContentTo (b.getChildFile (entry.getFile().getRelativePathFrom (a))))
                return false;

        return true;
    }
}

int main (int argc, char** argv)
{
    const int files = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 400;
    const int kilobytes = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 64;
    const int rounds = argc > 3 ? juce::jmax (1, juce::String (argv[3]).getIntValue()) : 5;

    // On the disk the build is on (a real disk, not a tmpfs where fsync costs nothing).
    auto root = juce::File::getCurrentWorkingDirectory().getChildFile ("placement-bench");
    root.deleteRecursively();
    auto work = root.getChildFile ("work");

    juce::Random random (7);
    juce::MemoryBlock data ((size_t) kilobytes * 1024);

    for (int i = 0; i < files; ++i)
    {
        random.fillBitsRandomly (data.getData(), data.getSize());
        auto file = work.getChildFile ("Library/Instruments " + juce::String (i / 50)).getChildFile ("Sample " + juce::String (i) + ".s4s");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
    }

    std::vector<double> synced, grouped, unsynced, reference;

    for (int round = 0; round < rounds; ++round)
    {
        // each round replaces an installed release, as an update does
        for (auto* name : { "synced", "grouped", "unsynced", "reference" })
            root.getChildFile (name).deleteRecursively();

        CheckedFile::setSyncing (true);
        place (work, root.getChildFile ("synced"));
        synced.push_back (timeMs ([&] { if (! place (work, root.getChildFile ("synced"))) std::printf ("placement failed\n"); }));

        place (work, root.getChildFile ("grouped"));
        grouped.push_back (timeMs ([&]
        {
            SyncGroup group;

            if (! place (work, root.getChildFile ("grouped")) || group.sync().isNotEmpty())
                std::printf ("placement failed\n");
        }));

        CheckedFile::setSyncing (false);
        place (work, root.getChildFile ("unsynced"));
        unsynced.push_back (timeMs ([&] { if (! place (work, root.getChildFile ("unsynced"))) std::printf ("placement failed\n"); }));
        CheckedFile::setSyncing (true);

        juce::ChildProcess cp;
        auto target = root.getChildFile ("reference");
        target.createDirectory();
        reference.push_back (timeMs ([&]
        {
            juce::StringArray copy { "cp", "-r", work.getFullPathName() + "/.", target.getFullPathName() };
            juce::ChildProcess c1;
            c1.start (copy);
            c1.waitForProcessToFinish (-1);
            juce::ChildProcess c2;
            c2.start (juce::StringArray { "sync", "-f", target.getFullPathName() });
            c2.waitForProcessToFinish (-1);
        }));
    }

    const bool whole = sameTree (work, root.getChildFile ("synced")) && sameTree (work, root.getChildFile ("unsynced"))
                        && sameTree (work, root.getChildFile ("grouped"))
                        && sameTree (work, root.getChildFile ("reference"));

    std::printf ("%d files of %d KiB, %d rounds, copies %s\n", files, kilobytes, rounds, whole ? "whole" : "DAMAGED");
    std::printf ("checked placement with syncs:    %8.1f ms\n", median (synced));
    std::printf ("checked placement, one group:    %8.1f ms\n", median (grouped));
    std::printf ("checked placement without syncs: %8.1f ms\n", median (unsynced));
    std::printf ("cp -r + sync -f:                 %8.1f ms\n", median (reference));
    std::printf ("ratio A / B: %.2f (A = with syncs, B = without syncs)\n", median (synced) / median (unsynced));
    std::printf ("ratio A / B: %.2f (A = with syncs, B = cp -r + sync -f)\n", median (synced) / median (reference));
    std::printf ("ratio A / B: %.2f (A = one group, B = without syncs)\n", median (grouped) / median (unsynced));
    std::printf ("ratio A / B: %.2f (A = one group, B = cp -r + sync -f)\n", median (grouped) / median (reference));

    root.deleteRecursively();
    return whole ? 0 : 1;
}
