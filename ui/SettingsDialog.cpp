/*
 * Shows the two settings pages with Save and Cancel below them, and writes the controls back when
 * Save is pressed. Return and Escape, pressed in the dialog or in a folder field, trigger the same
 * two buttons, so both keys end in buttonClicked(). Cancel closes with 0 and touches no setting;
 * Save runs apply() and closes with 1 only if that succeeds. apply() tests the repository field
 * first, then replaces the user search paths, fills the settings, saves them and tells the
 * controller.
 */
#include "SettingsDialog.h"
#include "app/ModalDialog.h"
#include "app/Orvelant.h"
#include "scanner/Scanner.h"

SettingsDialog::SettingsDialog (Orvelant& c)
    : controller (c), searchTab (c), installTab (c)
{
    auto tabColour = juce::Colours::white;
    // The last argument, false, leaves the pages owned by this dialog: they are members and must
    // not be deleted by the tabbed component.
    tabs.addTab ("Search paths", tabColour, &searchTab, false);
    tabs.addTab ("Installation", tabColour, &installTab, false);
    tabs.setCurrentTabIndex (0, false);
    addAndMakeVisible (tabs);

    // Tab goes round the dialog: the tab captions (Return shows a tab), the shown tab's controls,
    // then Save and Cancel.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    tabs.getTabbedButtonBar().setFocusContainerType (FocusContainerType::none);

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* caption = tabs.getTabbedButtonBar().getTabButton (i))
            caption->setWantsKeyboardFocus (true);

    for (auto* b : { &saveButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    // The folder fields take Return and Escape for themselves: they pass them on here.
    for (int i = 0; i < InstallTab::numFolders; ++i)
        installTab.getChooser (i).getEditor().addListener (this);

    setSize (width, height);
}

SettingsDialog::~SettingsDialog()
{
    for (int i = 0; i < InstallTab::numFolders; ++i)
        installTab.getChooser (i).getEditor().removeListener (this);

    tabs.clearTabs();
}

bool SettingsDialog::keyPressed (const juce::KeyPress& key)
{
    // A KeyPress built from a key code alone has no modifiers, so Ctrl+Return is not taken here.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        saveButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        cancelButton.triggerClick();
        return true;
    }

    return false;
}

void SettingsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff0f0f0));
}

void SettingsDialog::resized()
{
    // At 640 by 560 the tabs fill 620 by 500 and the buttons stand at x 215 and 325, with a gap of
    // 10 around the middle.
    auto w = getWidth(), h = getHeight();
    tabs.setBounds (10, 10, w - 20, h - 60);
    saveButton.setBounds (w / 2 - 105, h - 40, 100, 24);
    cancelButton.setBounds (w / 2 + 5, h - 40, 100, 24);
}

void SettingsDialog::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        ModalDialog::close (*this, 0);
        return;
    }

    if (button == &saveButton && apply())
        ModalDialog::close (*this, 1);
}

//==============================================================================
juce::String SettingsDialog::withTrailingSeparator (const juce::String& folder)
{
    auto text = folder.trim();

    if (text.isEmpty())
        return text;

    // Slashes of both kinds are stripped before one is added: "D:\VST//" becomes "D:\VST\", and
    // "/" alone becomes "\".
    while (text.endsWithChar ('\\') || text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);

    return text + "\\";
}

bool SettingsDialog::apply()
{
    auto text = [this] (int folder) { return installTab.getChooser (folder).getText().trim(); };

    // Checked before anything changes, so that a refused Save leaves the settings and the search
    // paths as they were.
    if (text (InstallTab::s4Repository).isEmpty())
    {
        controller.showMessage (invalidRepositoryText);
        return false;
    }

    controller.log ("SettingsDialog::apply()");

    auto& scanner = controller.getScanner();
    // The user's paths are rebuilt from the controls, so a path deleted from the list is gone
    // after this. Plug-in folders left empty are not added.
    scanner.removeUserSearchPaths();

    for (auto& folder : searchTab.getUserList().getPaths())
        scanner.addSearchPath (folder, true, UserDefined, true, 0);

    for (auto folder : { InstallTab::vst2x64, InstallTab::vst2x86, InstallTab::vst3x64, InstallTab::vst3x86 })
        if (text (folder).isNotEmpty())
            scanner.addSearchPath (text (folder), true, UserDefined, true, 0);

    // No empty test is needed here: the check at the top has already refused an empty repository.
    scanner.addSearchPath (text (InstallTab::s4Repository), true, UserDefined, true, 1);

    auto& s = controller.settings;

    // A choice that shows no item (a setting the lists don't know) keeps its setting.
    if (auto id = installTab.getEngineTypeBox().getSelectedId(); id != 0)
        s.engineType = id;

    for (int i = 0; i < InstallTab::numOptions; ++i)
        s.*InstallTab::optionSetting (i) = installTab.getOption (i).getToggleState();

    if (auto id = installTab.getFormatBox().getSelectedId(); id != 0)
        s.format = id;

    for (int i = 0; i < InstallTab::numFolders; ++i)
        s.*InstallTab::folderSetting (i) = withTrailingSeparator (text (i));

    // Without the tool the box is greyed and says nothing about the user's choice.
    if (installTab.getBridgeSyncButton().isEnabled())
        s.bridgeSync = installTab.getBridgeSyncButton().getToggleState() ? 1 : 0;

    s.interfaceScale = installTab.getChosenInterfaceScale();

    // Both calls come last, when s holds every new value.
    controller.saveSettings();
    controller.takeOverSettings();
    return true;
}
