#pragma once

// The reference row of the view benchmarks: what a strip shows, built from plain framework
// widgets with no code of ours. A picture button, a name label, install and help buttons, a
// format box and a progress bar (hidden until a job runs, as in a strip) and two lines of text.

#include <juce_gui_basics/juce_gui_basics.h>

struct PlainRow  : public juce::Component
{
    PlainRow (const juce::String& text, int width, const juce::Image& picture, const juce::Image& install, const juce::Image& help)
        : name ({}, text), bar (progress)
    {
        thumbnail.setImages (false, true, true, picture, 1.0f, {}, picture, 1.0f, {}, picture, 0.7f, {});
        installButton.setImages (false, true, true, install, 1.0f, {}, install, 1.0f, {}, install, 0.7f, {});
        helpButton.setImages (false, true, true, help, 1.0f, {}, help, 1.0f, {}, help, 0.7f, {});
        name.setColour (juce::Label::textColourId, juce::Colours::black);
        helpButton.setTooltip ("Select desired plugin format and use \"Install\" button to install product.");
        formats.addItem ("VST2 x64", 2);
        formats.addItem ("VST3 x64", 4);
        formats.addItem ("AAX x64", 6);
        formats.setSelectedId (4, juce::dontSendNotification);

        for (auto* child : std::initializer_list<juce::Component*> { &thumbnail, &name, &installButton, &helpButton, &formats })
            addAndMakeVisible (child);

        addChildComponent (bar);
        setSize (width, juce::jmax (picture.getHeight(), 90));
    }

    void resized() override
    {
        thumbnail.setBounds (0, 0, thumbnail.getNormalImage().getWidth(), thumbnail.getNormalImage().getHeight());
        name.setBounds (thumbnail.getRight() + 30, 0, 400, 20);
        installButton.setBounds (getWidth() - 120, 0, 120, 30);
        helpButton.setBounds (installButton.getX() - 40, 0, 30, 30);
        formats.setBounds (installButton.getX(), 35, 120, 24);
        bar.setBounds (name.getX(), 70, 300, 14);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
        g.drawSingleLineText ("Brenholt Audio", name.getRight() + 20, 14);
        g.drawSingleLineText ("Release: 11 Jun 2024", name.getX(), 40);
    }

    juce::ImageButton thumbnail, installButton, helpButton;
    juce::Label name;
    juce::ComboBox formats;
    double progress = 0.0;
    juce::ProgressBar bar;
};
