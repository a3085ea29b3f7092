#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Orvelant;

/**
    The band at the top of the main window: the header picture, its repeated tail, and the vendor
    label of the logged-in user. A click on the logo refreshes the current view; a Ctrl-click
    asks for the support dialog.
*/
class Header  : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit Header (Orvelant& controller);
    ~Header() override;

    /** The logo's horizontal extent: clicks count strictly between these. */
    static constexpr int logoLeft = 40, logoRight = 240;

    /** Where the vendor label is drawn. */
    static constexpr int vendorX = 246, vendorY = 18;

    /** Called on a Ctrl-click on the logo; the support dialog opens through it. */
    std::function<void()> onSupportRequested;

    static bool isOverLogo (int x) noexcept     { return x > logoLeft && x < logoRight; }

    /** The right end of the vendor label as drawn; 0 while there is none. */
    int getVendorLabelRight() const;

    void paint (juce::Graphics&) override;

    /** The header picture with its tail repeated to the width: the top of the main window and
        of the dialogs. */
    static void paintBackground (juce::Graphics& g, const Orvelant& controller, int width);
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    Orvelant& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};
