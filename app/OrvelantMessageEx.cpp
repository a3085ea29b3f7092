/*
 * Builds the content of a message box and turns a click, a key or a finished countdown into the
 * dialog's result. The constructor splits a link off the text, makes the buttons and measures the
 * text block before it sets the size, because layout and painting rely on that block's width.
 * Return and Escape become button clicks and the finished countdown calls the click handler
 * itself, so these paths meet in buttonClicked(), which settles the result before finish() closes
 * the dialog.
 */
#include "OrvelantMessageEx.h"
#include "ModalDialog.h"
#include "Orvelant.h"
#include "ui/HandLabel.h"
#include "ui/OrvelantStrip.h"

/** A text button that keeps the modifier keys of its last click. */
class OrvelantMessageEx::MessageButton  : public juce::TextButton
{
public:
    MessageButton (const juce::String& caption, int f)  : juce::TextButton (caption), flag (f)
    {
        // Tab reaches it; until then Return and Escape go to the box, which presses its default.
        setMouseClickGrabsKeyboardFocus (false);
    }

    // The button calls this before it notifies its listeners, so buttonClicked() finds the
    // modifiers of the click it is handling.
    void clicked (const juce::ModifierKeys& mods) override
    {
        modifiers = mods;
        juce::TextButton::clicked (mods);
    }

    const int flag;
    juce::ModifierKeys modifiers;
};

namespace
{
    struct ButtonKind
    {
        int flag;
        const char* caption;
    };

    // In their order on screen.
    const ButtonKind buttonKinds[] = { { OrvelantMessageEx::ok,         "OK" },
                                       { OrvelantMessageEx::yes,        "Yes" },
                                       { OrvelantMessageEx::no,         "No" },
                                       { OrvelantMessageEx::retry,      "Retry" },
                                       { OrvelantMessageEx::timedRetry, "Retry" },
                                       { OrvelantMessageEx::cancel,     "Cancel" } };

    // Flags without an entry in buttonKinds, such as ignore, get no button and take no width: ok |
    // cancel | ignore counts as 2.
    int countFlags (int flags)
    {
        int n = 0;

        for (auto& kind : buttonKinds)
            if ((flags & kind.flag) != 0)
                ++n;

        return n;
    }

    int fontLineHeight (juce::BitmapFont* font)
    {
        return font != nullptr ? font->getSize() : 13;
    }
}

//==============================================================================
OrvelantMessageEx::OrvelantMessageEx (Orvelant& c, const juce::StringArray& textLines, int buttonFlags)
    : controller (c), lines (textLines), givenLines (textLines), flags (buttonFlags),
      font (c.getLoadedFont (Orvelant::textFont))
{
    auto* linkFont = c.getLoadedFont (Orvelant::linkFont);

    // The first line with an address gives the link, shown below the text.
    for (auto& line : lines)
    {
        auto start = line.indexOf ("http");

        if (start >= 0)
        {
            // Everything from "http" to the line's end goes into the link, words after the address
            // included; "See http..." leaves "See " to be drawn.
            link = line.substring (start).trim();
            line = line.substring (0, start);
            break;
        }
    }

    if (link.isNotEmpty())
    {
        if (linkFont != nullptr)
        {
            auto label = std::make_unique<HandLabel> (link, linkFont);
            label->sizeToText();

            // Tall enough for the letters that reach below the line ("p" of "https").
            label->setSize (label->getWidth(), OrvelantStrip::getInkHeight (linkFont));
            label->addActionListener (this);
            linkComponent = std::move (label);
        }
        else
        {
            // The button gets an empty URL, so its own click launches nothing and the address is
            // opened through openLink() alone.
            auto button = std::make_unique<juce::HyperlinkButton> (link, juce::URL());
            button->setFont (juce::Font (13.0f), false);
            button->setSize (lineWidth (link, nullptr) + 10, 16);
            button->onClick = [this] { openLink(); };
            linkComponent = std::move (button);
        }

        addAndMakeVisible (*linkComponent);
    }

    for (auto& kind : buttonKinds)
    {
        if ((flags & kind.flag) == 0)
            continue;

        auto caption = kind.flag == timedRetry ? timedCaption (countdown) : juce::String (kind.caption);
        auto* button = buttons.add (new MessageButton (caption, kind.flag));
        button->addListener (this);
        addAndMakeVisible (button);
    }

    if ((flags & timedRetry) != 0)
        startTimer (1000);

    // The text block is centred as drawn; the box is sized for the lines as given.
    for (auto& line : lines)
        widestLine = juce::jmax (widestLine, lineWidth (line, font));

    if (linkComponent != nullptr)
        widestLine = juce::jmax (widestLine, linkComponent->getWidth());

    // setSize() leads to resized(), which places the link and the buttons, so these and widestLine
    // must be ready by now.
    auto size = computeSize (textLines, flags, font);
    setSize (size.x, size.y);
}

OrvelantMessageEx::~OrvelantMessageEx()
{
    stopTimer();

    ModalDialog::listenAtWindow (nullptr, *this, keyWindow);
}

