/*
 * Waits once for the given delay, writes the window and any modal dialog over it to PNG files,
 * reports the outcome on the console and then presses the window's close button.
 */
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
    // A FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

void ScreenshotTaker::timerCallback()
{
    // A juce::Timer repeats until stopped; this one must fire only once.
    stopTimer();

    if (saveSnapshot (window, destination))
        std::cout << "Screenshot saved: " << destination.getFullPathName() << std::endl;
    else
        std::cerr << "Could not save the screenshot to " << destination.getFullPathName() << std::endl;

    // A dialog open over the window (the login, a message) gets a picture of its own.
    if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()))
    {
        // The name is derived from the destination: shot.png gives shot-dialog.png beside it.
        auto dialogFile = destination.getSiblingFile (destination.getFileNameWithoutExtension() + "-dialog"
                                                      + destination.getFileExtension());

        if (saveSnapshot (*dialog, dialogFile))
            std::cout << "Dialog screenshot saved: " << dialogFile.getFullPathName() << std::endl;
    }

    window.closeButtonPressed();
}
