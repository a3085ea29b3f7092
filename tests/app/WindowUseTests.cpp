// What a person meets using the window: developers by name, a legible tab row, a status bar
// that shows its whole text, the settings dialog's sizes against its font, the keyboard round
// of every view and dialog, and links that lead somewhere.

#include "app/OrvelantAbout.h"
#include "app/OrvelantMainProgressBar.h"
#include "app/SupportDialog.h"
#include "platform/WineLauncher.h"
#include "platform/WinePaths.h"
#include "server/ChartServerTask.h"
#include "server/ProductInfoServerTask.h"
#include "server/Session.h"
#include "ui/FilterBox.h"
#include "ui/HandLabel.h"
#include "ui/InstallTab.h"
#include "ui/OrvelantLookAndFeel.h"
#include "ui/ProductInfoStrip.h"
#include "ui/ProductInfoSidebar.h"
#include "ui/ProductInfoActionBox.h"
#include "ui/PurchasedProductStrip.h"
#include "ui/SearchBoxStrip.h"
#include "ui/SearchStrip.h"
#include "ui/SettingsDialog.h"
#include "ui/UpdatesProductStrip.h"
#include "scanner/Scanner.h"
#include "MainWindowFixture.h"

using juce::String;

namespace
{
    /** The components of a tree that are of a type, visible ones only. */
    template <typename Type>
    juce::Array<Type*> findAll (juce::Component& root)
    {
        juce::Array<Type*> found;

        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (! c.isShowing())
                return;

            if (auto* t = dynamic_cast<Type*> (&c))
                found.add (t);

            for (auto* child : c.getChildren())
                walk (*child);
        };

        walk (root);
        return found;
    }

    struct WindowUse  : public MainWindowFixture
    {
        /** Presses Tab in a window until the focus comes back to where it started (or a limit);
            the component that had the focus, then those that had it after each press (the
            start again last). */
        juce::Array<juce::Component*> tabRound (juce::Component& inWindow, int limit = 200)
        {
            auto* start = juce::Component::getCurrentlyFocusedComponent();
            juce::Array<juce::Component*> round { start };

            for (int i = 0; i < limit; ++i)
            {
                DialogDriver::press (inWindow, juce::KeyPress (juce::KeyPress::tabKey));
                auto* now = juce::Component::getCurrentlyFocusedComponent();
                round.add (now);

                if (now == start || now == nullptr)
                    break;
            }

            return round;
        }

        /** Gives the component the keyboard focus and waits until the window has it. */
        static bool focus (juce::Component& c)
        {
            c.grabKeyboardFocus();
            return dispatchUntil ([&] { return c.hasKeyboardFocus (false); }, 3000);
        }

        /** The controls of a round in the order given, each once at least. */
        static void expectInOrder (const juce::Array<juce::Component*>& round, juce::Array<juce::Component*> expected,
                                   const String& where)
        {
            int from = 0;

            for (auto* c : expected)
            {
                auto at = round.indexOf (c);
                EXPECT_GE (at, 0) << where << ": " << c->getName() << " (" << typeid (*c).name() << ") is never reached";
                EXPECT_GE (at, from) << where << ": " << c->getName() << " (" << typeid (*c).name() << ") comes too early";
                from = juce::jmax (from, at);
            }
        }

        /** Runs the action with the dialog that opens, then closes the dialog. */
        template <typename Content>
        void inDialog (std::function<void()> openIt, std::function<void (Content&, juce::DialogWindow&)> act)
        {
            bool seen = false;

            dialogs.then ([&] (juce::DialogWindow& dialog)
            {
                seen = true;
                auto* content = dynamic_cast<Content*> (dialog.getContentComponent());
                EXPECT_NE (content, nullptr);

                if (content != nullptr)
                    act (*content, dialog);

                if (dialog.isCurrentlyModal (false))
                    dialog.exitModalState (0);
            });

            openIt();
            EXPECT_TRUE (seen);
        }

        void openSettings()    { content().handleMenuResult (MainContentComponent::settingsId); }
    };
}

