/*
 * Presents the installation settings as toggles, combo boxes and folder fields, with buttons to
 * purge the stage area and drop the product cache. The constructor creates the controls and loads
 * them from the controller's settings, without notifying for toggles and boxes. resized() then
 * stacks them downwards with a running y, and paint() draws captions beside the bounds it set.
 * Showing the tab starts a short timer that moves the keyboard focus to the stage area field.
 */
#include "InstallTab.h"
#include "app/Orvelant.h"
#include "OrvelantStrip.h"
#include "platform/BridgeSync.h"
#include "platform/WinePaths.h"

namespace
{
    // Indexed together with the table in optionSetting(), so both need the same order: 3 is "VELTA
    // library setups" here and veltaLibrarySetups there.
    const char* const optionTexts[] = {
        "VSTGUI3 (for legacy OSes only)", "x86 (32 bit) installers", "Optimize \"Purchased\" view",
        "VELTA library setups", "Always show trash icon", "Helper Tool enabled" };

    // Same order as the table in folderSetting(): 5 is "S4 repository path" here and
    // s4RepositoryPath there.
    const char* const folderCaptions[] = {
        "Stage area path", "VST2 x64 path", "VST2 x86 path", "VST3 x64 path", "VST3 x86 path",
        "S4 repository path", "AAX presets path" };

    constexpr int margin = 10, optionHeight = 24, columnWidth = 300, rowHeight = 20, rowStep = 28;
    constexpr int engineLabelWidth = 120, engineWidth = 160, formatLabelWidth = 170, formatWidth = 125;
}

// Returns a pointer to member, so that a loop can reach each path of a settings object as
// s.*folderSetting (i). The index isn't checked and must be 0 to 6.
juce::String SettingsBlock::* InstallTab::folderSetting (int folder)
{
    static juce::String SettingsBlock::* const settings[] = {
        &SettingsBlock::stageAreaPath, &SettingsBlock::vst2x64PluginPath, &SettingsBlock::vst2x86PluginPath,
        &SettingsBlock::vst3x64PluginPath, &SettingsBlock::vst3x86PluginPath, &SettingsBlock::s4RepositoryPath,
        &SettingsBlock::aaxPresetsPath };

    return settings[folder];
}

// The counterpart for the toggles, with an unchecked index of 0 to 5.
bool SettingsBlock::* InstallTab::optionSetting (int option)
{
    static bool SettingsBlock::* const settings[] = {
        &SettingsBlock::legacyMode, &SettingsBlock::x86Enabled, &SettingsBlock::optimizePurchasedView,
        &SettingsBlock::veltaLibrarySetups, &SettingsBlock::trash, &SettingsBlock::useHelperTool };

    return settings[option];
}

InstallTab::InstallTab (Orvelant& c)  : controller (c)
{
    auto& s = controller.settings;

    for (int i = 0; i < numOptions; ++i)
    {
        options[i] = std::make_unique<juce::ToggleButton> (optionTexts[i]);
        options[i]->setToggleState (s.*optionSetting (i), juce::dontSendNotification);
        addAndMakeVisible (*options[i]);
    }

    // The item ids are the stored engineType values, so the setting can be selected as it is; a
    // value without an item leaves the box blank.
    engineType.addItem ("Standard", 1);
    engineType.addItem ("Legacy", 2);
    engineType.addItem ("Troubleshooting", 3);
    engineType.setSelectedId (s.engineType, juce::dontSendNotification);

    // The ids tie these items to the formats of FormatChoices, not their position: "VST2 x64"
    // comes first but is 2.
    format.addItem ("VST2 x64", 2);
    format.addItem ("VST2 x86", 1);
    format.addItem ("VST3 x64", 4);
    format.addItem ("AAX x64", 6);
    format.addItem ("AAX x86", 5);
    format.setSelectedId (s.format, juce::dontSendNotification);

    addAndMakeVisible (engineType);
    addAndMakeVisible (format);

    // One caption width for every field, so that the folder texts line up.
    auto captionWidth = PathChooser::getCaptionTextWidth (controller, "S4 repository path") + 5;

    for (int i = 0; i < numFolders; ++i)
    {
        choosers[i] = std::make_unique<PathChooser> (controller, folderCaptions[i], captionWidth, false);
        choosers[i]->setText (s.*folderSetting (i));
        addAndMakeVisible (*choosers[i]);
    }

    // Terms of the maker's installers that a user of this system can't know.
    choosers[stageArea]->setTooltip ("Stage area: the folder where downloaded archives are kept and unpacked "
                                     "before they are installed");
    choosers[s4Repository]->setTooltip ("S4 repository: the folder of the S4 engine and its libraries, "
                                        "which the S4 plug-ins load their sounds from");

    purgeButton.addListener (this);
    rescanButton.addListener (this);
    addAndMakeVisible (purgeButton);
    // Added without being shown; the cache setting on the next line decides whether it appears.
    addChildComponent (rescanButton);
    rescanButton.setVisible (s.cache);
    // The button works by deleting the cache file, so it is enabled only when there is one.
    rescanButton.setEnabled (WinePaths::toHost (s.cacheFile).existsAsFile());

    const bool bridgeInstalled = BridgeSync::isToolInstalled();
    // Without the tool the toggle shows off even if the stored setting is on; the setting itself
    // is left as it was.
    bridgeSync.setToggleState (bridgeInstalled && s.bridgeSync != 0, juce::dontSendNotification);
    bridgeSync.setEnabled (bridgeInstalled);
    bridgeSync.setTooltip (bridgeInstalled ? juce::String ("After every job, yabridgectl syncs the plug-in folders so that Linux hosts find the plug-ins")
                                           : juce::String (bridgeMissingText));
    addAndMakeVisible (bridgeSync);

    // Each id is the percentage plus 1, because "Automatic" is 0 and JUCE allows no item with id
    // 0: 0 becomes 1 and 150 would become 151.
    for (auto percent : SettingsBlock::interfaceScales)
        interfaceScale.addItem (percent == 0 ? juce::String ("Automatic") : juce::String (percent) + " %", percent + 1);

    interfaceScale.setSelectedId (s.interfaceScale + 1, juce::dontSendNotification);
    addAndMakeVisible (interfaceScale);
}

