#include "ScreenshotTaker.h"

#include <iostream>

ScreenshotTaker::ScreenshotTaker (juce::DocumentWindow& w, const juce::File& file, int delayMs)
    : window (w), destination (file)
{
    startTimer (delayMs);
}

bool ScreenshotTaker::saveSnapshot (juce::Component& component, const juce::File& file)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds());
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

void ScreenshotTaker::timerCallback()
{
    stopTimer();

    if (saveSnapshot (window, destination))
        std::cout << "Screenshot saved: " << destination.getFullPathName() << std::endl;
    else
        std::cerr << "Could not save the screenshot to " << destination.getFullPathName() << std::endl;

    window.closeButtonPressed();
}