//==============================================================================
TEST_F (WindowUse, DevelopersAreShownByTheirNameInEveryView)
{
    // The home view is the first: its rows name the developers before any other view was asked.
    openLoggedIn();
    auto& c = controller();

    const std::map<String, String> developerOf { { "VELTA-HERON", "Aldermoor Labs" }, { "VELTA-RAVEN", "Brenholt Audio" },
                                                 { "S3-BRASS", "Brenholt Audio" } };

    auto expectNames = [&] (int view, const String& where)
    {
        int checked = 0;

        for (auto* row : stripsOf<SearchStrip> (c, view))
        {
            auto& developer = row->getEntry().developer;
            EXPECT_FALSE (developer.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ-_")) << where << ": " << developer;

            if (auto known = developerOf.find (row->getEntry().itemId); known != developerOf.end())
            {
                EXPECT_EQ (developer, known->second) << where << " " << row->getEntry().itemId;
                ++checked;
            }
        }

        EXPECT_GT (checked, 0) << where;
    };

    expectNames (Orvelant::homeView, "home");

    // The suggestions of the search view are chart rows too; search hits name theirs anyway.
    clickTab (MainContentComponent::searchTab);
    expectNames (Orvelant::searchView, "suggestions");

    c.settings.searchTerm = "Heron";
    c.refresh();
    idle();
    expectNames (Orvelant::searchView, "search hits");

    // The product page and the purchased list say the same.
    c.openProductInfo ("VELTA-HERON");
    idle();
    auto* page = c.getProductInfoStrip();
    ASSERT_NE (page, nullptr);
    ASSERT_NE (page->getSidebar().getWebsiteLink(), nullptr);
    EXPECT_EQ (page->getSidebar().getWebsiteLink()->getText(), "Aldermoor Labs Website");

    clickTab (MainContentComponent::purchasedTab);

    for (auto* row : stripsOf<PurchasedProductStrip> (c, Orvelant::purchasedView))
        if (auto known = developerOf.find (row->getItem().itemId); known != developerOf.end())
            EXPECT_EQ (row->getItem().developer, known->second);

    // An id that no record names stays what the store sent.
    EXPECT_EQ (c.getDeveloperName ("NOBODY"), "NOBODY");
    EXPECT_EQ (c.getDeveloperName ("aldermoor"), "Aldermoor Labs") << "ids are compared ignoring case";
}

//==============================================================================
TEST_F (WindowUse, TabRowIsLegibleAndComfortablyClickable)
{
    openLoggedIn();
    auto& c = controller();
    const auto H = c.getHeaderHeight();

    for (auto width : { 1100, 800 })
    {
        window->setSize (width, 700);
        idle();
        EXPECT_EQ (content().areTabsInHeader(), width == 1100);

        for (auto tab : { MainContentComponent::homeTab, MainContentComponent::purchasedTab,
                          MainContentComponent::searchTab, MainContentComponent::updatesTab })
        {
            auto& b = content().getButton (tab);

            // A target of at least 24 pixels each way, inside the header clear of its edges and
            // its buttons, or (a narrow window) in a row of its own above the view.
            EXPECT_GE (b.getHeight(), 24) << tab;
            EXPECT_GE (b.getWidth(), 60) << tab;
            EXPECT_LE (b.getRight(), content().getWidth()) << tab << " at " << width;

            for (auto button : { MainContentComponent::settingsButton, MainContentComponent::purgeButton })
                if (content().getButton (button).isVisible())
                    EXPECT_FALSE (b.getBounds().intersects (content().getButton (button).getBounds())) << tab << " at " << width;

            if (content().areTabsInHeader())
            {
                EXPECT_GE (b.getY(), 8) << tab;
                EXPECT_LE (b.getBottom(), H - 8) << tab;
            }
            else
            {
                EXPECT_GE (b.getY(), H) << tab;
                EXPECT_LE (b.getBottom(), content().getViewport().getY()) << tab;
            }
        }
    }

    // Dark captions on white, and a selected tab that looks different from the others.
    auto darkest = [] (const juce::Image& image)
    {
        float least = 1.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto p = image.getPixelAt (x, y); p.getAlpha() > 200)
                    least = juce::jmin (least, p.getBrightness());

        return least;
    };

    for (auto* name : { "home", "purchased", "search", "updates" })
    {
        auto normal = c.getSkinImage (String (name) + ".png");
        auto selected = c.getSkinImage (String (name) + "_on.png");
        ASSERT_TRUE (normal.isValid() && selected.isValid()) << name;
        EXPECT_LT (darkest (normal), 0.3f) << name << ": the caption is too light to read";
        EXPECT_EQ (normal.getBounds(), selected.getBounds()) << name << ": the row does not move when the view changes";

        int differing = 0;

        for (int y = 0; y < normal.getHeight(); ++y)
            for (int x = 0; x < normal.getWidth(); ++x)
                differing += normal.getPixelAt (x, y) != selected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_GT (differing, normal.getWidth() * normal.getHeight() / 4) << name << ": the selected tab hardly differs";
    }

    // A click anywhere on a tab switches the view.
    DialogDriver::clickAt (content().getButton (MainContentComponent::searchTab), { 3, 3 });
    idle();
    EXPECT_EQ (c.getCurrentView(), Orvelant::searchView);
}

