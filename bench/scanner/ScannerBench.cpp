// Generates a tree of plug-in folders in a temporary folder, then times in the same run:
//   find <tree> -iname '*.S2S'        (listing the descriptors)
//   Scanner::scan() without the cache (walk + relevance rules + writing the cache)
//   Scanner::scan() served from the cache
// and prints the ratios. Usage: scanner_bench [folders] [files] [descriptors] [rounds]

#include "scanner/Scanner.h"
#include "platform/WinePaths.h"
#include "settings/SettingsBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    // Sorts its own copy and needs at least one value, since an empty vector has no element to
    // return.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Counts what generate really created, which main later compares with the results. folders
    // leaves out the root, and relevant counts descriptors with a .dll beside them.
    struct Tree
    {
        int folders = 0, files = 0, descriptors = 0, relevant = 0;
    };

    /** 100 top folders of equal share, each holding leaf folders of about files/folders files. */
    Tree generate (const juce::File& root, int folderCount, int fileCount, int descriptorCount)
    {
        Tree tree;
        const int top = 100;
        // With the defaults, (10000 - 100) / 100 gives 99 leaves per top folder, 9900 in all.
        // Fewer than 200 folders still give one leaf each.
        const int leavesPerTop = juce::jmax (1, (folderCount - top) / top);
        const int leaves = top * leavesPerTop;
        const int filesPerLeaf = juce::jmax (1, fileCount / leaves);
        // The division's remainder, spread one file per leaf: 100000 files over 9900 leaves is 10
        // each, and 1000 leaves get an eleventh. It is 0 when there are fewer files than leaves.
        const int leavesWithOneMore = juce::jmax (0, fileCount - filesPerLeaf * leaves);
        // descriptorCount must not be 0. By default 9900 / 2000 gives every fourth leaf; the cap
        // in the loop then stops after leaf 7996, the 2000th descriptor.
        const int descriptorEvery = juce::jmax (1, leaves / descriptorCount);
        int leaf = 0;

        for (int t = 0; t < top; ++t)
        {
            auto topFolder = root.getChildFile ("Vendor" + juce::String (t).paddedLeft ('0', 3));
            topFolder.createDirectory();
            ++tree.folders;

            // leaf runs on across the top folders, so the spacing of descriptors and their product
            // names don't restart with each one.
            for (int l = 0; l < leavesPerTop; ++l, ++leaf)
            {
                auto folder = topFolder.getChildFile ("Plugin " + juce::String (l).paddedLeft ('0', 3));
                folder.createDirectory();
                ++tree.folders;
                int written = 0;

                if (leaf % descriptorEvery == 0 && tree.descriptors < descriptorCount)
                {
                    auto name = "Product" + juce::String (leaf);
                    folder.getChildFile (name + ".S2S").create();
                    ++tree.descriptors;
                    ++written;

                    // Nine in ten have their plug-in beside them; the rest are ignored.
                    if (tree.descriptors % 10 != 0)
                    {
                        // Descriptors 10, 20, 30 and so on get no .dll, so 2000 descriptors give
                        // 1800 relevant ones.
                        folder.getChildFile (name + ".dll").create();
                        ++tree.relevant;
                        ++written;
                    }
                }

                // The descriptor and its .dll count towards the leaf's share: leaf 0 wants 11
                // files by default, has 2, and gets preset2 to preset10. If they already exceed
                // the share, no preset is added.
                for (const int wanted = filesPerLeaf + (leaf < leavesWithOneMore ? 1 : 0); written < wanted; ++written)
                    folder.getChildFile ("preset" + juce::String (written) + ".fxp").create();

                tree.files += written;
            }
        }

        return tree;
    }

    double timeFind (const juce::File& root, int& found)
    {
        juce::ChildProcess find;
        auto start = juce::Time::getMillisecondCounterHiRes();

        if (! find.start (juce::StringArray { "find", root.getFullPathName(), "-iname", "*.S2S" }))
        {
            std::fprintf (stderr, "could not run find\n");
            std::exit (1);
        }

        // Returns once find has closed its output, so the time covers the whole listing; splitting
        // it into lines comes after the clock has stopped.
        auto output = find.readAllProcessOutput();
        auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        // Without the trim, the last newline would add an empty line to the count. Empty output
        // gives 0.
        found = juce::StringArray::fromLines (output.trim()).size();
        return elapsed;
    }

    double timeScan (Scanner& scanner)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        scanner.scan();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    // Log callback whose context must point to an int that outlives the scanner.
    void countLines (void* context, const juce::String&)   { ++*static_cast<int*> (context); }
}

