#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    How the program launches its modal dialogs: a DialogWindow that owns and deletes its content,
    the light grey background, the native title bar, not resizable, Escape acting like the close
    button (result 0), centred on screen with the content's size. The caller waits for the result.

    Whoever needs to see or answer the dialogs without a person (tests, scripted runs) installs an
    observer: it is called for every dialog once its modal loop runs, on the message thread, and
    may drive the dialog as a user would.
*/
class ModalDialog
{
public:
    /** Shows the content (taking ownership) in a modal dialog and returns its result. */
    static int launch (juce::Component* content, const juce::String& title);

    /** Called for every dialog once it is shown and modal. */
    using Observer = std::function<void (juce::DialogWindow&)>;

    /** Replaces the observer; an empty one removes it. */
    static void setObserver (Observer observer);

    /** Closes the dialog that holds the component with the given result. */
    static void close (juce::Component& contentOrChild, int result);

    /** Lets a dialog's content hear the keys of the window it is in, whichever of the window's
        components has the focus: the listener moves to the content's top-level window. Call it
        from the content's parentHierarchyChanged(), and with a null content from its
        destructor; keyWindow remembers where the listener is. */
    static void listenAtWindow (juce::Component* content, juce::KeyListener& listener,
                                juce::Component::SafePointer<juce::Component>& keyWindow);

    static const juce::Colour backgroundColour;

private:
    ModalDialog() = delete;
};
