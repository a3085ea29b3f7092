/*
 * Sets up the surroundings the fuzz targets run in. The first request for the scratch folder
 * creates it and redirects two environment variables, and writing a file makes that same request,
 * so it needs no separate set-up.
 */
#include "FuzzSupport.h"

#include <cstdlib>
#include <unistd.h>

const juce::File& FuzzSupport::scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("orvelant-fuzz-" + juce::String ((int) ::getpid()));
        f.getChildFile ("home").createDirectory();
        f.getChildFile ("prefix/drive_c").createDirectory();
        ::setenv ("HOME", f.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("WINEPREFIX", f.getChildFile ("prefix").getFullPathName().toRawUTF8(), 1);
        // atexit takes a plain function pointer, so this lambda can capture nothing and has to
        // build the path again.
        std::atexit ([] { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("orvelant-fuzz-" + juce::String ((int) ::getpid()))
                              .deleteRecursively(); });
        return f;
    }();

    return folder;
}

juce::String FuzzSupport::toText (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    return in.readEntireStreamAsString();
}

juce::File FuzzSupport::writeFile (const juce::String& name, const uint8_t* data, size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}