int main (int argc, char** argv)
{
    // descriptors and rounds have to be at least 1: generate divides by the first, and median
    // needs a value from the second. atoi turns text that isn't a number into 0.
    const int folders     = argc > 1 ? std::atoi (argv[1]) : 10000;
    const int files       = argc > 2 ? std::atoi (argv[2]) : 100000;
    const int descriptors = argc > 3 ? std::atoi (argv[3]) : 2000;
    const int rounds      = argc > 4 ? std::atoi (argv[4]) : 5;

    // Picks an unused name, so an existing folder from another run is neither reused nor deleted.
    auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("orvelant-scanner-bench", {}, false);
    work.createDirectory();

    // Keep the prefix and home of the run inside the temporary folder.
    auto home = work.getChildFile ("home");
    home.createDirectory();
    // Set before JUCE and the scanner are created, so they start with these values; the last
    // argument replaces a value already set.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", work.getChildFile ("prefix").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        // The enclosing block destroys the scanner, the settings and JUCE before the work folder
        // is deleted.
        juce::ScopedJuceInitialiser_GUI juce;

        auto root = work.getChildFile ("tree");
        root.createDirectory();
        std::printf ("generating the tree in %s ...\n", root.getFullPathName().toRawUTF8());
        auto tree = generate (root, folders, files, descriptors);
        // The added 1 is the root folder, which generate doesn't count.
        std::printf ("tree: %d folders, %d files, %d descriptors (%d beside a plug-in)\n",
                     tree.folders + 1, tree.files, tree.descriptors, tree.relevant);

        auto resources = work.getChildFile ("resources");
        resources.createDirectory();

        SettingsBlock settings;
        settings.resourcesFolder = WinePaths::toWindows (resources) + "\\";
        settings.cacheFile = WinePaths::toWindows (resources.getChildFile ("orvelant.cache"));

        int logLines = 0;
        // The scanner gets pointers to settings and logLines, so both are declared before it and
        // outlive it. The loop below relies on it seeing later changes to settings.cache.
        Scanner scanner (&settings, { &countLines, &logLines });
        scanner.addSearchPath (WinePaths::toWindows (root), true, UserDefined, true, 0);

        // The source yields 0, 1, 0, 1 and so on, so two draws in a row are never equal and runs
        // don't depend on chance.
        int counter = 0;
        scanner.setRandomSource ([&counter] { return counter++ % 2; });   // never a forced scan

        // Warm the file system caches once, then alternate the contenders.
        int found = 0;
        timeFind (root, found);
        std::vector<double> findTimes, walkTimes, cachedTimes;
        int walked = 0, cached = 0;

        for (int round = 0; round < rounds; ++round)
        {
            findTimes.push_back (timeFind (root, found));

            settings.cache = false;
            // Must come before the cached scan, which is served from the cache this one writes.
            walkTimes.push_back (timeScan (scanner));
            // Read after the clock has stopped; the counts of the last round are the ones checked
            // at the end.
            walked = scanner.getProductFiles().size();

            settings.cache = true;
            cachedTimes.push_back (timeScan (scanner));
            cached = scanner.getProductFiles().size();
        }

        const auto findMs = median (findTimes), walkMs = median (walkTimes), cachedMs = median (cachedTimes);
        // Each ratio has its own base: find 100 ms, walk 120 ms and cached 6 ms give 1.2 and 0.05,
        // both within their limits.
        const auto walkRatio = walkMs / findMs, cacheRatio = cachedMs / walkMs;

        std::printf ("find -iname '*.S2S':   %8.1f ms  (%d descriptors listed)\n", findMs, found);
        std::printf ("scan without cache:    %8.1f ms  (%d relevant)\n", walkMs, walked);
        std::printf ("scan from the cache:   %8.1f ms  (%d relevant)\n", cachedMs, cached);
        std::printf ("ratio scan / find:        %6.3f  (limit 1.5)  %s\n", walkRatio, walkRatio <= 1.5 ? "ok" : "OVER");
        std::printf ("ratio cached / scan:      %6.3f  (limit 0.1)  %s\n", cacheRatio, cacheRatio <= 0.1 ? "ok" : "OVER");
        std::printf ("medians of %d rounds\n", rounds);

        // Wrong counts are tested first, because times for a wrong result mean nothing. The exit
        // code is 1 for them, 2 for a ratio over its limit and 0 otherwise.
        if (found != tree.descriptors || walked != tree.relevant || cached != tree.relevant)
        {
            std::printf ("MISMATCH: the counts differ from the generated tree\n");
            result = 1;
        }
        else if (walkRatio > 1.5 || cacheRatio > 0.1)
        {
            result = 2;
        }
    }

    work.deleteRecursively();
    return result;
}
