// Pictures from the store and from disk (thumbnails, gallery pictures, skin images, font pages):
// decoding, then drawing the result scaled, as a strip does.

#include "FuzzSupport.h"
#include "ui/PictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    auto image = PictureDecoder::decode (data, size, &error);

    // Exactly one of the two: a picture, or the reason there is none.
    if (image.isValid() == error.isNotEmpty())
        __builtin_trap();

    if (! image.isValid())
        return 0;

    if (image.getWidth() > PictureDecoder::maxSide || image.getHeight() > PictureDecoder::maxSide)
        __builtin_trap();

    juce::Image canvas (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (canvas);
    g.drawImageWithin (image, 0, 0, 32, 32, juce::RectanglePlacement::centred);
    return 0;
}