TEST_F (WindowUse, StatusBarShowsItsWholeText)
{
    openLoggedIn();
    auto& c = controller();
    auto& bar = c.getStatusBar();

    for (auto width : { 1100, 800 })
    {
        window->setSize (width, 700);
        idle();

        for (auto* text : { "Searching", WineLauncher::preparingText, "Connecting to the server" })
        {
            c.showStatus (text);

            // Every line fits inside the frame; the bar stays in the header, clear of its buttons.
            for (auto& line : bar.getTextLines (bar.getWidth()))
                EXPECT_LE (OrvelantStrip::getTextWidth (c.getLoadedFont (Orvelant::textFont), line), bar.getWidth() - 16)
                    << text << " at " << width;

            EXPECT_GE (bar.getHeight(), bar.getHeightForWidth (bar.getWidth())) << text;
            EXPECT_TRUE (content().getLocalBounds().contains (bar.getBounds())) << text << " at " << width;

            // Over the view when it reaches into it, not hidden behind it.
            if (bar.getBounds().intersects (content().getViewport().getBounds()))
                EXPECT_GT (content().getIndexOfChildComponent (&bar), content().getIndexOfChildComponent (&content().getViewport()))
                    << text << " at " << width;
            EXPECT_LE (bar.getRight(), content().getButton (MainContentComponent::settingsButton).getX());

            if (content().getButton (MainContentComponent::purgeButton).isVisible())
                EXPECT_LE (bar.getRight(), content().getButton (MainContentComponent::purgeButton).getX());

            // It covers neither a tab nor the vendor label.
            for (auto tab : { MainContentComponent::homeTab, MainContentComponent::purchasedTab,
                              MainContentComponent::searchTab, MainContentComponent::updatesTab })
                EXPECT_FALSE (bar.getBounds().intersects (content().getButton (tab).getBounds())) << text << " at " << width;

            const juce::Rectangle<int> label (Header::vendorX, Header::vendorY, content().getHeader().getVendorLabelRight() - Header::vendorX, 16);
            EXPECT_FALSE (bar.getBounds().intersects (label)) << text << " at " << width;

            if (juce::String (text) == WineLauncher::preparingText)
                saveScreenshot ("status-wine-" + String (width) + ".png");
        }

        c.hideStatus();
    }
}