juce::Point<int> OrvelantMessageEx::computeSize (const juce::StringArray& lines, int flags, juce::BitmapFont* font)
{
    int widest = 0;

    for (auto& line : lines)
        widest = juce::jmax (widest, lineWidth (line, font));

    // A button takes 100 pixels plus a gap of 10, less the gap after the last: three need 320, or
    // 360 with the margins, while two need 250 and get the minimum of 350.
    auto width = juce::jmax (juce::jmax (countFlags (flags) * 110 - 10, widest) + 40, 350);
    // The 80 is made up of 20 above the text, 20 for the link row and 40 from the buttons' top to
    // the bottom edge; three lines at a line height of 13 give 134.
    auto height = (fontLineHeight (font) + 5) * lines.size() + 80;
    return { width, height };
}

int OrvelantMessageEx::lineWidth (const juce::String& text, juce::BitmapFont* font)
{
    return font != nullptr ? font->getStringWidth (text)
                           : juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text));
}

juce::String OrvelantMessageEx::timedCaption (int count)
{
    return "Retry (" + juce::String (count) + ")";
}

int OrvelantMessageEx::getLineStep() const
{
    return fontLineHeight (font) + 5;
}

juce::Array<juce::TextButton*> OrvelantMessageEx::getButtons() const
{
    juce::Array<juce::TextButton*> result;

    for (auto* b : buttons)
        result.add (b);

    return result;
}

juce::TextButton* OrvelantMessageEx::getButton (int flag) const
{
    for (auto* b : buttons)
        if (b->flag == flag)
            return b;

    return nullptr;
}

//==============================================================================
void OrvelantMessageEx::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    // One block, centred, with its lines left-aligned.
    auto x = (getWidth() - widestLine) / 2;
    auto y = 20;

    for (auto& line : lines)
    {
        if (font != nullptr)
        {
            font->drawText (g, line, x, y);
        }
        else
        {
            g.setColour (juce::Colours::black);
            g.setFont (13.0f);
            // drawSingleLineText() takes the baseline, not the top of the line, hence the 11
            // pixels added to y.
            g.drawSingleLineText (line, x, y + 11);
        }

        y += getLineStep();
    }
}

void OrvelantMessageEx::resized()
{
    if (linkComponent != nullptr)
        linkComponent->setTopLeftPosition ((getWidth() - widestLine) / 2, 20 + getLineStep() * lines.size());

    auto rowWidth = buttons.size() * 110 - 10;
    auto x = (getWidth() - rowWidth) / 2;

    for (auto* b : buttons)
    {
        b->setBounds (x, getHeight() - 40, 100, 20);
        x += 110;
    }
}

void OrvelantMessageEx::parentHierarchyChanged()
{
    // The keys are heard at the dialog window, whichever of its components has the focus.
    ModalDialog::listenAtWindow (this, *this, keyWindow);
}

bool OrvelantMessageEx::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    juce::TextButton* target = nullptr;

    // The comparison includes the modifier keys, so Shift+Return does not match and is passed on
    // as unhandled.
    if (key == juce::KeyPress::returnKey)
        target = getButton (ok) != nullptr ? getButton (ok) : getButton (yes);
    else if (key == juce::KeyPress::escapeKey)
        target = getButton (cancel) != nullptr ? getButton (cancel)
               : getButton (no) != nullptr     ? getButton (no)
                                               : (buttons.size() == 1 ? getButton (ok) : nullptr);

    if (target == nullptr)
        return false;

    // The click arrives later through the message queue, so the box is not closed while this key
    // is still being handled.
    target->triggerClick();
    return true;
}

void OrvelantMessageEx::buttonClicked (juce::Button* b)
{
    auto* button = dynamic_cast<MessageButton*> (b);

    if (button == nullptr)
        return;

    auto result = button->flag;

    // Pressing the timed Retry during the countdown gives retry (0x10); once expired is set, the
    // same button gives timedRetry (0x80).
    if (result == timedRetry && ! expired)
        result = retry;

    if (button->modifiers.isShiftDown() && button->modifiers.isCtrlDown())
        result = shiftCtrl;

    finish (result);
}

// The caption is set before the count goes down: the ticks at 1 to 5 seconds show 5, 4, 3, 2 and
// 1, and the sixth finds 0 and presses the button.
void OrvelantMessageEx::timerCallback()
{
    if (countdown <= 0)
    {
        // Must be set before buttonClicked() runs, which would otherwise report retry. Clearing
        // the stored modifiers likewise keeps the automatic press from giving shiftCtrl.
        expired = true;
        stopTimer();

        if (auto* b = getButton (timedRetry))
        {
            static_cast<MessageButton*> (b)->modifiers = {};
            buttonClicked (b);
        }

        return;
    }

    if (auto* b = getButton (timedRetry))
        b->setButtonText (timedCaption (countdown));

    --countdown;
}

void OrvelantMessageEx::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith (HandLabel::messagePrefix))
        openLink();
}

void OrvelantMessageEx::openLink()
{
    if (link.isNotEmpty())
        controller.openWebAddress (link);
}

void OrvelantMessageEx::finish (int result)
{
    // Stopped first, so that the countdown can't press Retry after a result has been chosen.
    stopTimer();
    ModalDialog::close (*this, result);
}
