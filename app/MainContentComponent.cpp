/*
 * Builds the main window's content around one controller, which is both the component scrolled in
 * the viewport and the holder of the settings, skin images and flags used here. setUp() connects
 * the two, and buttons, keys and menu choices then end in calls on the controller. Layout runs
 * through resized(), in a fixed order: header, right-hand buttons, tab row, filter row, viewport,
 * status bar, and last the view itself. Showing or hiding the filter box comes back to resized()
 * through a component listener. The destructor undoes the connections before it lets the
 * controller go.
 */
#include "MainContentComponent.h"
#include "ui/FocusRound.h"
#include "ui/SearchBoxStrip.h"
#include "OrvelantMainProgressBar.h"
#include "settings/AppFolders.h"
#include "ui/FilterBox.h"
#include "ui/OrvelantLookAndFeelSearch.h"
#include "server/Session.h"

namespace
{
    // Ties a tab's index in the buttons array to the view it opens. Focus order, images, layout
    // and clicks all loop over this table, so the order of its rows is the order on screen and
    // under the Tab key.
    struct TabInfo
    {
        int button, view;
        const char* image;
        const char* imageOn;
        const char* logText;
    };

    // Left to right.
    const TabInfo tabs[] = {
        { MainContentComponent::homeTab,      Orvelant::homeView,      "home.png",      "home_on.png",      "<Home> button clicked" },
        { MainContentComponent::purchasedTab, Orvelant::purchasedView, "purchased.png", "purchased_on.png", "<Purchased> button clicked" },
        { MainContentComponent::searchTab,    Orvelant::searchView,    "search.png",    "search_on.png",    "<Search> button clicked" },
        { MainContentComponent::updatesTab,   Orvelant::updatesView,   "updates.png",   "updates_on.png",   "<Updates> button clicked" } };
}

MainContentComponent::MainContentComponent (juce::DocumentWindow* mainWindow)
    : controller (std::make_unique<Orvelant>())
{
    setUp (mainWindow, true);
}

MainContentComponent::MainContentComponent (juce::DocumentWindow* mainWindow, const juce::String& programFolder, bool runStartUp)
    : controller (std::make_unique<Orvelant> (programFolder))
{
    setUp (mainWindow, runStartUp);
}

