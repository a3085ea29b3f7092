// Release ids ordered as versions, and every place that orders or compares them.

#include "platform/WinePaths.h"
#include "server/AvailableUpdates.h"
#include "server/ReleaseVersion.h"

#include <gtest/gtest.h>

TEST (ReleaseVersion, ComparesReleaseIdsAsVersions)
{
    struct Case { const char* a; const char* b; int order; };

    const Case cases[] =
    {
        { "1.10",       "1.9",        1 },      // text order says the opposite
        { "10",         "9",          1 },
        { "2.0.10",     "2.0.9",      1 },
        { "1.9",        "1.9",        0 },
        { "1.09",       "1.9",        0 },      // leading zeros don't count
        { "0105",       "0104",       1 },      // framework releases are padded
        { "1.0.1",      "1.0",        1 },      // more parts: newer
        { "2.3.1",      "2.3.1b",    -1 },
        { "4.0RC2",     "4.0rc10",   -1 },      // letters ignore case, the numbers after them count
        { "1.a",        "1.0",       -1 },      // a number is newer than text in its place
        { "",           "1.0",       -1 },
        { "",           "",           0 },
        { "99999999999999999999999", "99999999999999999999998", 1 },  // longer than any integer
        { "1.2-beta",   "1.2-Beta",   0 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (juce::jlimit (-1, 1, ReleaseVersion::compare (c.a, c.b)), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ (juce::jlimit (-1, 1, ReleaseVersion::compare (c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    }
}

TEST (ReleaseVersion, TheReleasesOfAnUpdatesCheckAreNewestFirst)
{
    AvailableUpdates updates;

    for (auto* id : { "1.9", "1.10", "1.8", "2.0", "1.10.1", "1.9" })
    {
        auto* release = new UpdateRelease();
        release->releaseId = id;
        release->releaseDate = juce::String (updates.releases.size());
        updates.insertSorted (release);
    }

    juce::StringArray ids, dates;

    for (auto* r : updates.releases)
    {
        ids.add (r->releaseId);
        dates.add (r->releaseDate);
    }

    EXPECT_EQ (ids.joinIntoString (" "), "2.0 1.10.1 1.10 1.9 1.9 1.8");
    EXPECT_EQ (dates[3] + dates[4], "05") << "an equal id goes after the one already there";
}
