#pragma once

#include "HandImageButton.h"

class PictureCache;

/**
    A button showing a thumbnail or gallery picture from a file, decoded by the program's shared
    PictureCache when the button is first painted, not when it is made. It takes the size the
    file declares at once, so a view lays out before any picture is decoded; without a whole
    picture it is 0 x 0.
*/
class PictureButton  : public HandImageButton
{
public:
    explicit PictureButton (const juce::String& name = {});
    ~PictureButton() override;

    /** Shows the file's picture with the given opacities (normal, mouse over, pressed) and sizes
        the button to it. Returns false, and leaves the button empty, when the file is missing or
        doesn't look whole. */
    bool setPicture (PictureCache& cache, const juce::File& file, float normalOpacity = 1.0f,
                     float overOpacity = 1.0f, float downOpacity = 0.7f);

    bool hasPicture() const noexcept                { return cache != nullptr; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    PictureCache* cache = nullptr;
    juce::File file;
    float opacities[3] { 1.0f, 1.0f, 0.7f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureButton)
};
