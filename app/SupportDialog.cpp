/*
 * Builds the support dialog, lays it out below the header image and carries out its clicks.
 * Vertical positions are offsets from the controller's header height, and the server line's
 * measured width sets both its button and the dialog's width. Clicks all arrive in
 * buttonClicked(), where a branch either returns, leaving the dialog open, or falls through to
 * finish(), which opens the log and closes the dialog. Changes are applied at once through the
 * controller rather than being collected until OK.
 */
#include "SupportDialog.h"
#include "ui/HiResImages.h"
#include "ModalDialog.h"
#include "Orvelant.h"
#include "OrvelantMessageEx.h"
#include "platform/WinePaths.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "settings/LogFile.h"
#include "settings/SupportDataFile.h"

namespace
{
    constexpr int leftX = 30;

    // One row of the button table, with y counted from the bottom of the header. The server row's
    // null caption and zero width are not used, because the constructor and resized() take both
    // from serverLine.
    struct ButtonPlace
    {
        const char* caption;
        int y, width;
    };

    // Below the header, in the order of SupportDialog::ButtonIndex; the server line's width is
    // its text's.
    const ButtonPlace places[] = {
        { nullptr,                             47,  0 },
        { "Show settings file",                142, 100 },
        { "Reveal log folder",                 164, 100 },
        { "Reveal stage area",                 186, 100 },
        { "Reveal Brenholt Audio framework",   208, 200 },
        { "Orvelant Desktop user manual",      242, 200 },
        { "Brenholt Audio Help-Desk Portal",   264, 200 },
        { "Create support data file",          286, 200 } };

    // The fallback size of 13 matches the one in drawLine(), so text is measured with the same
    // font size it is drawn in when the skin's font is not loaded.
    int textWidth (Orvelant& controller, const juce::String& text)
    {
        if (auto* font = controller.getLoadedFont (Orvelant::textFont))
            return font->getStringWidth (text);

        return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text));
    }
}