//==============================================================================
TEST_F (WindowUse, SettingsDialogSizesFollowTheFont)
{
    openLoggedIn();
    auto* font = controller().getLoadedFont (Orvelant::textFont);
    ASSERT_NE (font, nullptr);
    const auto line = OrvelantStrip::getLineHeight (font);

    // Enough factory paths that the list scrolls.
    for (int i = 0; i < 12; ++i)
        controller().getScanner().addSearchPath ("c:\\Factory\\Folder " + String (i), true, FactoryVst3, true, 0);

    inDialog<SettingsDialog> ([this] { openSettings(); }, [&] (SettingsDialog& d, juce::DialogWindow& dialog)
    {
        // The tab captions: whole, between the tab's slanted edges.
        auto& bar = d.getTabs().getTabbedButtonBar();
        auto* lf = dynamic_cast<OrvelantLookAndFeel*> (&d.getLookAndFeel());
        ASSERT_NE (lf, nullptr);

        for (int i = 0; i < bar.getNumTabs(); ++i)
        {
            auto* tab = bar.getTabButton (i);
            auto caption = lf->getTabCaptionArea (*tab);
            auto active = tab->getActiveArea();
            const auto slant = lf->getTabButtonOverlap (bar.getHeight());
            EXPECT_EQ (caption.getWidth(), font->getStringWidth (tab->getButtonText()));
            EXPECT_GE (caption.getX(), active.getX() + slant) << tab->getButtonText();
            EXPECT_LE (caption.getRight(), active.getRight() - slant) << tab->getButtonText();
            EXPECT_GE (caption.getY(), active.getY()) << tab->getButtonText();
            EXPECT_LE (caption.getBottom(), active.getBottom()) << tab->getButtonText();
        }

        // Search paths: rows as high as a line and a margin; the factory list shows whole rows;
        // the buttons are usable targets with room for their glyphs.
        auto& factory = d.getSearchTab().getFactoryList();
        auto& user = d.getSearchTab().getUserList();
        EXPECT_GE (factory.getRowHeight(), line + 6);

        auto& box = factory.getListBox();
        auto shown = box.getViewport()->getMaximumVisibleHeight();
        EXPECT_EQ (shown % factory.getRowHeight(), 0) << "a row is cut: " << shown << " of rows of " << factory.getRowHeight();
        EXPECT_LE (factory.getBottom(), user.getY());

        for (auto* b : { &user.getAddButton(), &user.getRemoveButton(), &user.getRemoveAllButton() })
        {
            EXPECT_GE (b->getWidth(), 24) << b->getButtonText();
            EXPECT_GE (b->getHeight(), 24) << b->getButtonText();
            EXPECT_GE (b->getHeight(), line + 8) << b->getButtonText();
            EXPECT_TRUE (user.getLocalBounds().contains (b->getBounds())) << b->getButtonText();
            EXPECT_LE (b->getBounds().translated (user.getX(), user.getY()).getBottom(), d.getSearchTab().getHeight());
        }

        ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("settings-search-paths-many.png"));

        // Installation: the folder fields as high as a line of their font with its descenders,
        // the "..." buttons as wide as the field is high, and all of it inside the tab.
        d.getTabs().setCurrentTabIndex (1);
        auto& install = d.getInstallTab();

        for (int i = 0; i < InstallTab::numFolders; ++i)
        {
            auto& chooser = install.getChooser (i);
            EXPECT_GE (chooser.getEditor().getHeight(), line + 4) << i;
            EXPECT_GE (chooser.getBrowseButton().getWidth(), juce::jmax (24, chooser.getHeight())) << i;
            EXPECT_GE (chooser.getBrowseButton().getHeight(), 24) << i;
            EXPECT_LE (chooser.getBottom(), install.getPurgeButton().getY()) << i;
        }

        EXPECT_LE (install.getInterfaceScaleBox().getBottom(), install.getHeight());
    });
}

