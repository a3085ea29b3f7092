#include "HandImageButton.h"

HandImageButton::HandImageButton (const juce::String& name)  : juce::ImageButton (name) {}
HandImageButton::~HandImageButton() {}

void HandImageButton::setImage (const juce::Image& image, float normalOpacity, float overOpacity, float downOpacity)
{
    setImages (true, false, true,
               image, normalOpacity, {},
               image, overOpacity, {},
               image, downOpacity, {});

    if (! image.isValid())
        setSize (0, 0);
}

void HandImageButton::mouseEnter (const juce::MouseEvent& e)
{
    savedCursor = getMouseCursor();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    juce::ImageButton::mouseEnter (e);
}

void HandImageButton::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (savedCursor);
    juce::ImageButton::mouseExit (e);
}
