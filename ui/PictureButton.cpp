/*
 * Draws a picture whose pixels stay in a shared cache. setPicture takes the shape for the button's
 * size and remembers cache and file, and paintButton asks the cache for the image at each paint.
 * The cache is not owned and must outlive the button; a null pointer to it means there is no
 * picture.
 */
#include "PictureButton.h"
#include "PictureCache.h"

PictureButton::PictureButton (const juce::String& name) : HandImageButton (name) {}
PictureButton::~PictureButton() = default;

bool PictureButton::setPicture (PictureCache& pictures, const juce::File& pictureFile, float normalOpacity,
                                float overOpacity, float downOpacity)
{
    auto shape = pictures.getShape (pictureFile);

    if (shape.isEmpty())
    {
        cache = nullptr;
        setSize (0, 0);
        return false;
    }

    cache = &pictures;
    file = pictureFile;
    opacities[0] = normalOpacity;
    opacities[1] = overOpacity;
    opacities[2] = downOpacity;
    setSize (shape.getWidth(), shape.getHeight());
    repaint();
    return true;
}

void PictureButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (cache == nullptr)
        return;

    auto image = cache->getImage (file);

    // Decoding can still fail after the shape was read; the button then keeps its size and draws
    // nothing.
    if (! image.isValid())
        return;

    g.setOpacity (opacities[isButtonDown ? 2 : (isMouseOver ? 1 : 0)]);
    g.drawImageAt (image, 0, 0);
}