TEST_F (WindowUse, InstallationFoldersAreShownInHostFormAndKeptInWindowsForm)
{
    openLoggedIn();
    auto picked = WinePaths::getDriveC().getChildFile ("Program Files/Common Files/VST3 Picked");
    ASSERT_TRUE (picked.createDirectory());
    const auto pickedWindows = WinePaths::toWindows (picked);

    inDialog<SettingsDialog> ([this] { openSettings(); }, [&] (SettingsDialog& d, juce::DialogWindow&)
    {
        d.getTabs().setCurrentTabIndex (1);
        auto& install = d.getInstallTab();

        // Whatever the setting holds is shown as this computer names it; the tooltip says the
        // Windows form, which is what is kept.
        for (int i = 0; i < InstallTab::numFolders; ++i)
        {
            auto& chooser = install.getChooser (i);
            const auto kept = controller().settings.*InstallTab::folderSetting (i);

            if (kept.isEmpty())
                continue;

            EXPECT_TRUE (chooser.getEditor().getText().startsWith ("/")) << chooser.getEditor().getText();
            EXPECT_EQ (chooser.getEditor().getText().trimCharactersAtEnd ("/"), WinePaths::toHost (kept).getFullPathName());
            EXPECT_EQ (chooser.getText(), kept) << "read back in the form it was given";
            EXPECT_TRUE (chooser.getTooltip().contains ("Windows path: " + kept)) << chooser.getTooltip();
        }

        // A folder picked in the chooser shows as picked, and is kept in Windows form.
        auto& vst3 = install.getChooser (InstallTab::vst3x64);
        controller().folderChooser = [&] (const String&, const String&) { return pickedWindows; };
        DialogDriver::click (vst3.getBrowseButton());
        EXPECT_EQ (vst3.getEditor().getText(), picked.getFullPathName() + "/");
        EXPECT_EQ (vst3.getText(), pickedWindows + "\\");

        // A folder typed in host form or in Windows form is kept in Windows form.
        struct Case { String typed, kept; };
        const Case cases[] = { { picked.getFullPathName(), pickedWindows },
                               { picked.getFullPathName() + "/", pickedWindows + "\\" },
                               { "c:\\Typed\\Here", "c:\\Typed\\Here" },
                               { "/opt/Plug-ins", "z:\\opt\\Plug-ins" },
                               { "", "" } };

        for (auto& typed : cases)
        {
            vst3.getEditor().setText (typed.typed, false);
            EXPECT_EQ (vst3.getText(), typed.kept) << typed.typed;
        }

        vst3.getEditor().setText (picked.getFullPathName(), false);
        DialogDriver::click (d.getSaveButton());
    });

    EXPECT_EQ (controller().settings.vst3x64PluginPath, pickedWindows + "\\");
}

