#include "OrvelantLogin.h"
#include "Header.h"
#include "ModalDialog.h"
#include "Orvelant.h"

OrvelantLogin::OrvelantLogin (Orvelant& c)
    : controller (c),
      emailEditor ("E-mail", &c.getFont (0)),
      passwordEditor ("Password", &c.getFont (0), (juce::juce_wchar) '*')
{
    auto& s = controller.settings;

    if (s.rememberMe)
    {
        emailEditor.setText (s.userName, false);
        passwordEditor.setText (s.password, false);
    }
    else
    {
        s.userName.clear();
        s.password.clear();
    }

    rememberButton.setToggleState (s.rememberMe, juce::dontSendNotification);

    for (auto* c2 : { (juce::Component*) &emailLabel, (juce::Component*) &passwordLabel,
                      (juce::Component*) &emailEditor, (juce::Component*) &passwordEditor,
                      (juce::Component*) &loginButton, (juce::Component*) &rememberButton })
        addAndMakeVisible (c2);

    emailEditor.addListener (this);
    passwordEditor.addListener (this);
    passwordEditor.setFixedMaskLength (8);     // a remembered password shows no length
    loginButton.addListener (this);
    rememberButton.addListener (this);

    setSize (350, 210);

    // The first tick comes once the dialog runs.
    startTimer (2);
}

OrvelantLogin::~OrvelantLogin()
{
    stopTimer();

    ModalDialog::listenAtWindow (nullptr, *this, keyWindow);
    emailEditor.removeListener (this);
    passwordEditor.removeListener (this);

    controller.settings.userName = emailEditor.getText();
    controller.settings.password = passwordEditor.getText();
    controller.buildSettingsMenu();
}

bool OrvelantLogin::isValidEmail (const juce::String& address)
{
    auto at = address.indexOfChar ('@');
    auto lastDot = address.lastIndexOfChar ('.');

    return at > 0 && lastDot > at + 1 && ! address.endsWithChar ('.');
}

void OrvelantLogin::submit()
{
    auto address = emailEditor.getText().trim();

    if (! isValidEmail (address))
    {
        controller.showMessage (juce::String ("Not a valid E-mail address\n\nExample: ") + sampleAddress);
        return;
    }

    emailEditor.setText (address, false);
    ModalDialog::close (*this, 1);
}

void OrvelantLogin::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    Header::paintBackground (g, controller, getWidth());
}

void OrvelantLogin::resized()
{
    auto w = getWidth();
    emailLabel.setBounds (w / 2 - 135, 80, 100, 20);
    passwordLabel.setBounds (w / 2 - 135, 117, 100, 20);
    emailEditor.setBounds (w / 2 - 65, 80, 200, 20);
    passwordEditor.setBounds (w / 2 - 65, 117, 200, 20);
    loginButton.setBounds (emailEditor.getX(), 160, 100, 20);
    rememberButton.setBounds (emailEditor.getX() + 105, 160, 150, 20);
}

void OrvelantLogin::timerCallback()
{
    // The dialog's window may not be on the screen yet, and without a window manager nothing
    // gives it the input focus; when its window gains the focus later, the window itself takes
    // the keyboard focus from the field. So the form keeps the focus in its fields until it has
    // held there for a while (or the attempts run out).
    auto* window = getTopLevelComponent();

    if (hasKeyboardFocus (true) && isFocusInWindow())
    {
        if (++focusHeldTicks >= focusHoldTicks)
        {
            stopTimer();
            return;
        }
    }
    else
    {
        focusHeldTicks = 0;

        if (window != nullptr && window->isShowing())
        {
            if (! isFocusInWindow())
                window->toFront (true);

            (passwordChosen ? passwordEditor : emailEditor).grabKeyboardFocus();
        }
    }

    if (++focusAttempts >= maxFocusAttempts)
        stopTimer();
    else if (getTimerInterval() != focusRetryMs)
        startTimer (focusRetryMs);
}

bool OrvelantLogin::isFocusInWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr && peer->isFocused();
}

void OrvelantLogin::buttonClicked (juce::Button* button)
{
    if (button == &loginButton)
        submit();
    else if (button == &rememberButton)
        controller.settings.rememberMe = rememberButton.getToggleState();
}

void OrvelantLogin::bmfTextEditorReturnKeyPressed (juce::BMFTextEditor&)
{
    submit();
}

void OrvelantLogin::bmfTextEditorEscapeKeyPressed (juce::BMFTextEditor&)
{
    ModalDialog::close (*this, 0);
}

void OrvelantLogin::focusOfChildComponentChanged (FocusChangeType)
{
    // The field the user went to is the one the focus goes back to.
    if (emailEditor.hasKeyboardFocus (false))
        passwordChosen = false;
    else if (passwordEditor.hasKeyboardFocus (false))
        passwordChosen = true;
}

void OrvelantLogin::parentHierarchyChanged()
{
    ModalDialog::listenAtWindow (this, *this, keyWindow);
}

bool OrvelantLogin::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Without a window manager the dialog gets the input focus some time after it appears, and
    // with one the main window may keep it a moment: the first keys then reach the dialog's
    // window (or the main window, which hands them to this modal dialog) instead of a field.
    // They go to the field the user is typing in, so nothing typed is lost. Once a control of
    // the form has the focus, Tab goes round the form: fields, "Remember me", "Log in".
    const bool inForm = hasKeyboardFocus (true);

    if (key.isKeyCode (juce::KeyPress::tabKey) && ! key.getModifiers().isAnyModifierKeyDown() && ! inForm)
    {
        passwordChosen = ! passwordChosen;
        getTypingField().grabKeyboardFocus();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::tabKey) && key.getModifiers().isShiftDown() && ! inForm)
    {
        passwordChosen = false;
        emailEditor.grabKeyboardFocus();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::tabKey))
        return false;

    auto& field = getTypingField();

    if (field.hasKeyboardFocus (false))
        return false;   // the field had it and did not want it

    field.grabKeyboardFocus();
    return field.keyPressed (key);
}
