#pragma once

#include <juce_core/juce_core.h>

/** File attributes of Windows-form paths: read-only means no write permission on the host. */
class PlatformFiles
{
public:
    static bool isReadOnly (const juce::String& windowsPath);

    /** Sets or clears the read-only attribute; returns false when the file does not exist or the change failed. */
    static bool setReadOnly (const juce::String& windowsPath, bool readOnly);

    //==============================================================================
    /** Asked by the writers of unpacked and installed files before they write bytes more bytes
        to the file (host path): 0 when the write may go ahead, else the errno value of the
        failure one of the simulations below stands for. Without a simulation switched on it
        always answers 0 at once.

        The simulations are switched on by tests only (nothing in the program does): the disks
        tests run on never fill up, and tests may run as the super-user, whom no folder
        permission stops.
    */
    static int checkWrite (const juce::File& file, juce::int64 bytes);

    /** Simulates a disk that fills up: the writes below the folder may add bytesLeft more bytes,
        then fail with ENOSPC. A negative bytesLeft ends the simulation. */
    static void simulateDiskSpace (const juce::File& folder, juce::int64 bytesLeft);

    /** While on, a write into a folder without its owner's write permission fails with EACCES
        even for the super-user, as it does for an ordinary user. */
    static void simulateOrdinaryUser (bool on);
};
