/*
 * Maps an image's pixel data to a double-size twin and chooses between the two when drawing. add()
 * stores a decoded twin, while addFile() stores only a file, which find() decodes on the first
 * request. drawInto() asks for the twin only in a high-density context and falls back to the image
 * when there is none.
 */
#include "HiResImages.h"
#include "PictureDecoder.h"

#include <map>

namespace
{
    /** A twin, or the file it is still to be read from. */
    struct Twin
    {
        // Once file is empty the twin is settled: image then holds it, or is invalid when the file
        // gave nothing usable.
        juce::Image image;
        juce::File file;
    };

    // The key is a bare address that keeps no pixels alive, so an entry means something only as
    // long as its image lives.
    std::map<const juce::ImagePixelData*, Twin>& twins()
    {
        static std::map<const juce::ImagePixelData*, Twin> map;
        return map;
    }

    bool isTwiceTheSize (const juce::Image& image, const juce::Image& twice)
    {
        return image.isValid() && twice.isValid()
                && twice.getWidth() == 2 * image.getWidth() && twice.getHeight() == 2 * image.getHeight();
    }
}

void HiResImages::add (const juce::Image& image, const juce::Image& twice)
{
    if (isTwiceTheSize (image, twice))
        twins()[image.getPixelData()] = { twice, {} };
}

void HiResImages::addFile (const juce::Image& image, const juce::File& twiceFile)
{
    if (image.isValid())
        twins()[image.getPixelData()] = { {}, twiceFile };
}

void HiResImages::clear()
{
    twins().clear();
}

juce::Image HiResImages::find (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    auto found = twins().find (image.getPixelData());

    if (found == twins().end())
        return {};

    auto& twin = found->second;

    if (twin.file != juce::File())
    {
        // Read once: a missing, damaged or wrongly sized twin only means the image is stretched.
        auto decoded = PictureDecoder::decodeFile (twin.file, nullptr);
        // Cleared whatever the outcome; otherwise an unusable file would be decoded again at each
        // high-density paint.
        twin.file = juce::File();

        if (isTwiceTheSize (image, decoded))
            twin.image = decoded;
    }

    return twin.image;
}

bool HiResImages::isHighDensity (juce::Graphics& g)
{
    // The margin above 1 keeps a rounding error at normal scale from counting as high density.
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f;
}

void HiResImages::draw (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    drawInto (g, image, x, y, image.getWidth(), image.getHeight());
}

void HiResImages::drawInto (juce::Graphics& g, const juce::Image& image, int x, int y, int width, int height)
{
    if (! image.isValid())
        return;

    auto twin = isHighDensity (g) ? find (image) : juce::Image();
    // The scale below follows the source chosen: for an area 100 wide, a twin 200 wide is scaled
    // by 0.5 and the 100-wide image by 1.
    const auto& source = twin.isValid() ? twin : image;

    // Each layout pixel gets the twin's two by two; at other scales the nearest density wins.
    g.drawImageTransformed (source, juce::AffineTransform::scale ((float) width / (float) source.getWidth(),
                                                                  (float) height / (float) source.getHeight())
                                        .translated ((float) x, (float) y));
}
