#pragma once

#include <juce_core/juce_core.h>

/** One release that an installed entry could be updated (or downgraded) to. */
struct UpdateRelease
{
    juce::String releaseId;
    juce::String releaseLongDesc;
    float releaseSize = 0.0f;
    juce::String releaseDate;

    JUCE_LEAK_DETECTOR (UpdateRelease)
};

/**
    What the last updates check of one installed entry answered: its envelope and the releases
    the server offers, newest first, their ids compared as versions (ReleaseVersion), so "1.10"
    comes before "1.9".
*/
struct AvailableUpdates
{
    bool succeeded = false;              /**< the last check's retSuccess was 1 */
    juce::String statusCode;             /**< retStatusCode of the last check */
    juce::String executionTime;          /**< executionTime of the last check */
    juce::OwnedArray<UpdateRelease> releases;

    /** Inserts the release at its place in the descending order; a release whose id equals
        one already there goes after it. Returns the index it got. */
    int insertSorted (UpdateRelease* release);

    JUCE_LEAK_DETECTOR (AvailableUpdates)
};
