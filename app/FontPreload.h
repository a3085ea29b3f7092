#pragma once

#include <juce_core/juce_core.h>
#include "bmfont/BitmapFont.h"

#include <future>
#include <memory>

/**
    Reads the skin's bitmap fonts from the program's first moment, on a thread of its own.

    Until the window is on the screen the program mostly waits for the display (connecting,
    creating the window); the fonts, which take longer to read than anything else the window
    needs, are read meanwhile. The controller takes each font over when it gets to it; a font
    nobody takes is read and dropped at exit. Without start() nothing is preloaded and the
    controller reads its fonts itself.
*/
class FontPreload
{
public:
    /** A font being read, and whether reading it worked (ready once its thread ends). */
    struct Pending
    {
        std::future<bool> loaded;
        std::unique_ptr<juce::BitmapFont> font;
        juce::StringArray* problems = nullptr;    // what the font's loading logged, read after loaded
    };

    /** Starts reading each file. Called once, on the main thread, before the toolkit starts. */
    static void start (const juce::Array<juce::File>& files);

    /** Reads a font from its file: true when it has glyphs. The one way the program reads its
        fonts, here or in the controller. */
    static bool readFont (juce::BitmapFont& font, const juce::File& file);

    /** The font being read from the file; an empty Pending (no font) when it was not preloaded
        or was taken already. */
    static Pending take (const juce::File& file);

private:
    FontPreload() = delete;
};
