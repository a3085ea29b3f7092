#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    What it takes to start a Windows program on Linux: Wine, the right loader for the program's
    image, and a prepared prefix.

    A Windows program is recognised by its image, not by its name: the "MZ" header, then the PE
    header that the "MZ" header points to, whose machine type says 32 bit (x86) or 64 bit (x64).
    Such a program runs through Wine's loader inside the program's prefix (the one WinePaths maps
    c: into), quietly: no debug output, and no offer to download Mono or Gecko.

    Wine counts as installed when the command "wine" is on the PATH. A 64-bit program then needs
    the 64-bit loader (Debian's package "wine64"), a 32-bit one the 32-bit loader (Debian's
    "wine32", an i386 package). When one is missing, the start fails with a text that names the
    package to install.
*/
class WineLauncher
{
public:
    enum class Image
    {
        notWindows,     /**< no "MZ" header, or no PE header behind it: a native program or a script */
        windows32,      /**< PE for x86 */
        windows64,      /**< PE for x64 */
        windowsOther    /**< PE for a processor Wine doesn't run here */
    };

    /** Reads the start of the file; notWindows when it can't be read. */
    static Image readImage (const juce::File& file);

    /** Finds the loader that starts a Windows program of that image. Fails with the user's text
        (naming the Debian package to install) when Wine or the loader is missing.
        @param programName  the program as the user knows it, for the text */
    static juce::Result findLoader (Image image, const juce::String& programName, juce::File& loader);

    /** The variables a Windows program starts with: this program's environment with the prefix
        set and Wine kept quiet, each as "NAME=value". */
    static juce::StringArray makeEnvironment();

    /** True when the prefix holds Wine's own files (its registry), so Wine starts programs there
        without first building the prefix. */
    static bool isPrefixReady();

    /** Builds Wine's files in the prefix when they are missing ("wineboot -i", a few seconds).
        Only one preparation runs at a time; a second caller waits for the first.

        @param loader       the loader found for the program that needs the prefix
        @param status       told once, when the preparation starts (may be empty)
        @param shouldStop   asked while the preparation runs; true ends it (may be empty)
        @returns ok when the prefix is ready; else why not */
    static juce::Result preparePrefix (const juce::File& loader,
                                       const std::function<void (const juce::String&)>& status,
                                       const std::function<bool()>& shouldStop);

    /** Ends every Wine process of this program's prefix, and of no other ("wineserver -k").
        Returns false when Wine's server program could not be run. */
    static bool endPrefixProcesses();

    /** The status text shown while a prefix is being prepared. */
    static constexpr const char* preparingText = "Preparing Wine for Windows installers (first run only)";

private:
    static juce::File findWineServer();
};
