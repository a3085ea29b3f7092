#pragma once

#include <string>

/**
    Whether the program can open a window: an X display it can reach.

    JUCE connects to the X server when its message loop starts and can't go on without one, so
    the program asks first and explains instead of failing somewhere inside the toolkit. The X
    library is loaded for the question only, as JUCE loads it, so nothing links against it.
*/
class DisplayConnection
{
public:
    /** Empty when a display can be opened, otherwise what is wrong, in a sentence a user can
        act on. */
    static std::string describeProblem();

    /** The X server's resource database as "xrdb -query" prints it (where Xft.dpi lives);
        empty when there is no display or it holds none. At most maxBytes are kept. After a
        describeProblem() that reached the display, the database as it read it then (the
        program's start): no second connection is made. */
    static std::string readResources (size_t maxBytes = 256 * 1024);

private:
    DisplayConnection() = delete;
};
