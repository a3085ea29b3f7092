/*
 * An image button with a hand cursor and its own focus frame. focusGained() and focusLost()
 * maintain tabbedTo, which paintButton() reads, so the frame shows only for focus that came by the
 * Tab key.
 */
#include "HandImageButton.h"

HandImageButton::HandImageButton (const juce::String& name)  : juce::ImageButton (name)
{
    // Reached with Tab (Return or the space bar presses it); a mouse click leaves the focus
    // where it was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void HandImageButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::ImageButton::paintButton (g, highlighted, down);

    if (tabbedTo && hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (70, 130, 180));
        // The half-pixel inset centres the 1-pixel line on the outermost pixels, so it is neither
        // blurred nor cut off.
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
    }
}
HandImageButton::~HandImageButton() {}

void HandImageButton::setImage (const juce::Image& image, float normalOpacity, float overOpacity, float downOpacity)
{
    setImages (true, false, true,
               image, normalOpacity, {},
               image, overOpacity, {},
               image, downOpacity, {});

    // JUCE resizes the button only for a valid image; without this, a button that loses its
    // picture would keep its old clickable area.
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
