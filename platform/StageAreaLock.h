#pragma once

#include <juce_core/juce_core.h>

/**
    The lock that lets one job at a time work in a stage area, across every process that uses
    it: an exclusive flock on the file "orvelant.lock" in the stage area (a host folder).

    The operating system drops the lock when the process ends, however it ends, so a killed
    program never leaves the stage area locked.
*/
class StageAreaLock
{
public:
    StageAreaLock() = default;
    ~StageAreaLock();

    /** Takes the lock without waiting; false when another holder has it (or the lock file
        can't be opened). Taking a lock this object holds already succeeds at once. */
    bool tryAcquire (const juce::File& stageArea);

    void release();

    bool isHeld() const noexcept    { return fd >= 0; }

    static constexpr const char* lockFileName = "orvelant.lock";

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageAreaLock)
};
