#include "AvailableUpdates.h"

int AvailableUpdates::insertSorted (UpdateRelease* release)
{
    int low = 0, high = releases.size();

    while (low < high)
    {
        auto middle = (low + high) / 2;

        if (release->releaseId.compareIgnoreCase (releases.getUnchecked (middle)->releaseId) > 0)
            high = middle;
        else
            low = middle + 1;
    }

    releases.insert (low, release);
    return low;
}
