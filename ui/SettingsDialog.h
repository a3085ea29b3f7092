#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "InstallTab.h"
#include "SearchTab.h"

class Orvelant;

/**
    The settings dialog's content: the tabs "Search paths" and "Installation", "Save" and
    "Cancel". The controls are filled from the settings when it opens; nothing changes before
    Save, except what "Purge" and "Products re-scan" do at once.
*/
class SettingsDialog  : public juce::Component,
                        public juce::Button::Listener,
                        private juce::BMFTextEditor::BMFTextEditListener
{
public:
    explicit SettingsDialog (Orvelant& controller);
    ~SettingsDialog() override;

    /** Applies every control to the settings and the search paths, saves the settings and lets
        the controller take them over. Returns false, changing nothing, when a field is invalid
        (the user has been told). */
    bool apply();

    /** A folder setting's stored form: blanks trimmed, exactly one trailing backslash; empty
        stays empty. */
    static juce::String withTrailingSeparator (const juce::String& folder);

    juce::TabbedComponent& getTabs() noexcept           { return tabs; }
    SearchTab& getSearchTab() noexcept                  { return searchTab; }
    InstallTab& getInstallTab() noexcept                { return installTab; }
    juce::TextButton& getSaveButton() noexcept          { return saveButton; }
    juce::TextButton& getCancelButton() noexcept        { return cancelButton; }

    static constexpr const char* invalidRepositoryText = "Invalid S4 repository path";
    static constexpr int width = 640, height = 560;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Return anywhere in the dialog saves (the default button), Escape cancels, a folder field
        having the keyboard or not. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    void bmfTextEditorReturnKeyPressed (juce::BMFTextEditor&) override     { saveButton.triggerClick(); }
    void bmfTextEditorEscapeKeyPressed (juce::BMFTextEditor&) override     { cancelButton.triggerClick(); }

    Orvelant& controller;
    SearchTab searchTab;
    InstallTab installTab;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };
    juce::TooltipWindow tooltips { this, 500 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
