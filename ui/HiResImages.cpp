#include "HiResImages.h"

#include <map>

namespace
{
    std::map<const juce::ImagePixelData*, juce::Image>& twins()
    {
        static std::map<const juce::ImagePixelData*, juce::Image> map;
        return map;
    }
}

void HiResImages::add (const juce::Image& image, const juce::Image& twice)
{
    if (image.isValid() && twice.isValid()
         && twice.getWidth() == 2 * image.getWidth() && twice.getHeight() == 2 * image.getHeight())
        twins()[image.getPixelData()] = twice;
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
    return found != twins().end() ? found->second : juce::Image();
}

bool HiResImages::isHighDensity (juce::Graphics& g)
{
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
    const auto& source = twin.isValid() ? twin : image;

    // Each layout pixel gets the twin's two by two; at other scales the nearest density wins.
    g.drawImageTransformed (source, juce::AffineTransform::scale ((float) width / (float) source.getWidth(),
                                                                  (float) height / (float) source.getHeight())
                                        .translated ((float) x, (float) y));
}
