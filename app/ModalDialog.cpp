#include "ModalDialog.h"
#include "ui/FocusRound.h"

const juce::Colour ModalDialog::backgroundColour (0xfff0f0f0);

namespace
{
    ModalDialog::Observer& observer()
    {
        static ModalDialog::Observer o;
        return o;
    }

    /** Tab in a dialog where nothing has the keyboard focus yet: the round starts at the first
        control (Shift+Tab at the last). From a focused control the window moves on by itself. */
    struct TabStarter  : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* window) override
        {
            if (! key.isKeyCode (juce::KeyPress::tabKey) || window == nullptr)
                return false;

            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (focused != nullptr && focused != window && window->isParentOf (focused))
                return false;

            auto* dialog = dynamic_cast<juce::DialogWindow*> (window);
            auto* content = dialog != nullptr ? dialog->getContentComponent() : nullptr;

            if (content == nullptr)
                return false;

            return FocusRound::start (*content, key.getModifiers().isShiftDown());
        }
    };
}

void ModalDialog::setObserver (Observer o)
{
    observer() = std::move (o);
}

int ModalDialog::launch (juce::Component* content, const juce::String& title)
{
    auto contentSize = content->getBounds().getBottomRight() - content->getPosition();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = backgroundColour;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;

    // Deleted here, at once, so that whatever the content does when it goes is done on return.
    std::unique_ptr<juce::DialogWindow> dialog (options.create());

    // Switching to the native title bar changes the frame: size the window to the content again.
    dialog->setContentComponentSize (contentSize.x, contentSize.y);
    dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());
    dialog->enterModalState (true);

    TabStarter tabStarter;
    dialog->addKeyListener (&tabStarter);

    if (observer())
    {
        juce::Component::SafePointer<juce::DialogWindow> safeDialog (dialog.get());

        juce::MessageManager::callAsync ([safeDialog]
        {
            if (safeDialog != nullptr && safeDialog->isCurrentlyModal (false) && observer())
                observer() (*safeDialog);
        });
    }

    auto result = dialog->runModalLoop();
    dialog->removeKeyListener (&tabStarter);
    dialog.reset();
    return result;
}

void ModalDialog::close (juce::Component& component, int result)
{
    if (auto* dialog = component.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (result);
}

void ModalDialog::listenAtWindow (juce::Component* content, juce::KeyListener& listener,
                                  juce::Component::SafePointer<juce::Component>& keyWindow)
{
    auto* top = content != nullptr ? content->getTopLevelComponent() : nullptr;

    if (top == keyWindow.getComponent())
        return;

    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&listener);

    keyWindow = top != content ? top : nullptr;

    if (keyWindow != nullptr)
        keyWindow->addKeyListener (&listener);
}
