#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An image button that shows the pointing-hand cursor while the mouse is over it, putting the
    cursor it had before back when the mouse leaves.
*/
class HandImageButton  : public juce::ImageButton
{
public:
    explicit HandImageButton (const juce::String& name = {});
    ~HandImageButton() override;

    /** Gives the button one image for all its states, with the given opacities, and sizes the
        button to the image. */
    void setImage (const juce::Image& image, float normalOpacity = 1.0f, float overOpacity = 1.0f, float downOpacity = 0.7f);

    /** The image, and a frame around it while Tab has given the button the keyboard focus. */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void focusGained (FocusChangeType cause) override   { tabbedTo = cause == focusChangedByTabKey; repaint(); }
    void focusLost (FocusChangeType) override           { tabbedTo = false; repaint(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::MouseCursor savedCursor;
    bool tabbedTo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HandImageButton)
};
