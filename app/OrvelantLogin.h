#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BMFTextEditor.h"

class Orvelant;

/**
    The login form: e-mail and password in bitmap-font editors, "Log in" and "Remember me".
    The dialog ends with 1 when a valid e-mail address was submitted, 0 when the user left it.
    When the form goes, its texts become the user name and password of the settings.
*/
class OrvelantLogin  : public juce::Component,
                       public juce::Timer,
                       public juce::Button::Listener,
                       public juce::BMFTextEditor::BMFTextEditListener,
                       private juce::KeyListener
{
public:
    explicit OrvelantLogin (Orvelant& controller);
    ~OrvelantLogin() override;

    /** An address with "@" after its first character, a "." more than one character after the
        "@", and no "." at its end. */
    static bool isValidEmail (const juce::String& address);

    /** The address shown as an example after an invalid one. */
    static constexpr const char* sampleAddress = "jane.doe@example.com";

    /** Checks the e-mail address; closes the dialog with 1 when it is valid, otherwise tells the
        user and stays open. */
    void submit();

    juce::BMFTextEditor& getEmailEditor() noexcept          { return emailEditor; }
    juce::BMFTextEditor& getPasswordEditor() noexcept       { return passwordEditor; }
    juce::TextButton& getLoginButton() noexcept             { return loginButton; }
    juce::ToggleButton& getRememberButton() noexcept        { return rememberButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void bmfTextEditorReturnKeyPressed (juce::BMFTextEditor&) override;
    void bmfTextEditorEscapeKeyPressed (juce::BMFTextEditor&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void parentHierarchyChanged() override;

    /** The field typed keys go to: the e-mail field unless the user went to the password. */
    juce::BMFTextEditor& getTypingField() noexcept          { return passwordChosen ? passwordEditor : emailEditor; }

    /** The first focus request comes 2 ms after the form opens; it is checked every focusRetryMs
        until the focus has stayed in the form's fields for focusHoldTicks checks in a row, at most
        maxFocusAttempts times. */
    static constexpr int focusRetryMs = 20, focusHoldTicks = 15, maxFocusAttempts = 250;

private:
    bool isFocusInWindow() const;

    /** Keys the fields did not take: those that reached the dialog's window, or the main window
        behind it (the modal dialog gets them) before the system gave the dialog the focus. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    Orvelant& controller;
    int focusAttempts = 0, focusHeldTicks = 0;
    bool passwordChosen = false;
    juce::Label emailLabel { {}, "E-mail" }, passwordLabel { {}, "Password" };
    juce::BMFTextEditor emailEditor, passwordEditor;
    juce::TextButton loginButton { "Log in" };
    juce::ToggleButton rememberButton { "Remember me" };
    juce::Component::SafePointer<juce::Component> keyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantLogin)
};
