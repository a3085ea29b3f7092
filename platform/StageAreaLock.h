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

    /** Takes the lock without waiting; false when another holder has it (isHeldElsewhere()
        tells) or the lock file can't be opened (no stage area). Taking a lock this object holds
        already succeeds at once. */
    bool tryAcquire (const juce::File& stageArea);

    /** After a failed tryAcquire: true when another holder has the lock, false when there was
        no lock file to take it on. */
    bool isHeldElsewhere() const noexcept   { return heldElsewhere; }

    void release();

    bool isHeld() const noexcept    { return fd >= 0; }

    static constexpr const char* lockFileName = "orvelant.lock";

private:
    int fd = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageAreaLock)
};
