#include "MainContentComponent.h"

MainContentComponent::MainContentComponent (juce::DocumentWindow* mainWindow)
    : controller (std::make_unique<Orvelant>())
{
    setUp (mainWindow);
}

MainContentComponent::MainContentComponent (juce::DocumentWindow* mainWindow, const juce::String& programFolder)
    : controller (std::make_unique<Orvelant> (programFolder))
{
    setUp (mainWindow);
}

void MainContentComponent::setUp (juce::DocumentWindow* mainWindow)
{
    window = mainWindow;
    controller->mainWindow = mainWindow;

    headerImage = controller->getSkinImage ("header.png");
    headerLoopImage = controller->getSkinImage ("header_loop.png");

    setBounds (10, 10, 10, 10);    // the window sizes the content afterwards

    viewport.setViewedComponent (controller.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

MainContentComponent::~MainContentComponent()
{
    if (window != nullptr)
    {
        auto& s = controller->settings;
        s.mainWindowLeft = window->getX();
        s.mainWindowTop = window->getY();
        s.mainWindowWidth = window->getWidth();
        s.mainWindowHeight = window->getHeight();
    }

    viewport.setViewedComponent (nullptr, false);
    controller.reset();
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    if (headerImage.isValid())
    {
        g.drawImageAt (headerImage, 0, 0);

        if (headerLoopImage.isValid() && headerLoopImage.getWidth() > 0)
        {
            int x = headerImage.getWidth();

            do
            {
                g.drawImageAt (headerLoopImage, x, 0);
                x += headerLoopImage.getWidth();
            }
            while (x < getWidth());
        }
    }
}

void MainContentComponent::resized()
{
    auto headerHeight = headerImage.getHeight();
    viewport.setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
    controller->setSize (viewport.getMaximumVisibleWidth(), juce::jmax (controller->getHeight(), viewport.getHeight()));
}
