/*
 * Checks the mouse behaviour of the clickable widgets by calling their handlers directly with
 * made-up events, so no window or real pointer is needed. Cursor and opacity change within the
 * call and are read straight after it, whereas action messages arrive only once the message loop
 * has run.
 */
#include "bmfont/FixtureFont.h"
#include "support/TestEnvironment.h"
#include "ui/ExpandButton.h"
#include "ui/HandImageButton.h"
#include "ui/HandLabel.h"
#include "ui/OrvelantStrip.h"

#include <gtest/gtest.h>

namespace
{
    // A single, undragged click at (1, 1), with c as both the event's component and its original
    // one.
    juce::MouseEvent mouseOn (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        juce::Point<float> position (1.0f, 1.0f);

        return juce::MouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &c, &c, juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false);
    }

    struct Messages  : public juce::ActionListener
    {
        juce::StringArray received;
        void actionListenerCallback (const juce::String& message) override   { received.add (message); }
    };
}

TEST (Widgets, HandCursorWhileTheMouseIsOver)
{
    juce::BitmapFont font;
    ASSERT_TRUE (font.load (FixtureFont::writeAscii (TestEnvironment::makeTempFolder ("widgets"))));

    HandLabel label ("Website", &font, "WS");
    HandImageButton imageButton;
    ExpandButton textButton ("More");

    juce::Component* widgets[] = { &label, &imageButton, &textButton };

    for (auto* widget : widgets)
    {
        // A cursor that is neither the default nor the hand, so the check after mouseExit shows
        // that the earlier cursor was put back and not just reset to the normal one.
        widget->setMouseCursor (juce::MouseCursor::IBeamCursor);

        widget->mouseEnter (mouseOn (*widget));
        EXPECT_TRUE (widget->getMouseCursor() == juce::MouseCursor::PointingHandCursor) << widget->getName();

        widget->mouseExit (mouseOn (*widget));
        EXPECT_TRUE (widget->getMouseCursor() == juce::MouseCursor::IBeamCursor) << widget->getName();
    }
}

TEST (Widgets, HandLabelDimsWhilePressedAndBroadcastsItsPayload)
{
    juce::BitmapFont font;
    ASSERT_TRUE (font.load (FixtureFont::writeAscii (TestEnvironment::makeTempFolder ("handlabel"))));

    HandLabel label ("User's Manual", &font, "UM");
    EXPECT_EQ (font.getStringWidth ("User's Manual"), label.getWidth());
    EXPECT_EQ (juce::jmax (font.getLineHeight(), OrvelantStrip::getInkHeight (&font)), label.getHeight())
        << "the line height, not the size: descenders are not cut";

    Messages messages;
    label.addActionListener (&messages);

    label.mouseDown (mouseOn (label));
    // Opacity is the only sign of the pressed state checked here; it must return to exactly 1 on
    // release.
    EXPECT_FLOAT_EQ (0.7f, label.getOpacity());

    label.mouseUp (mouseOn (label));
    EXPECT_FLOAT_EQ (1.0f, label.getOpacity());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // The label was given only "UM"; the "#HL" in front is added by the label, and listeners must
    // expect it.
    EXPECT_EQ (juce::StringArray ({ "#HLUM" }), messages.received);

    // messages is destroyed before label, so it has to be taken off the label's list first.
    label.removeActionListener (&messages);
}