SupportDialog::SupportDialog (Orvelant& c, const juce::String& server, const juce::String& identification,
                              const juce::String& user)
    : controller (c), serverLine (server), identificationLine (identification), userLine (user)
{
    for (int i = 0; i < numExpandButtons; ++i)
    {
        expandButtons[i] = std::make_unique<ExpandButton> (i == serverButton ? serverLine : juce::String (places[i].caption));
        expandButtons[i]->addListener (this);
        addAndMakeVisible (*expandButtons[i]);
    }

    // Set before the listener is added and without a notification, so that showing the stored
    // state does not run the click branch that saves the settings and closes the dialog.
    logSwitch.setToggleState (controller.settings.logFile, juce::dontSendNotification);

    for (auto* b : std::initializer_list<juce::Button*> { &logSwitch, &okButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    // This has to come last: setSize() calls resized(), which dereferences every expand button.
    auto size = computeSize (controller, serverLine);
    setSize (size.x, size.y);
}

SupportDialog::~SupportDialog() = default;

juce::Point<int> SupportDialog::computeSize (Orvelant& controller, const juce::String& serverLine)
{
    return { juce::jmax (textWidth (controller, serverLine) + 60, 300), controller.getHeaderHeight() + 400 };
}

//==============================================================================
void SupportDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    HiResImages::draw (g, controller.getSkinImage ("header.png"), 0, 0);

    auto H = controller.getHeaderHeight();
    drawLine (g, identificationLine, H + 20);
    drawLine (g, userLine, H + 74);
}

void SupportDialog::drawLine (juce::Graphics& g, const juce::String& text, int y)
{
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
    {
        font->drawText (g, text, leftX, y);
        return;
    }

    g.setColour (juce::Colours::black);
    g.setFont (13.0f);
    // drawSingleLineText() takes the baseline, not the top of the text, hence the 11 pixels added
    // to y.
    g.drawSingleLineText (text, leftX, y + 11);
}

void SupportDialog::resized()
{
    auto H = controller.getHeaderHeight();
    auto w = getWidth(), h = getHeight();

    for (int i = 0; i < numExpandButtons; ++i)
    {
        auto width = i == serverButton ? textWidth (controller, serverLine) : places[i].width;
        expandButtons[i]->setBounds (leftX, H + places[i].y, width, 20);
    }

    logSwitch.setBounds (25, H + 110, 100, 20);
    // The two buttons sit either side of the centre with a gap of 10: at width 300, OK covers 45
    // to 145 and Cancel 155 to 255.
    okButton.setBounds (w / 2 - 105, h - 45, 100, 20);
    cancelButton.setBounds (w / 2 + 5, h - 45, 100, 20);
}

//==============================================================================
void SupportDialog::buttonClicked (juce::Button* button)
{
    // Once a server was chosen the dialog is on its way out.
    if (controller.getServerChoice().isServerChanged())
        return;

    auto& s = controller.settings;

    if (button == expandButtons[serverButton].get())
    {
        // The order matters: the menu opens only if there are servers to offer and the controller
        // is not busy. A dismissed menu leaves the dialog open.
        if (controller.getServerList().size() == 0 || controller.busyFlag || ! chooseServer())
            return;
    }
    else if (button == &logSwitch)
    {
        // The new state is saved immediately, and the fall-through then closes the dialog, so
        // Cancel cannot take it back.
        s.logFile = logSwitch.getToggleState();
        controller.saveSettings();
    }
    else if (button == expandButtons[showSettingsButton].get())
    {
        // The branches that only open something return here and skip finish(), so several can be
        // used in one visit.
        return open (s.settingsFile);
    }
    else if (button == expandButtons[revealLogButton].get())
    {
        return open (LogFile::getLogFolder());
    }
    else if (button == expandButtons[revealStageAreaButton].get())
    {
        return open (s.stageAreaPath);
    }
    else if (button == expandButtons[revealFrameworkButton].get())
    {
        return open (s.system64Path);
    }
    else if (button == expandButtons[userManualButton].get())
    {
        return open (userManualAddress);
    }
    else if (button == expandButtons[helpDeskButton].get())
    {
        return open (helpDeskAddress);
    }
    else if (button == expandButtons[supportFileButton].get())
    {
        // Falls through to finish() whether or not the file could be written.
        createSupportDataFile();
    }

    // Reached by OK and Cancel, which have no branch of their own, and after a server choice, a
    // log switch click or a support file.
    finish();
}

void SupportDialog::finish()
{
    controller.openLog();
    ModalDialog::close (*this, 0);
}

void SupportDialog::open (const juce::String& target)
{
    // Files and folders go to the system's handler as host paths; web pages as they are.
    if (target.startsWith ("http://") || target.startsWith ("https://"))
    {
        controller.openWebAddress (target);
        return;
    }

    // A path that maps to no host file yields an empty File, and the click then does nothing.
    auto host = WinePaths::toHost (target);

    if (host != juce::File())
        controller.openAddress (host.getFullPathName());
}

bool SupportDialog::chooseServer()
{
    juce::PopupMenu menu;

    for (auto& item : controller.getServerChoice().getMenuItems())
        menu.addItem (item.itemId, item.text, true, item.ticked);

    auto& target = *expandButtons[serverButton];
    // The result is needed at once, so the built-in menu runs modally; a showMenu function, if
    // set, replaces it and must return an item id in the same way.
    auto result = showMenu ? showMenu (menu, target)
                           : menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&target));

    if (! controller.getServerChoice().chooseServer (result, controller.getSession()))
        return false;

    controller.log ("Server chosen: " + controller.settings.url);
    return true;
}

void SupportDialog::createSupportDataFile()
{
    auto& session = controller.getSession();
    SupportDataFile file (controller.settings, session.getOperatingSystemUserName(), session.getComputerIdentification());

    juce::MouseCursor::showWaitCursor();
    auto archive = file.create (juce::Time::getCurrentTime());
    // The cursor is restored before the result is examined, so the failure message does not appear
    // under a wait cursor.
    juce::MouseCursor::hideWaitCursor();

    if (archive.isEmpty())
    {
        controller.log ("SupportDialog::createSupportDataFile() - failed");
        controller.showMessage (saveFailedText);
        return;
    }

    controller.log ("SupportDialog::createSupportDataFile() - " + archive);
}
