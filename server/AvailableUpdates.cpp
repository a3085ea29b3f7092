/*
 * Places a release in the newest-first list by binary search and hands it to the owning array, so
 * it has to be allocated with new.
 */
#include "AvailableUpdates.h"
#include "ReleaseVersion.h"

int AvailableUpdates::insertSorted (UpdateRelease* release)
{
    int low = 0, high = releases.size();

    while (low < high)
    {
        auto middle = (low + high) / 2;

        // Inserting "1.9" into "1.10", "1.9", "1.2" moves low to 2, then high to 2, and returns
        // index 2.
        if (ReleaseVersion::isNewer (release->releaseId, releases.getUnchecked (middle)->releaseId))
            high = middle;
        else
            low = middle + 1;
    }

    releases.insert (low, release);
    return low;
}
