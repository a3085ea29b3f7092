#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The skin's images for high-density screens: each image of the skin may have a twin with
    twice the pixels each way ("header@2x.png" beside "header.png"). The layout goes by the
    images as they are; where one pixel of the layout covers more than one pixel on screen
    (a global scale above 100 %, a snapshot taken at 2x), draw() puts the twin in the same
    place, so that the image stays as sharp as the screen allows instead of being stretched.

    An image is known by its pixels, so copies of it (in buttons, in boxes) find the twin too.
    Used on the message thread only.
*/
class HiResImages
{
public:
    /** Makes twice the twin of image (twice must be twice its size each way; it isn't kept
        otherwise). */
    static void add (const juce::Image& image, const juce::Image& twice);

    /** Makes the picture in the file the twin of image, read when the twin is first asked for
        (a screen that never needs it never pays for it); kept only if it decodes to twice the
        image's size. */
    static void addFile (const juce::Image& image, const juce::File& twiceFile);

    /** Forgets every twin. */
    static void clear();

    /** The twin of the image (read from its file on first use); an invalid image when it has
        none. */
    static juce::Image find (const juce::Image& image);

    /** True when the context draws more than one screen pixel per pixel of the layout. */
    static bool isHighDensity (juce::Graphics& g);

    /** Draws the image at its own size with its top left at (x, y), from its twin where the
        context is high-density. */
    static void draw (juce::Graphics& g, const juce::Image& image, int x, int y);

    /** Draws the image into the area (x, y, width, height), from its twin where the context is
        high-density; the same as Graphics::drawImage of the whole image otherwise. */
    static void drawInto (juce::Graphics& g, const juce::Image& image, int x, int y, int width, int height);

private:
    HiResImages() = delete;
};