// Shared by both constructors. The controller exists already, but its pointers to the window,
// content and viewport are set here, before the header and the layout make use of it.
void MainContentComponent::setUp (juce::DocumentWindow* mainWindow, bool runStartUp)
{
    window = mainWindow;
    controller->mainWindow = mainWindow;

    // Keys that reach the window while nothing in it has the keyboard focus.
    if (window != nullptr)
        window->addKeyListener (this);
    controller->content = this;
    controller->viewport = &viewport;

    header = std::make_unique<Header> (*controller);
    // The header has to exist by now: the change of size calls resized(), which places it.
    setBounds (10, 10, 10, 10);    // the window sizes the content afterwards

    addAndMakeVisible (*header);
    addChildComponent (controller->getStatusBar());
    controller->getStatusBar().onTextChanged = [this] { layOutStatusBar(); };
    addAndMakeVisible (viewport);

    for (auto& b : buttons)
        addAndMakeVisible (b);

    setNavigationEnabled (false);

    // The purchased view's filter: shown only while that view is.
    setFilterBox (std::make_unique<FilterBox> (*controller));
    // setFilterBox() makes the box visible, so it is hidden again afterwards.
    filterBox->setVisible (false);

    for (auto& b : buttons)
        b.addListener (this);

    // Tab goes round the window: the view tabs, the filter box, the view's controls from top to
    // bottom, then the header's buttons.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // Counting starts at 1 because JUCE reads 0 as no explicit order. The tabs get 1 to 4, the
    // filter box 5, the viewport 6, purge 7 and settings 8.
    int order = 1;

    for (auto& tab : tabs)
        buttons[tab.button].setExplicitFocusOrder (order++);

    filterBox->setExplicitFocusOrder (order++);
    viewport.setExplicitFocusOrder (order++);
    viewport.setWantsKeyboardFocus (false);     // its controls take the focus, not the frame
    buttons[purgeButton].setExplicitFocusOrder (order++);
    buttons[settingsButton].setExplicitFocusOrder (order++);

    auto& images = *controller;

    if (images.getSkinImage ("settings.png").isValid())
        buttons[settingsButton].setImage (images.getSkinImage ("settings.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);

    if (images.getSkinImage ("purge.png").isValid())
        buttons[purgeButton].setImage (images.getSkinImage ("purge.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);

    // The false keeps ownership here: the viewport must not delete the controller, which the
    // unique_ptr holds.
    viewport.setViewedComponent (controller.get(), false);
    // Narrower than the strips (a tiling window manager, a small screen): the content scrolls
    // sideways, so the buttons at the strips' right end stay in reach.
    viewport.setScrollBarsShown (true, true);

    onShowSettings = [this] { controller->openSettingsDialog(); };
    header->onSupportRequested = [this] { controller->showSupportDialog(); };

    buildSettingsMenu();
    controller->setCurrentView (Orvelant::homeView);

    // A timer rather than a direct call, so the start-up sequence runs from the message loop,
    // after the constructor has returned.
    if (runStartUp)
        startTimer (startUpTimerId, 100);
}

// The order matters: whatever refers to the controller is detached or destroyed first, and the
// controller itself goes last.
MainContentComponent::~MainContentComponent()
{
    stopTimer (startUpTimerId);

    if (window != nullptr)
    {
        window->removeKeyListener (this);

        // The settings belong to the controller, so the geometry has to be stored before it is
        // reset below.
        auto& s = controller->settings;
        s.mainWindowLeft = window->getX();
        s.mainWindowTop = window->getY();
        s.mainWindowWidth = window->getWidth();
        s.mainWindowHeight = window->getHeight();
    }

    // Without the listener, nothing that happens to the box from here on can call back into
    // resized(), which needs the header.
    if (filterBox != nullptr)
        filterBox->removeComponentListener (this);

    // The box uses a look-and-feel obtained from the controller and the header holds a reference
    // to it, so both go while it is still alive.
    filterBox.reset();
    removeChildComponent (header.get());
    header.reset();
    // The callback captures this content, and the status bar is the controller's, so it could
    // otherwise call into a content that is being destroyed.
    controller->getStatusBar().onTextChanged = nullptr;
    removeChildComponent (&controller->getStatusBar());
    viewport.setViewedComponent (nullptr, false);
    // Cleared so that the controller's own destruction doesn't find a content or viewport that is
    // on its way out.
    controller->content = nullptr;
    controller->viewport = nullptr;
    controller.reset();
}

//==============================================================================
void MainContentComponent::buildSettingsMenu()
{
    juce::PopupMenu help;
    help.addItem (userManualId, "User Manual");
    help.addItem (aboutId, "About...");

    // Items are appended, so without this a second call would double the menu.
    settingsMenu.clear();
    // The name becomes part of the label's text here; a later change of user shows only after
    // another call.
    settingsMenu.addItem (logoutId, "Logout (" + controller->settings.userName + ")");
    settingsMenu.addItem (settingsId, "Settings");
    settingsMenu.addSeparator();
    settingsMenu.addSubMenu ("Help", help);
    settingsMenu.addSeparator();
    settingsMenu.addItem (exitId, "Exit");
}

void MainContentComponent::setNavigationEnabled (bool enabled)
{
    buttons[updatesTab].setEnabled (enabled);
    header->repaint();
}

void MainContentComponent::updateTabImages (int currentView)
{
    for (auto& tab : tabs)
    {
        auto image = controller->getSkinImage (tab.view == currentView ? tab.imageOn : tab.image);
        buttons[tab.button].setImage (image, Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    }

    // The layout adds up the tab buttons' widths, so the row is centred anew once the images have
    // been exchanged.
    resized();
}

// Takes ownership of the box and drops the previous one. It may be something other than a
// FilterBox, which is why the code that needs the editor casts and checks for null.
void MainContentComponent::setFilterBox (std::unique_ptr<juce::Component> box)
{
    if (filterBox != nullptr)
        filterBox->removeComponentListener (this);

    filterBox = std::move (box);

    if (filterBox != nullptr)
    {
        // Listening starts before the box is shown, so that its changes of visibility reach
        // resized() and move the viewport.
        filterBox->addComponentListener (this);
        filterBox->setLookAndFeel (&controller->getSearchLookAndFeel());
        addAndMakeVisible (*filterBox);
        // Needed for a box that was visible already, since JUCE reports no change for it.
        resized();
    }
}

// Read afresh on each layout, so a change to either setting shows with the next resized().
bool MainContentComponent::isPurgeButtonShown() const
{
    return controller->settings.stageAreaPath == AppFolders::getDefaultStageArea() || controller->settings.trash;
}

void MainContentComponent::setUpdateCount (int count)
{
    if (count == updateCount)
        return;

    updateCount = count;
    // With a count of 0 the empty string leaves the tab without a tooltip.
    buttons[updatesTab].setTooltip (count == 1 ? juce::String ("1 update available")
                                  : count > 1  ? juce::String (count) + " updates available"
                                               : juce::String());
    // The whole content is repainted, which also removes the old badge where the new one is
    // narrower or gone.
    repaint();
}

juce::Rectangle<int> MainContentComponent::getUpdateBadgeBounds() const
{
    if (updateCount <= 0)
        return {};

    // A round badge right after the tab's caption, wider for longer numbers.
    const auto& tab = buttons[updatesTab];
    // The text is measured in the 12-pixel bold font that paintOverChildren() draws with, plus 8
    // pixels of padding: 7 pixels of text give the minimum of 16, a circle, and 20 give 28. Beside
    // a tab that ends at 580 with its centre at 40, the badge starts at 582, 32.
    const auto text = juce::String (updateCount);
    const auto height = 16;
    const auto width = juce::jmax (height, juce::Font ((float) height - 4, juce::Font::bold).getStringWidth (text) + 8);
    return { tab.getRight() + 2, tab.getBounds().getCentreY() - height / 2, width, height };
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    // A row of its own for the tabs: closed by a light line like the header's.
    if (! tabsInHeader)
    {
        // With a header 60 high and tabs 30 high, the tabs start at 66 and end at 96, so bottom is
        // 102 and the line is drawn at 101, right above where the rest begins.
        auto bottom = buttons[homeTab].getBottom() + tabRowMargin;
        g.setColour (juce::Colour (211, 211, 211));
        g.fillRect (0, bottom - 1, getWidth(), 1);
    }
}

// The badge can lie over the header, a child component that would cover it if it were drawn in
// paint().
void MainContentComponent::paintOverChildren (juce::Graphics& g)
{
    auto badge = getUpdateBadgeBounds();

    if (badge.isEmpty())
        return;

    g.setColour (juce::Colour (0xffd9412f));
    g.fillRoundedRectangle (badge.toFloat(), (float) badge.getHeight() / 2.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) badge.getHeight() - 4, juce::Font::bold));
    g.drawText (juce::String (updateCount), badge, juce::Justification::centred, false);
}

// Each step uses positions set by the one before, so the order has to stay: the tabs need the
// buttons' left edge, the viewport needs the tab row, and the status bar needs both tabs and
// buttons.
void MainContentComponent::resized()
{
    auto w = getWidth(), h = getHeight();
    auto H = controller->getHeaderHeight();

    header->setBounds (0, 0, w, H);

    auto settingsImage = controller->getSkinImage ("settings.png");
    auto purgeImage = controller->getSkinImage ("purge.png");
    auto settingsX = w - settingsImage.getWidth() - 11;
    auto& settings = buttons[settingsButton];
    settings.setBounds (settingsX, H / 3 - 2, settingsImage.getWidth(), settingsImage.getHeight());

    auto purgeShown = isPurgeButtonShown();
    // Set before layOutStatusBar(), which looks at this visibility to find the button it must stop
    // at.
    buttons[purgeButton].setVisible (purgeShown);
    buttons[purgeButton].setBounds (settingsX - purgeImage.getWidth() - 5, H / 3 - 2, purgeImage.getWidth(), purgeImage.getHeight());

    // The tab row, centred, 5 pixels between the tabs.
    int rowWidth = 0, rowHeight = 0;

    for (auto& tab : tabs)
    {
        rowWidth += buttons[tab.button].getWidth();
        rowHeight = juce::jmax (rowHeight, buttons[tab.button].getHeight());
    }

    // Gaps lie between tabs only: four tabs of 100 make 400 + 3 * 5 = 415.
    rowWidth += 5 * (juce::numElementsInArray (tabs) - 1);

    // In the header, centred, unless that runs into the vendor label: then right after it. A
    // window too narrow for the row between the label and the header's buttons shows it in a
    // row of its own under the header.
    auto labelRight = header->getVendorLabelRight();
    auto buttonsLeft = purgeShown ? buttons[purgeButton].getX() : settingsX;
    // A row of 415 in a window of 1000 is centred at 292; a label ending at 300 pushes it to 320.
    // It then ends at 735 and stays in the header if the buttons start at 745 or later.
    auto x = labelRight > 0 ? juce::jmax ((w - rowWidth) / 2, labelRight + 20) : (w - rowWidth) / 2;
    tabsInHeader = x + rowWidth + 10 <= buttonsLeft;
    auto tabsY = juce::jmax (3, (H - rowHeight) / 2);

    if (! tabsInHeader)
    {
        // Under the header the label is no longer in the way, so the row is centred again, at
        // least 5 pixels from the left edge.
        x = juce::jmax (5, (w - rowWidth) / 2);
        tabsY = H + tabRowMargin;
    }

    for (auto& tab : tabs)
    {
        auto& b = buttons[tab.button];
        b.setTopLeftPosition (x, tabsY);
        x += b.getWidth() + 5;
    }

    // The purchased view's filter has its own row above the strips, under the tabs' row if any.
    const auto top = tabsInHeader ? H : H + rowHeight + 2 * tabRowMargin;
    const auto filterShown = filterBox != nullptr && filterBox->isVisible();
    // With top at 60 and a box 24 high, the box lies at 70 and the viewport starts at 60 + 24 + 20
    // = 104. A hidden box takes no room.
    const auto viewTop = filterShown ? top + filterBox->getHeight() + 2 * filterRowMargin : top;
    // A window lower than the rows above the view gives a height of 0 instead of a negative one.
    viewport.setBounds (0, viewTop, w, juce::jmax (0, h - viewTop));

    if (filterBox != nullptr)
        filterBox->setTopLeftPosition ((w - filterBox->getWidth()) / 2, top + filterRowMargin);

    layOutStatusBar();

    // The current view's margins follow the width; the controller takes the content's size.
    controller->layOutView();
}

// Runs from resized() and also by itself whenever the bar's text changes, so it relies on the
// button positions and tabsInHeader left by the last layout.
void MainContentComponent::layOutStatusBar()
{
    auto& bar = controller->getStatusBar();
    const auto H = controller->getHeaderHeight();

    // In the header between the tab row (and its badge) and the header's buttons, as wide as its
    // text needs (at least minimumStatusWidth); where that room is short the text wraps. Where
    // there is hardly any room, it lies under the header at the right, over the view.
    const auto& rightButton = buttons[purgeButton].isVisible() ? buttons[purgeButton] : buttons[settingsButton];
    const auto right = rightButton.getX() - 9;
    // Without a badge its rectangle is empty and its right end 0, so the tab's own edge counts.
    // Without a vendor label the left end is 10.
    const auto left = (tabsInHeader ? juce::jmax (buttons[updatesTab].getRight(), getUpdateBadgeBounds().getRight())
                                    : header->getVendorLabelRight()) + 10;
    const auto room = right - left;
    const auto wanted = juce::jmax (minimumStatusWidth, bar.getWidthForText());

    if (room >= narrowestStatusWidth)
    {
        // The height follows from the width, so the width is settled first. With room for 246 and
        // text that wants 300, the bar becomes 246 wide and its text wraps; in a header 60 high it
        // stays there while it needs 56 or less.
        const auto width = juce::jmin (wanted, room);
        const auto height = bar.getHeightForWidth (width);

        if (height <= H - 4)
        {
            bar.setBounds (right - width, (H - height) / 2, width, height);
            return;
        }
    }

    // Limits the width so the bar starts no further left than 10: with right at 250, a wanted 300
    // becomes 240. Once right falls below 160, the minimum of 150 wins over that margin.
    const auto width = juce::jmin (wanted, juce::jmax (narrowestStatusWidth, right - 10));
    bar.setBounds (right - width, H + 4, width, bar.getHeightForWidth (width));
    // Raises the bar above the viewport it now overlaps; false leaves the keyboard focus where it
    // is.
    bar.toFront (false);
}

//==============================================================================
void MainContentComponent::timerCallback (int timerId)
{
    if (timerId != startUpTimerId)
        return;

    // JUCE timers repeat, so this one is stopped before the sequence runs; otherwise it could fire
    // again if the sequence runs a message loop of its own.
    stopTimer (startUpTimerId);
    controller->runStartUpSequence();
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    controller->log ("MainContentComponent::buttonClicked()");

    if (controller->busyFlag)
    {
        controller->log ("Click ignored (busy)");
        return;
    }

    // The Purchased tab is left out because tabClicked() decides by the box's present visibility
    // whether to show or hide it.
    if (filterBox != nullptr && button != &buttons[purchasedTab])
        filterBox->setVisible (false);

    if (button == &buttons[settingsButton])
    {
        if (controller->startUpFlag)
            return;

        // The call blocks until the menu closes and returns the chosen id, or 0 when it was
        // dismissed, which handleMenuResult() passes over.
        auto result = showMenu ? showMenu (settingsMenu, *button)
                               : settingsMenu.showMenu (juce::PopupMenu::Options().withTargetComponent (button));
        handleMenuResult (result);
        return;
    }

    if (button == &buttons[purgeButton])
    {
        if (controller->startUpFlag)
            return;

        controller->log ("<Purge> button clicked");
        controller->purgeStageArea (controller->settings.stageAreaPath);
        return;
    }

    for (auto& tab : tabs)
        if (button == &buttons[tab.button])
            tabClicked (tab.view);
}

void MainContentComponent::tabClicked (int view)
{
    // A click on Purchased while that view is open toggles its filter box and refreshes nothing.
    if (view == Orvelant::purchasedView && controller->getCurrentView() == Orvelant::purchasedView)
    {
        if (filterBox != nullptr)
        {
            filterBox->setVisible (! filterBox->isVisible());

            if (filterBox->isVisible())
            {
                auto* box = dynamic_cast<FilterBox*> (filterBox.get());

                // A component that isn't a FilterBox just gets the focus. A FilterBox shown again
                // with text still in it applies that text anew, and its editor is focused below.
                if (box == nullptr)
                    filterBox->grabKeyboardFocus();
                else if (box->getEditor().getText().isNotEmpty())
                    box->applyFilter();

                if (box != nullptr)
                    box->focusEditor();
            }
        }

        return;
    }

    if (filterBox != nullptr)
        filterBox->setVisible (false);

    // Clicking the tab of the current view does nothing more; F5 or the logo refreshes it.
    if (view == controller->getCurrentView())
        return;

    for (auto& tab : tabs)
        if (tab.view == view)
            controller->log (tab.logText);

    // Reset before the view changes, so that what the former view left here isn't carried over
    // into the new one.
    controller->viewHistory.clear();
    controller->savedScrollPosition = { -1.0, -1.0 };
    controller->setCurrentView (view);

    if (view == Orvelant::purchasedView)
    {
        // The filter's text is held both here and in the box, so both are emptied before refresh()
        // runs.
        controller->filterText.clear();

        if (auto* box = dynamic_cast<FilterBox*> (filterBox.get()))
            box->setFilterText ({});

        if (filterBox != nullptr)
            filterBox->setVisible (true);
    }

    controller->refresh();

    // The search view is there to type into.
    if (view == Orvelant::searchView)
        focusSearchBox();
}

void MainContentComponent::focusSearchBox()
{
    // With no strip, or one that isn't on screen, the focus stays where it is.
    if (auto* strip = controller->getSearchBoxStrip(); strip != nullptr && strip->isShowing())
        strip->getSearchBox().getEditor().grabKeyboardFocus();
}

namespace
{
    /** The framework's order; what it moves to in the view is scrolled into sight first. */
    struct ScrollingTraverser  : public juce::KeyboardFocusTraverser
    {
        explicit ScrollingTraverser (Orvelant& c)  : controller (c) {}

        juce::Component* getNextComponent (juce::Component* current) override
        {
            return shown (juce::KeyboardFocusTraverser::getNextComponent (current));
        }

        juce::Component* getPreviousComponent (juce::Component* current) override
        {
            return shown (juce::KeyboardFocusTraverser::getPreviousComponent (current));
        }

        // Null means there is nowhere to go and is passed on as it is. Tabs and header buttons
        // come through here too, so scrollIntoView() also receives controls that lie outside the
        // view.
        juce::Component* shown (juce::Component* c)
        {
            if (c != nullptr)
                controller.scrollIntoView (*c);

            return c;
        }

        Orvelant& controller;
    };
}

std::unique_ptr<juce::ComponentTraverser> MainContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ScrollingTraverser> (*controller);
}

bool MainContentComponent::handleShortcut (const juce::KeyPress& key)
{
    // KeyPress compares modifiers exactly, so Ctrl+Shift+F doesn't match; the 0 as text character
    // matches whichever character the key produced.
    const bool search = key == juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0);
    const bool refresh = key == juce::KeyPress (juce::KeyPress::F5Key);

    // Page Up/Down, the arrows, Home and End scroll the view, wherever they reach the window from.
    for (auto code : { juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, juce::KeyPress::upKey,
                       juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey,
                       juce::KeyPress::homeKey, juce::KeyPress::endKey })
        if (key == juce::KeyPress (code))
            return viewport.keyPressed (key);

    // Tab with nothing of the window focused starts the round at the tabs (Shift+Tab at its end);
    // from a focused control the window moves on by itself.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // False leaves the key unused, which lets JUCE move the focus through the traverser.
        if (focused != nullptr && isParentOf (focused))
            return false;

        return FocusRound::start (*this, key.getModifiers().isShiftDown());
    }

    if (! search && ! refresh)
        return false;

    // Scrolling and Tab were dealt with above and keep working while the program is busy. True is
    // returned although nothing is done, so the ignored key isn't offered elsewhere.
    if (controller->busyFlag || controller->startUpFlag)
    {
        controller->log ("Key ignored (busy)");
        return true;
    }

    if (refresh)
    {
        controller->log ("<F5> pressed");
        controller->refresh();
        return true;
    }

    controller->log ("<Ctrl+F> pressed");

    // tabClicked() puts the focus into the search box itself after switching, but returns early
    // when the search view is already open, so that case focuses it directly.
    if (controller->getCurrentView() != Orvelant::searchView)
        tabClicked (Orvelant::searchView);
    else
        focusSearchBox();

    return true;
}

// Logging out and the settings dialog are skipped while the controller is busy, though the choice
// is still logged; exit, manual and about go ahead regardless.
void MainContentComponent::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case logoutId:
            controller->log ("<Logout> menu option selected");

            // Checked here as well as in buttonClicked(), because the flag may change while the
            // menu is open.
            if (! controller->busyFlag)
                controller->logout();

            break;

        case settingsId:
            controller->log ("<Settings> menu option selected");

            if (! controller->busyFlag && onShowSettings)
                onShowSettings();

            break;

        case exitId:
            controller->log ("<Exit> menu option selected");
            controller->requestQuit();
            break;

        case userManualId:
            controller->log ("<Help/User manual> menu option selected");
            controller->openWebAddress (userManualAddress);
            break;

        case aboutId:
            controller->log ("<Help/About> menu option selected");
            controller->showAboutDialog();
            break;

        default:
            break;
    }
}
