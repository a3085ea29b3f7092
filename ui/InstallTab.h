#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "PathChooser.h"
#include "settings/SettingsBlock.h"

class Orvelant;

/**
    The "Installation" tab of the settings dialog: the install options, the engine type, the
    preferred format, the seven folders, the two buttons that act at once: "Purge" (the stage
    area the field names) and "Products re-scan" (forget the product cache), the bridge sync for
    Linux hosts (greyed, with a tooltip saying what to install, without yabridgectl) and the
    interface scale.

    The controls show the current settings; the dialog's Save reads them back.
*/
class InstallTab  : public juce::Component,
                    public juce::Timer,
                    public juce::Button::Listener
{
public:
    explicit InstallTab (Orvelant& controller);
    ~InstallTab() override;

    enum Option { legacyMode, x86Enabled, optimizePurchasedView, veltaLibrarySetups, trash, useHelperTool, numOptions };
    enum Folder { stageArea, vst2x64, vst2x86, vst3x64, vst3x86, s4Repository, aaxPresets, numFolders };

    juce::ToggleButton& getOption (int option) noexcept     { return *options[option]; }
    PathChooser& getChooser (int folder) noexcept           { return *choosers[folder]; }
    juce::ComboBox& getEngineTypeBox() noexcept             { return engineType; }
    juce::ComboBox& getFormatBox() noexcept                 { return format; }
    juce::TextButton& getPurgeButton() noexcept             { return purgeButton; }
    juce::TextButton& getRescanButton() noexcept            { return rescanButton; }
    juce::ToggleButton& getBridgeSyncButton() noexcept      { return bridgeSync; }
    juce::ComboBox& getInterfaceScaleBox() noexcept         { return interfaceScale; }

    /** The interface scale the box shows, in percent (0 for the desktop's). */
    int getChosenInterfaceScale() const;

    static constexpr const char* bridgeSyncText = "Make installed Windows plug-ins available to Linux hosts (yabridgectl)";
    static constexpr const char* bridgeMissingText = "yabridgectl is not installed: install yabridge, which brings "
                                                     "yabridgectl, and put it on the PATH to use this";

    /** Where a folder's setting lives in the settings block. */
    static juce::String SettingsBlock::* folderSetting (int folder);

    /** Where an option's setting lives in the settings block. */
    static bool SettingsBlock::* optionSetting (int option);

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

private:
    void drawCaption (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area);

    Orvelant& controller;
    std::unique_ptr<juce::ToggleButton> options[numOptions];
    std::unique_ptr<PathChooser> choosers[numFolders];
    juce::ComboBox engineType, format;
    juce::TextButton purgeButton { "Purge" }, rescanButton { "Products re-scan" };
    juce::ToggleButton bridgeSync { bridgeSyncText };
    juce::ComboBox interfaceScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallTab)
};
