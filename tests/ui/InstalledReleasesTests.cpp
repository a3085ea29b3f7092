#include <gtest/gtest.h>

#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "support/TestEnvironment.h"
#include "ui/InstalledReleases.h"

namespace
{
    /** A product file's history beside it, as an install leaves it; its Windows path. */
    juce::String install (const juce::File& folder, const juce::String& masterId, const juce::String& releaseId, int mask)
    {
        folder.createDirectory();
        folder.getChildFile (masterId + ".orv")
            .replaceWithText ("{\"itemId\":\"X\",\"targetMaskNum\":" + juce::String (mask)
                              + ",\"detail\":{\"items\":[{\"releaseId\":\"" + releaseId + "\"}]}}");
        return WinePaths::toWindows (folder.getChildFile (masterId + ".S2S"));
    }

    CatalogueEntry offered (const juce::String& masterId, const juce::String& releaseId)
    {
        CatalogueEntry entry;
        entry.releaseMasterId = masterId;
        entry.releaseId = releaseId;
        return entry;
    }

    juce::StringArray releasesOf (const InstalledReleases& installed, const juce::String& masterId)
    {
        juce::StringArray ids;

        for (auto& release : installed.find (masterId))
            ids.add (release.releaseId);

        return ids;
    }
}

TEST (InstalledReleases, CopiesAreFoundByTheirProductAfterReadsAndChanges)
{
    auto root = TestEnvironment::makeTempFolder ("installed-releases");
    auto a = install (root.getChildFile ("A"), "BENCH_1", "1.0", 0);
    auto b = install (root.getChildFile ("B"), "bench_1", "1.2", 0);
    auto other = install (root.getChildFile ("A"), "OTHER", "2.0", 0);
    auto missing = WinePaths::toWindows (root.getChildFile ("A/MISSING.S2S"));

    InstalledReleases installed;
    installed.read ({ a, b, other, missing, a });

    // both copies, whatever the letter case, in the order of their history paths; a product file
    // without a history and a name given twice count once or not at all
    EXPECT_EQ (releasesOf (installed, "Bench_1"), juce::StringArray ({ "1.0", "1.2" }));
    EXPECT_EQ (releasesOf (installed, "OTHER"), juce::StringArray ({ "2.0" }));
    EXPECT_TRUE (installed.find ("MISSING").isEmpty());
    EXPECT_TRUE (installed.find ({}).isEmpty());

    juce::OwnedArray<CatalogueEntry> items;
    items.add (new CatalogueEntry (offered ("BENCH_1", "1.1")));
    items.add (new CatalogueEntry (offered ("OTHER", "2.0")));
    EXPECT_TRUE (installed.isUpdateAvailable (*items[0]));
    EXPECT_FALSE (installed.isUpdateAvailable (*items[1]));
    EXPECT_EQ (installed.countUpdates (items), 1);

    // the older copy uninstalled: the newer one is left and no update is offered
    root.getChildFile ("A/BENCH_1.orv").deleteFile();
    installed.applyChanges ({ "-" + a });
    EXPECT_EQ (releasesOf (installed, "BENCH_1"), juce::StringArray ({ "1.2" }));
    EXPECT_EQ (installed.countUpdates (items), 0);

    // installed again, and a history without a release forgets its copy
    install (root.getChildFile ("A"), "BENCH_1", "1.0", 0);
    install (root.getChildFile ("B"), "bench_1", "", 0);
    installed.applyChanges ({ "+" + a, "+" + b });
    EXPECT_EQ (releasesOf (installed, "BENCH_1"), juce::StringArray ({ "1.0" }));
    EXPECT_EQ (installed.countUpdates (items), 1);

    root.getChildFile ("A/BENCH_1.orv").deleteFile();
    installed.applyChanges ({ "-" + a });
    EXPECT_TRUE (installed.find ("BENCH_1").isEmpty());
    EXPECT_TRUE (installed.getInstalledText ("BENCH_1").isEmpty());
    EXPECT_EQ (installed.getInstalledText ("OTHER"), "Installed 2.0");
}
