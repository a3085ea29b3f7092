#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/ModalDialog.h"
#include "app/OrvelantLogin.h"
#include "app/OrvelantMessageEx.h"

/**
    Answers the program's modal dialogs as a user would: each dialog that opens is recorded and
    handed to the next scripted answer (or, when none is left, closed with its close button).
    Clicks and keys go through the dialog's window like real input.
*/
class DialogDriver
{
public:
    struct Shown
    {
        juce::String title;
        juce::StringArray lines;    // the message box's lines as given to it
        bool isLogin = false;
    };

    using Answer = std::function<void (juce::DialogWindow&)>;

    DialogDriver()
    {
        ModalDialog::setObserver ([this] (juce::DialogWindow& dialog)
        {
            Shown s;
            s.title = dialog.getName();

            if (auto* box = dynamic_cast<OrvelantMessageEx*> (dialog.getContentComponent()))
                s.lines = box->getGivenLines();

            s.isLogin = dynamic_cast<OrvelantLogin*> (dialog.getContentComponent()) != nullptr;
            shown.add (s);

            if (answers.empty())
            {
                dialog.closeButtonPressed();
                return;
            }

            auto answer = answers.front();
            answers.erase (answers.begin());
            answer (dialog);
        });
    }

    ~DialogDriver()     { ModalDialog::setObserver ({}); }

    void then (Answer a)                        { answers.push_back (std::move (a)); }

    /** The message texts shown, joined at line breaks. */
    juce::StringArray messages() const
    {
        juce::StringArray result;

        for (auto& s : shown)
            if (! s.isLogin && s.title == "Orvelant Desktop")
                result.add (s.lines.joinIntoString ("\n"));

        return result;
    }

    int loginDialogs() const
    {
        int n = 0;

        for (auto& s : shown)
            n += s.isLogin ? 1 : 0;

        return n;
    }

    template <typename ContentType>
    static ContentType& content (juce::DialogWindow& dialog)
    {
        return *dynamic_cast<ContentType*> (dialog.getContentComponent());
    }

    //==============================================================================
    /** Clicks a button with the modifier keys held, and lets the click be handled. */
    static void click (juce::Button& button, juce::ModifierKeys mods = {})
    {
        auto saved = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = mods;
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        juce::ModifierKeys::currentModifiers = saved;
    }

    /** A left click (down and up) at a point of a component, handed to the component itself. */
    static void clickAt (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods = {})
    {
        auto now = juce::Time::getCurrentTime();
        auto p = position.toFloat();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

        juce::MouseEvent pressed (source, p, down, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false);
        juce::MouseEvent released (source, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false);
        target.mouseDown (pressed);
        target.mouseUp (released);
    }

    static void clickAt (juce::Component& target, juce::ModifierKeys mods = {})
    {
        clickAt (target, target.getLocalBounds().getCentre(), mods);
    }

    /** A key pressed in the dialog's window, as the window hears it. */
    static void press (juce::Component& inWindow, const juce::KeyPress& key)
    {
        inWindow.getPeer()->handleKeyPress (key);
    }

    /** Types the text into a bitmap-font editor, one key at a time. */
    static void type (juce::BMFTextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed (juce::KeyPress (0, {}, c));
    }

    /** Fills the login form and submits it with "Log in". */
    static Answer logIn (const juce::String& email, const juce::String& password)
    {
        return [email, password] (juce::DialogWindow& dialog)
        {
            auto& form = content<OrvelantLogin> (dialog);
            form.getEmailEditor().setText ({}, false);
            form.getPasswordEditor().setText ({}, false);
            type (form.getEmailEditor(), email);
            type (form.getPasswordEditor(), password);
            click (form.getLoginButton());
        };
    }

    /** Presses a button of the message box. */
    static Answer pressButton (int flag, juce::ModifierKeys mods = {})
    {
        return [flag, mods] (juce::DialogWindow& dialog)
        {
            auto* box = dynamic_cast<OrvelantMessageEx*> (dialog.getContentComponent());
            auto* button = box != nullptr ? box->getButton (flag) : nullptr;

            if (button == nullptr)
            {
                ADD_FAILURE() << "the box \"" << (box != nullptr ? box->getGivenLines()[0] : dialog.getName())
                              << "\" has no button " << flag;
                dialog.closeButtonPressed();
                return;
            }

            click (*button, mods);
        };
    }

    juce::Array<Shown> shown;

private:
    std::vector<Answer> answers;
};

/** Runs the message loop until the condition holds (or a generous limit passes). */
inline bool dispatchUntil (std::function<bool()> condition, int limitMs = 20000)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
