#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Orvelant;

/**
    The about dialog's content: the header picture, the program's name and version, its licence,
    a line with the maker's site and a line with the program's page, and "OK". The links open
    their pages and leave the dialog open.
*/
class OrvelantAbout  : public juce::Component,
                       public juce::Button::Listener,
                       private juce::ActionListener,
                       private juce::KeyListener
{
public:
    explicit OrvelantAbout (Orvelant& controller);
    ~OrvelantAbout() override;

    static constexpr const char* makerAddress = "https://www.brenholt-audio.com";
    static constexpr const char* productAddress = "https://www.brenholt-audio.com/orvelant-desktop";

    juce::TextButton& getOkButton() noexcept                { return okButton; }

    /** The lines above the links: "Orvelant Desktop 2.6.037" and the licence. */
    const juce::StringArray& getInfoLines() const noexcept  { return infoLines; }

    /** The two links: the maker's site, then the program's page. */
    juce::Component& getLink (int index) noexcept           { return *links[index]; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void parentHierarchyChanged() override;

private:
    void actionListenerCallback (const juce::String&) override;

    /** Return presses OK, wherever the keyboard is in the dialog. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    juce::Component::SafePointer<juce::Component> keyWindow;
    std::unique_ptr<juce::Component> makeLink (const juce::String& text, const juce::String& address);

    Orvelant& controller;
    juce::TextButton okButton { "OK" };
    std::unique_ptr<juce::Component> links[2];
    juce::String labels[2] { "Made by", "More about this program:" };
    juce::StringArray infoLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantAbout)
};
