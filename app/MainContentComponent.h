#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BMFTextEditor.h"
#include "ui/HandImageButton.h"
#include "Header.h"
#include "Orvelant.h"

/**
    The content of the main window: the header with the view tabs, the settings menu button and
    the purge button, the status bar's place, the filter box's place, and the viewport in which the
    controller lies below the header. It turns clicks into controller actions and, 100 ms after it
    was built, starts the controller's start-up sequence.

    When it is destroyed it copies the window's geometry into the settings, so the controller
    writes it to the settings file on its way out.
*/
class MainContentComponent : public juce::Component,
                             public juce::MultiTimer,
                             public juce::Button::Listener,
                             public juce::BMFTextEditor::BMFTextEditListener,
                             private juce::KeyListener,
                             private juce::ComponentListener
{
public:
    explicit MainContentComponent (juce::DocumentWindow* mainWindow);

    /** For tests: the program folder decides where the controller keeps its files; without
        runStartUp the start-up sequence is left to the test. */
    MainContentComponent (juce::DocumentWindow* mainWindow, const juce::String& programFolder, bool runStartUp = true);

    ~MainContentComponent() override;

    Orvelant& getController() noexcept          { return *controller; }
    Header& getHeader() noexcept                { return *header; }
    juce::Viewport& getViewport() noexcept      { return viewport; }

    /** Menu item ids of the settings menu. */
    enum MenuIds
    {
        logoutId = 1,
        settingsId = 2,
        exitId = 3,
        userManualId = 4,
        aboutId = 5
    };

    /** The online user manual, opened from the Help menu. */
    static constexpr const char* userManualAddress = "https://help.brenholt-audio.com/articles/orvelant-desktop-user-manual";

    /** Rebuilds the settings menu with the current user name. */
    void buildSettingsMenu();
    const juce::PopupMenu& getSettingsMenu() const noexcept     { return settingsMenu; }

    /** Carries out a settings menu choice (0: dismissed). */
    void handleMenuResult (int itemId);

    /** Enables or disables the Updates tab and repaints the header. */
    void setNavigationEnabled (bool enabled);

    /** The number the Updates tab shows in its badge (none for 0). */
    void setUpdateCount (int count);
    int getUpdateCount() const noexcept                         { return updateCount; }

    /** Where the Updates tab's badge is painted; empty while there is none. */
    juce::Rectangle<int> getUpdateBadgeBounds() const;

    /** Gives the tabs their images for the current view. */
    void updateTabImages (int currentView);

    /** The filter box of the purchased view; the content owns it and keeps its place: while it
        is shown it has a row of its own between the header and the viewport, so the strips
        scroll below it and never under it. */
    void setFilterBox (std::unique_ptr<juce::Component> box);
    juce::Component* getFilterBox() const noexcept              { return filterBox.get(); }

    /** How a settings-menu click shows the menu; tests replace it to pick an item. */
    std::function<int (const juce::PopupMenu&, juce::Component& target)> showMenu;

    /** Opens the settings dialog from the menu (the controller's openSettingsDialog). */
    std::function<void()> onShowSettings;

    enum ButtonIndex { settingsButton, purgeButton, homeTab, purchasedTab, searchTab, updatesTab, numButtons };
    HandImageButton& getButton (int index) noexcept             { return buttons[index]; }

    /** Whether the purge button is shown: a default stage area or TRASH on. */
    bool isPurgeButtonShown() const;

    static constexpr int startUpTimerId = 5;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerId) override;

    /** Places the status bar between the tab row and the header's buttons, as wide as its
        text (wrapped into more lines where the room is short). */
    void layOutStatusBar();
    static constexpr int minimumStatusWidth = 200, narrowestStatusWidth = 150;

    /** False while the window is too narrow for the tab row in the header (it then lies under it). */
    bool areTabsInHeader() const noexcept                       { return tabsInHeader; }

    /** The window's shortcuts: Ctrl+F goes to the search view and puts the keyboard into its
        search box, F5 refreshes the current view (both ignored while the program is busy);
        Page Up/Down, the arrow keys, Home and End scroll the view. True when the key was used. */
    bool handleShortcut (const juce::KeyPress& key);

    /** Tab's order (see setUp); the control it reaches in the view is scrolled into sight. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Keys no child took come here, from the content's children or from the window. */
    bool keyPressed (const juce::KeyPress& key) override      { return handleShortcut (key); }

private:
    void setUp (juce::DocumentWindow* mainWindow, bool runStartUp);
    void componentVisibilityChanged (juce::Component&) override     { resized(); }
    void tabClicked (int view);

    /** The height of the filter row: the box with a margin above and below it. */
    static constexpr int filterRowMargin = 10;

    /** Whether the tabs fit in the header beside the vendor label; otherwise they have a row
        of their own under it, with this margin above and below. */
    bool tabsInHeader = true;
    static constexpr int tabRowMargin = 6;
    void focusSearchBox();
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override     { return handleShortcut (key); }

    juce::DocumentWindow* window = nullptr;
    juce::Viewport viewport;
    std::unique_ptr<Orvelant> controller;
    HandImageButton buttons[numButtons];
    juce::PopupMenu settingsMenu;
    std::unique_ptr<Header> header;
    std::unique_ptr<juce::Component> filterBox;
    int updateCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
