// A bare framework window of the program's size, nothing in it: the reference for how soon a
// window of this framework can be on the screen (window_map_bench).

#include <juce_gui_basics/juce_gui_basics.h>

class BareWindowApplication  : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "bare-window"; }
    const juce::String getApplicationVersion() override    { return "1"; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Bare window", juce::Colours::white, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new juce::Component(), false);
        window->centreWithSize (1100, 800);
        window->setVisible (true);
    }

    void shutdown() override                                { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (BareWindowApplication)
