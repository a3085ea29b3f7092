#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/ExpandButton.h"

class Orvelant;

/**
    The support dialog's content, opened by a Ctrl-click on the header's logo: which server the
    program talks to (a click on that line offers the server list), how this computer and user are
    identified, the log switch, shortcuts to the program's files and folders, the two help pages
    and the support data file.
*/
class SupportDialog  : public juce::Component,
                       public juce::Button::Listener,
                       private juce::KeyListener
{
public:
    SupportDialog (Orvelant& controller, const juce::String& serverLine,
                   const juce::String& identificationLine, const juce::String& userLine);
    ~SupportDialog() override;

    /** The content size for a server line: its width + 60 (at least 300) by header + 400. */
    static juce::Point<int> computeSize (Orvelant& controller, const juce::String& serverLine);

    /** Packs the support data file on the desktop; shows a message only when that failed. */
    void createSupportDataFile();

    /** Shows the server list as a pop-up menu and applies the choice; true when a server was
        chosen. */
    bool chooseServer();

    /** Shows the menu and returns the chosen item (0 when dismissed); replaceable for tests. */
    std::function<int (const juce::PopupMenu&, juce::Component&)> showMenu;

    enum ButtonIndex
    {
        serverButton, showSettingsButton, revealLogButton, revealStageAreaButton, revealFrameworkButton,
        userManualButton, helpDeskButton, supportFileButton, numExpandButtons
    };

    juce::Button& getButton (int index) noexcept                { return *expandButtons[index]; }
    juce::ToggleButton& getLogSwitch() noexcept                  { return logSwitch; }
    juce::TextButton& getOkButton() noexcept                     { return okButton; }
    juce::TextButton& getCancelButton() noexcept                 { return cancelButton; }

    static constexpr const char* userManualAddress = "https://help.brenholt-audio.com/articles/orvelant-desktop-user-manual";
    static constexpr const char* helpDeskAddress = "https://help.brenholt-audio.com";
    static constexpr const char* saveFailedText = "ERROR: can't save support file to desktop";

    /** The message after the support data file was written, followed by its path (host form). */
    static constexpr const char* savedText = "The support data file is saved on the desktop:";

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void parentHierarchyChanged() override;

private:
    /** Return presses OK, wherever the keyboard is in the dialog. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    juce::Component::SafePointer<juce::Component> keyWindow;
    void drawLine (juce::Graphics&, const juce::String& text, int y);
    void open (const juce::String& windowsPathOrAddress);
    void finish();

    Orvelant& controller;
    juce::String serverLine, identificationLine, userLine;
    std::unique_ptr<ExpandButton> expandButtons[numExpandButtons];
    juce::ToggleButton logSwitch { "Enable log file" };
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SupportDialog)
};
