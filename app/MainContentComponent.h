#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "Orvelant.h"

/**
    The content of the main window: it owns the main controller, which lies in a viewport below
    the header. When it is destroyed it copies the window's geometry into the settings, so the
    controller writes it to the settings file on its way out.
*/
class MainContentComponent : public juce::Component
{
public:
    explicit MainContentComponent (juce::DocumentWindow* mainWindow);

    /** For tests: the program folder decides where the controller keeps its files. */
    MainContentComponent (juce::DocumentWindow* mainWindow, const juce::String& programFolder);

    ~MainContentComponent() override;

    Orvelant& getController() noexcept   { return *controller; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setUp (juce::DocumentWindow* mainWindow);

    juce::DocumentWindow* window = nullptr;
    juce::Viewport viewport;
    std::unique_ptr<Orvelant> controller;
    juce::Image headerImage, headerLoopImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
