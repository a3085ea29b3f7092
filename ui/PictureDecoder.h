#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The one way the program turns picture files into images: thumbnails and gallery pictures
    from the store, and the skin's images and font pages from disk.

    JUCE's own PNG reader can't survive a damaged file (its error handler returns into a stack
    frame that no longer exists), so pictures are decoded here with libpng and libjpeg directly,
    each with its error handling set up in the decoding function's own frame. Width, height and
    pixel count are checked before any pixel memory is allocated, a file is read only up to the
    size bound, and a picture with any error in it (cut short, a bad checksum, a wrong length)
    is refused as a whole rather than shown half-drawn.

    PNG and JPEG are understood; anything else is refused.
*/
class PictureDecoder
{
public:
    /** No side may be longer than this. */
    static constexpr int maxSide = 8192;

    /** Pictures with more pixels than this are refused (64 MiB as ARGB). */
    static constexpr juce::int64 maxPixels = 16 * 1024 * 1024;

    /** Files and transfers larger than this are refused unread. */
    static constexpr juce::int64 maxBytes = 32 * 1024 * 1024;

    /** Decodes the bytes; an invalid image, with the reason in error, when they are no picture
        this class understands, are damaged or too large. */
    static juce::Image decode (const void* data, size_t size, juce::String* error = nullptr);

    /** Reads the file (up to the size bound) and decodes it. */
    static juce::Image decodeFile (const juce::File& file, juce::String* error = nullptr);

    /** The size a PNG file's header declares, when the header is whole and the size within the
        bounds; an empty rectangle otherwise. Lets a damaged picture be replaced by one that
        takes the same room. */
    static juce::Rectangle<int> readDeclaredSize (const juce::File& file);

    /** The size a PNG or JPEG file declares, when its header is whole, the size within the
        bounds and the file ends the way a complete picture ends (PNG's end chunk, JPEG's end
        marker); an empty rectangle otherwise. Reads the file's first bytes and its last twelve,
        not its pixels: this tells a picture that was cut short, or is no picture, from one worth
        keeping, and gives its size for layout before anything is decoded. */
    static juce::Rectangle<int> readWholeShape (const juce::File& file);

    /** The same for a picture in memory (an answer of the store, before it is saved). */
    static juce::Rectangle<int> readWholeShape (const void* data, size_t size);

private:
    PictureDecoder() = delete;
};
