// Bitmap font descriptions: loading, then measuring and drawing (with a highlight) into an image,
// as the text editor does.

#include "FuzzSupport.h"
#include "bmfont/BitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The page image named by the seed fonts, so that glyphs are really drawn.
    static const bool pageWritten = []
    {
        juce::Image page (juce::Image::ARGB, 64, 16, true);
        juce::FileOutputStream out (FuzzSupport::scratchFolder().getChildFile ("page_0.png"));
        out.truncate();
        return juce::PNGImageFormat().writeImageToStream (page, out);
    }();
    juce::ignoreUnused (pageWritten);

    auto file = FuzzSupport::writeFile ("font.fnt", data, size);
    juce::BitmapFont font;

    if (! font.load (file))
        return 0;

    const juce::String text ("AVa Hello, world \xc3\xa9");
    juce::Image canvas (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (canvas);

    font.setBackgroundColour (juce::Colours::white);
    font.drawText (g, text, 3, 5);
    font.drawText (g, text, -10, 5, juce::Colours::blue, 1, text.length());
    font.getIndexAtX (text, 17);
    font.fitWords (text, 50);
    font.fitPrefix (text, 20);
    return 0;
}