int InstallTab::getChosenInterfaceScale() const
{
    auto id = interfaceScale.getSelectedId();
    // Undoes the plus 1 of the item ids: 151 gives 150 if that is a known scale. No selection (id
    // 0) or an unknown scale gives 0, which is automatic.
    return id > 0 && SettingsBlock::isKnownInterfaceScale (id - 1) ? id - 1 : 0;
}

InstallTab::~InstallTab()
{
    // Keeps a pending focus callback from reaching the choosers while they are being destroyed.
    stopTimer();
}

//==============================================================================
void InstallTab::drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
    {
        // Centres a text height of 13 in the area: in a row 22 high the text starts (22 - 13) / 2
        // = 4 pixels down.
        font->drawText (g, text, area.getX(), area.getY() + (area.getHeight() - 13) / 2);
        return;
    }

    g.setColour (juce::Colours::black);
    g.setFont (13.0f);
    g.drawText (text, area, juce::Justification::centredLeft);
}

void InstallTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    // Only x and width are replaced, so each caption keeps the y and height of its control and
    // follows any change of the layout.
    drawCaption (g, "Engine type", engineType.getBounds().withX (margin).withWidth (engineLabelWidth));
    drawCaption (g, "Preferred VELTA format", format.getBounds().withX (margin + columnWidth).withWidth (formatLabelWidth));
    drawCaption (g, "Interface scale", interfaceScale.getBounds().withX (margin).withWidth (engineLabelWidth));
}

// Needs the controls the constructor creates, as it dereferences them unchecked. Options fill the
// first column before the second: option 4 gets column 1, row 1, at x 310 and y 34.
void InstallTab::resized()
{
    // Options in two columns of three, then the two choices, then the folders.
    for (int i = 0; i < numOptions; ++i)
        options[i]->setBounds (margin + (i / 3) * columnWidth, margin + (i % 3) * optionHeight, columnWidth - 10, optionHeight);

    // With these constants the two choices start at 10 + 72 + 12 = 94 and the first folder field
    // at 94 + 28 + 14 = 136.
    auto y = margin + 3 * optionHeight + 12;
    engineType.setBounds (margin + engineLabelWidth, y, engineWidth, rowHeight + 2);
    format.setBounds (margin + columnWidth + formatLabelWidth, y, formatWidth, rowHeight + 2);

    y += rowStep + 14;

    // The folder fields are as high as a line of their font and a margin, so that descenders
    // ("Vstplugins") are not cut.
    const auto fieldHeight = juce::jmax (rowHeight, OrvelantStrip::getLineHeight (controller.getLoadedFont (Orvelant::textFont)) + 8);

    for (auto& chooser : choosers)
    {
        chooser->setBounds (margin, y, getWidth() - 2 * margin, fieldHeight);
        // A step is at least rowStep, and a higher field keeps a gap of 6: a height of 20 steps by
        // 28, a height of 24 by 30.
        y += juce::jmax (rowStep, fieldHeight + 6);
    }

    y += 8;
    purgeButton.setBounds (margin, y, 120, 24);
    rescanButton.setBounds (margin + 130, y, 140, 24);

    y += 32;
    bridgeSync.setBounds (margin, y, getWidth() - 2 * margin, optionHeight);

    y += optionHeight + 8;
    interfaceScale.setBounds (margin + engineLabelWidth, y, engineWidth, rowHeight + 2);
}

void InstallTab::visibilityChanged()
{
    // Shown by a switch to this tab: the stage area's field takes the keys once it is on screen.
    if (isShowing())
        startTimer (10);
    else
        stopTimer();
}

void InstallTab::timerCallback()
{
    // Stopped first to make this a single shot; a timer left running would pull the focus back to
    // this field every 10 ms.
    stopTimer();

    auto& editor = choosers[stageArea]->getEditor();

    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void InstallTab::buttonClicked (juce::Button* button)
{
    auto& s = controller.settings;

    if (button == &purgeButton)
    {
        controller.log ("<Purge> button clicked");

        // The field's folder itself, even when the separator was not typed.
        auto path = choosers[stageArea]->getText().trim();

        // An empty field stays empty instead of becoming a lone separator, which would name a root
        // folder.
        if (path.isNotEmpty() && ! WinePaths::isSeparator (path.getLastCharacter()))
            path << "\\";

        controller.purgeStageArea (path);
        return;
    }

    if (button == &rescanButton)
    {
        controller.log ("<Products re-scan> button clicked");
        // The file and chunkDescriptor are dropped together, and the button is greyed because it
        // has no cache file left to act on.
        WinePaths::toHost (s.cacheFile).deleteFile();
        rescanButton.setEnabled (false);
        s.chunkDescriptor.clear();
    }
}