//==============================================================================
TEST_F (WindowUse, TabGoesRoundEveryViewInReadingOrder)
{
    openLoggedIn();
    auto& c = controller();
    auto& tabs = content();
    window->setSize (1100, 700);
    idle();

    juce::Array<juce::Component*> tabRow { &tabs.getButton (MainContentComponent::homeTab), &tabs.getButton (MainContentComponent::purchasedTab),
                                           &tabs.getButton (MainContentComponent::searchTab), &tabs.getButton (MainContentComponent::updatesTab) };

    // With nothing focused, Tab starts at the first tab.
    juce::Component::unfocusAllComponents();
    DialogDriver::press (*window, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (dispatchUntil ([&] { return tabRow[0]->hasKeyboardFocus (false); }, 3000));

    auto roundOf = [&] (int view, const String& name)
    {
        EXPECT_TRUE (focus (*tabRow[0])) << name;
        auto round = tabRound (*window);
        EXPECT_EQ (round.getLast(), tabRow[0]) << name << ": the round comes back to its start";

        // The tab row first, the header's settings button last, the view's controls between,
        // from top to bottom, each scrolled into sight when it was reached.
        auto expected = tabRow;
        expected.removeRange (0, 1);
        expectInOrder (round, expected, name);
        EXPECT_EQ (round.indexOf (&tabs.getButton (MainContentComponent::settingsButton)), round.size() - 2) << name;

        int lastY = -1;

        // (the product page reads in two columns: see its own order below)
        for (auto* comp : round)
        {
            if (view == Orvelant::productInfoView)
                break;

            if (comp == nullptr || ! c.isParentOf (comp))
                continue;

            auto y = c.getLocalArea (comp, comp->getLocalBounds()).getY();
            EXPECT_GE (y, lastY - 40) << name << ": the round goes back up to " << comp->getName() << " (" << typeid (*comp).name()
                                      << ") in " << typeid (*comp->getParentComponent()).name();
            lastY = juce::jmax (lastY, y);
        }

        return round;
    };

    // The focus of a control below the window's bottom scrolls the view to it.
    {
        clickTab (MainContentComponent::homeTab);
        auto rows = stripsOf<SearchStrip> (c, Orvelant::homeView);
        ASSERT_FALSE (rows.isEmpty());
        auto* lastName = &rows.getLast()->getNameLabel();
        ASSERT_TRUE (focus (*tabRow[0]));

        for (int i = 0; i < 200 && ! lastName->hasKeyboardFocus (false); ++i)
            DialogDriver::press (*window, juce::KeyPress (juce::KeyPress::tabKey));

        ASSERT_TRUE (lastName->hasKeyboardFocus (false));
        auto area = c.getLocalArea (lastName, lastName->getLocalBounds());
        EXPECT_TRUE (content().getViewport().getViewArea().contains (area)) << area.toString() << " outside "
                                                                            << content().getViewport().getViewArea().toString();
    }

    clickTab (MainContentComponent::homeTab);
    auto home = roundOf (Orvelant::homeView, "home");

    for (auto* row : stripsOf<SearchStrip> (c, Orvelant::homeView))
        expectInOrder (home, { &row->getNameLabel() }, "home row " + row->getEntry().itemId);

    clickTab (MainContentComponent::purchasedTab);
    auto purchased = roundOf (Orvelant::purchasedView, "purchased");
    auto* filter = dynamic_cast<FilterBox*> (content().getFilterBox());
    ASSERT_NE (filter, nullptr);
    EXPECT_EQ (purchased.indexOf (&filter->getEditor()), purchased.indexOf (tabRow[3]) + 1) << "the filter right after the tabs";

    for (auto* row : stripsOf<PurchasedProductStrip> (c, Orvelant::purchasedView))
        for (auto* control : { (juce::Component*) &row->getNameLabel(), (juce::Component*) &row->getComboBox(),
                               (juce::Component*) &row->getInstallButton() })
            if (control->isShowing())
                EXPECT_GE (purchased.indexOf (control), 0) << "purchased row " << row->getItem().itemId;

    clickTab (MainContentComponent::searchTab);
    auto search = roundOf (Orvelant::searchView, "search");
    auto* searchBox = c.getSearchBoxStrip();
    ASSERT_NE (searchBox, nullptr);
    expectInOrder (search, { &searchBox->getSearchBox().getEditor() }, "search box");

    for (auto* row : stripsOf<SearchStrip> (c, Orvelant::searchView))
        expectInOrder (search, { &searchBox->getSearchBox().getEditor(), &row->getNameLabel() }, "search row");

    clickTab (MainContentComponent::updatesTab);
    roundOf (Orvelant::updatesView, "updates");

    // The product page: back, its action, its links, its related rows.
    clickTab (MainContentComponent::homeTab);
    c.openProductInfo ("VELTA-RAVEN");
    idle();
    auto* page = c.getProductInfoStrip();
    ASSERT_NE (page, nullptr);
    auto product = roundOf (Orvelant::productInfoView, "product info");
    juce::Array<juce::Component*> pageControls { &page->getGoBackLabel(), &page->getActionBox().getButton() };

    for (auto* link : { page->getSidebar().getWebsiteLink(), page->getSidebar().getManualLink() })
        if (link != nullptr)
            pageControls.add (link);

    expectInOrder (product, pageControls, "product info");

    for (auto* row : findAll<SearchStrip> (page->getSidebar()))
        expectInOrder (product, { pageControls.getLast(), &row->getNameLabel() }, "related " + row->getEntry().itemId);

    // Return on a focused link does what a click does.
    ASSERT_TRUE (focus (page->getGoBackLabel()));
    DialogDriver::press (*window, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (dispatchUntil ([&] { return c.getCurrentView() == Orvelant::homeView; }, 5000));
    idle();
}

TEST_F (WindowUse, TabGoesRoundEveryDialog)
{
    openLoggedIn();

    auto tab = [] (juce::DialogWindow& d) { DialogDriver::press (d, juce::KeyPress (juce::KeyPress::tabKey)); };

    /** From nothing focused, Tab reaches the first control; then the whole round. */
    auto roundIn = [&] (juce::DialogWindow& d)
    {
        juce::Component::unfocusAllComponents();
        tab (d);
        dispatchUntil ([] { auto* f = juce::Component::getCurrentlyFocusedComponent(); return f != nullptr; }, 3000);
        EXPECT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << d.getName();
        return tabRound (d);
    };

    inDialog<SettingsDialog> ([this] { openSettings(); }, [&] (SettingsDialog& s, juce::DialogWindow& d)
    {
        auto& bar = s.getTabs().getTabbedButtonBar();
        auto& user = s.getSearchTab().getUserList();
        auto searchRound = roundIn (d);
        expectInOrder (searchRound, { bar.getTabButton (0), bar.getTabButton (1), &user.getListBox(), &user.getAddButton(),
                                      &user.getRemoveButton(), &user.getRemoveAllButton(), &s.getSaveButton(), &s.getCancelButton() },
                       "settings, search paths");

        // Return on the second caption shows its tab; the round then goes through its controls.
        ASSERT_TRUE (focus (*bar.getTabButton (1)));
        DialogDriver::press (d, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (dispatchUntil ([&] { return s.getTabs().getCurrentTabIndex() == 1; }, 3000));
        dispatchUntil ([] { return false; }, 100);   // (the tab's own focus on its first field)
        EXPECT_TRUE (d.isCurrentlyModal (false)) << "Return on a caption does not save";

        auto& install = s.getInstallTab();
        ASSERT_TRUE (focus (*bar.getTabButton (1)));
        auto installRound = tabRound (d);
        juce::Array<juce::Component*> controls;

        for (int i = 0; i < InstallTab::numOptions; ++i)
            if (i % 3 == 0)
                controls.add (&install.getOption (i));

        controls.add (&install.getEngineTypeBox());
        controls.add (&install.getFormatBox());

        for (int i = 0; i < InstallTab::numFolders; ++i)
        {
            controls.add (&install.getChooser (i).getEditor());
            controls.add (&install.getChooser (i).getBrowseButton());
        }

        controls.add (&install.getPurgeButton());
        controls.add (&install.getInterfaceScaleBox());
        controls.add (&s.getSaveButton());
        controls.add (&s.getCancelButton());
        expectInOrder (installRound, controls, "settings, installation");

        for (int i = 0; i < InstallTab::numOptions; ++i)
            EXPECT_GE (installRound.indexOf (&install.getOption (i)), 0) << i;
    });

    inDialog<OrvelantAbout> ([this] { content().handleMenuResult (MainContentComponent::aboutId); },
                             [&] (OrvelantAbout& a, juce::DialogWindow& d)
    {
        expectInOrder (roundIn (d), { &a.getLink (0), &a.getLink (1), &a.getOkButton() }, "about");
    });

    inDialog<SupportDialog> ([this] { DialogDriver::clickAt (content().getHeader(), { 100, 20 }, juce::ModifierKeys::ctrlModifier); },
                             [&] (SupportDialog& s, juce::DialogWindow& d)
    {
        juce::Array<juce::Component*> controls;

        for (int i = 0; i < SupportDialog::numExpandButtons; ++i)
            controls.add (&s.getButton (i));

        controls.add (&s.getOkButton());
        controls.add (&s.getCancelButton());

        auto round = roundIn (d);

        for (auto* comp : controls)
            EXPECT_GE (round.indexOf (comp), 0) << "support: " << comp->getName();

        EXPECT_GE (round.indexOf (&s.getLogSwitch()), 0) << "support: the log switch";
    });

    inDialog<OrvelantMessageEx> ([this] { controller().showMessageBox (juce::StringArray ("Retry the download?"), OrvelantMessageEx::retry | OrvelantMessageEx::cancel); },
                                 [&] (OrvelantMessageEx& m, juce::DialogWindow& d)
    {
        juce::Array<juce::Component*> buttons;

        for (auto* b : m.getButtons())
            buttons.add (b);

        ASSERT_EQ (buttons.size(), 2);
        expectInOrder (roundIn (d), buttons, "message");
    });
}

//==============================================================================
TEST_F (WindowUse, EveryLineThatLooksLikeALinkLeadsSomewhere)
{
    openLoggedIn();
    auto& c = controller();

    /** Clicks the label as the mouse does and tells whether something happened: an address was
        opened or the window shows another view. */
    auto leads = [&] (HandLabel& label)
    {
        const auto openedBefore = opened.size();
        const auto viewBefore = c.getCurrentView();
        const auto productBefore = c.getProductInfoStrip() != nullptr ? c.getProductInfoStrip()->getProduct().itemId : String();
        DialogDriver::clickAt (label);
        idle();

        auto product = c.getProductInfoStrip() != nullptr ? c.getProductInfoStrip()->getProduct().itemId : String();
        return opened.size() > openedBefore || c.getCurrentView() != viewBefore || product != productBefore;
    };

    // Each view's labels: every product name opens its page; on the page, "Go Back" returns and
    // the links open the developer's site and the manual.
    for (auto tab : { MainContentComponent::homeTab, MainContentComponent::searchTab, MainContentComponent::purchasedTab })
    {
        clickTab (tab);
        const auto view = c.getCurrentView();
        auto labels = findAll<HandLabel> (c);
        ASSERT_FALSE (labels.isEmpty()) << view;

        for (int i = 0; i < labels.size(); ++i)
        {
            auto current = findAll<HandLabel> (c);
            ASSERT_EQ (current.size(), labels.size());
            auto& label = *current[i];
            const auto text = label.getText();
            EXPECT_TRUE (leads (label)) << view << ": \"" << text << "\" does nothing";

            if (c.getCurrentView() == Orvelant::productInfoView)
            {
                auto* page = c.getProductInfoStrip();
                ASSERT_NE (page, nullptr);

                for (auto* link : { page->getSidebar().getWebsiteLink(), page->getSidebar().getManualLink() })
                    if (link != nullptr)
                        EXPECT_TRUE (leads (*link)) << link->getText();

                EXPECT_TRUE (leads (page->getGoBackLabel())) << "Go Back";
                EXPECT_EQ (c.getCurrentView(), view);
            }
        }
    }

    // The about box's links and a message's link.
    inDialog<OrvelantAbout> ([this] { content().handleMenuResult (MainContentComponent::aboutId); },
                             [&] (OrvelantAbout& a, juce::DialogWindow&)
    {
        for (int i = 0; i < 2; ++i)
        {
            auto before = opened.size();

            if (auto* label = dynamic_cast<HandLabel*> (&a.getLink (i)))
                DialogDriver::clickAt (*label);

            dispatchUntil ([&] { return opened.size() > before; }, 3000);
            EXPECT_EQ (opened.size(), before + 1) << i;
        }
    });

    inDialog<OrvelantMessageEx> ([this] { controller().showMessage ("See\nhttps://help.brenholt-audio.com/articles/x"); },
                                 [&] (OrvelantMessageEx& m, juce::DialogWindow&)
    {
        auto links = findAll<HandLabel> (m);
        ASSERT_EQ (links.size(), 1);
        auto before = opened.size();
        DialogDriver::clickAt (*links[0]);
        dispatchUntil ([&] { return opened.size() > before; }, 3000);
        EXPECT_EQ (opened.size(), before + 1);
    });

    // What is not a link is not drawn like one: a release marked experimental stands out in the
    // main text's font, not in the links' blue.
    EXPECT_NE (UpdatesProductStrip::getLineFont ("2.1 (experimental)"), Orvelant::linkFont);
    EXPECT_NE (UpdatesProductStrip::getLineFont ("2.1"), Orvelant::linkFont);
}
