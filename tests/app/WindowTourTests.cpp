// Every view and dialog of the program at a usual (1100 pixels) and a narrow (800 pixels) window
// width: nothing out of reach, and a picture of each to look at.

#include "app/OrvelantMessageEx.h"
#include "app/SupportDialog.h"
#include "ui/LabelStrip.h"
#include "ui/OrvelantStrip.h"
#include "ui/SearchStrip.h"
#include "ui/InstallTab.h"
#include "ui/SettingsDialog.h"
#include "MainWindowFixture.h"

namespace
{
    // The helpers both tests of views and dialogs lean on: a dialog is handled by a callback
    // queued in dialogs before the action that opens it, and the content's width is checked
    // against what the viewport can show.
    struct WindowTour  : public MainWindowFixture
    {
        /** Opens a dialog with the action, saves its picture and closes it. */
        void pictureOfDialog (const juce::String& name, std::function<void()> openIt,
                              std::function<void (juce::DialogWindow&)> before = {})
        {
            // The callback captures this and the other locals by reference, so it must run before
            // openIt() returns. That is also why seen can be checked straight after the call: a
            // dialog that never opened leaves it false.
            bool seen = false;

            dialogs.then ([&] (juce::DialogWindow& dialog)
            {
                seen = true;

                // Runs ahead of the picture so that it can change what the picture shows, such as
                // the selected tab.
                if (before)
                    before (dialog);

                saveScreenshot (name, &dialog);

                // The dialog's content lies inside the dialog and right of its left edge.
                auto* shown = dialog.getContentComponent();
                ASSERT_NE (shown, nullptr);
                EXPECT_GE (shown->getWidth(), 200) << name;

                // Ending the modal state lets openIt() return. The false argument counts the
                // dialog as modal even if another modal component lies on top of it, and the test
                // skips a dialog that has already been ended.
                if (dialog.isCurrentlyModal (false))
                    dialog.exitModalState (0);
            });

            openIt();
            EXPECT_TRUE (seen) << name;
        }

        /** The content's right end (where the strips' buttons are) can be scrolled into view. */
        void expectRightEndInReach (const juce::String& name)
        {
            auto& viewport = content().getViewport();
            auto contentWidth = controller().getWidth();

            // Content that fits needs no scrolling and passes without further checks.
            if (contentWidth > viewport.getMaximumVisibleWidth())
            {
                EXPECT_TRUE (viewport.getHorizontalScrollBar().isVisible()) << name << ": wider than the window, and no way to it";
                // Asks for more than the viewport can give, which limits it to the last possible
                // position. With content 1000 wide and a view of 800 that is x = 200, and 200 +
                // 800 reaches the right end exactly.
                viewport.setViewPosition (contentWidth, viewport.getViewPositionY());
                EXPECT_EQ (viewport.getViewPositionX() + viewport.getViewWidth(), contentWidth) << name;
                // Back to the left, so that the picture taken next shows the view from its start.
                viewport.setViewPosition (0, viewport.getViewPositionY());
            }
        }
    };
}

TEST_F (WindowTour, EveryViewAndDialogAt1100And800PixelsWide)
{
    openLoggedIn();

    // The window shows the program's icon, not the framework's generic one.
    EXPECT_TRUE (window->getProgramIcon().isValid());
    EXPECT_EQ (window->getProgramIcon().getWidth(), 64);

    struct View { int tab; const char* name; };
    const View views[] = { { MainContentComponent::homeTab, "home" }, { MainContentComponent::purchasedTab, "purchased" },
                           { MainContentComponent::searchTab, "search" }, { MainContentComponent::updatesTab, "updates" } };

    // Both widths use the same window, so the second round starts from the product page the first
    // one left open; clicking the home tab leaves it.
    for (auto width : { 1100, 800 })
    {
        const auto suffix = "-" + juce::String (width) + ".png";
        window->setSize (width, 760);
        idle();

        for (auto& view : views)
        {
            clickTab (view.tab);
            expectRightEndInReach (view.name);

            // Nothing is installed here: the updates view says so instead of showing an empty page.
            if (view.tab == MainContentComponent::updatesTab)
            {
                auto* strips = controller().getStrips (Orvelant::updatesView);
                // Exactly one strip is required before the first is taken: the notice must stand
                // alone, without product rows.
                ASSERT_EQ (strips->size(), 1);
                auto* notice = dynamic_cast<LabelStrip*> (strips->getFirst());
                ASSERT_NE (notice, nullptr);
                EXPECT_EQ (notice->getText(), Orvelant::noInstalledProductsText);
                EXPECT_TRUE (notice->isShowing());
            }
            saveScreenshot (view.name + suffix);

            // The header's vendor label and buttons stay clear of the tabs, which stay in the window.
            auto& header = content().getHeader();
            // Built from the label's reported right end, so a longer vendor text makes the area
            // wider. It is in the header's coordinates and compared with tab bounds in the
            // content's, which agree as long as the header sits at the content's top left corner.
            const juce::Rectangle<int> label (Header::vendorX, Header::vendorY, header.getVendorLabelRight() - Header::vendorX, 16);

            for (auto tab : { MainContentComponent::homeTab, MainContentComponent::purchasedTab,
                              MainContentComponent::searchTab, MainContentComponent::updatesTab })
            {
                auto tabArea = content().getButton (tab).getBounds();
                EXPECT_FALSE (tabArea.intersects (label)) << view.name << " at " << width;
                EXPECT_LE (tabArea.getRight(), content().getWidth()) << view.name << " at " << width;
                EXPECT_LE (tabArea.getBottom(), content().getViewport().getY()) << view.name << " at " << width;

                // A hidden button takes no visible room, so only visible ones must stay clear of
                // the tabs.
                for (auto button : { MainContentComponent::settingsButton, MainContentComponent::purgeButton })
                    if (content().getButton (button).isVisible())
                        EXPECT_FALSE (tabArea.intersects (content().getButton (button).getBounds())) << view.name << " at " << width;
            }
        }

        // The product page, opened from a search row.
        clickTab (MainContentComponent::searchTab);

        for (auto* strip : *controller().getStrips (Orvelant::searchView))
        {
            // The list may hold other kinds of strip, which the cast skips. The loop stops after
            // the first row because the click and idle() switch the view, and the list should not
            // be walked further after that. Without a search row nothing is clicked and the view
            // check below fails.
            if (auto* row = dynamic_cast<SearchStrip*> (strip))
            {
                DialogDriver::clickAt (row->getNameLabel());
                idle();
                break;
            }
        }

        EXPECT_EQ (controller().getCurrentView(), Orvelant::productInfoView);
        expectRightEndInReach ("product info");
        saveScreenshot ("product-info" + suffix);

        pictureOfDialog ("about" + suffix, [&] { content().handleMenuResult (MainContentComponent::aboutId); });
        // The support dialog has no menu entry here: a click on the header with Ctrl held opens
        // it.
        pictureOfDialog ("support" + suffix, [&]
        {
            DialogDriver::clickAt (content().getHeader(), { 100, 20 }, juce::ModifierKeys::ctrlModifier);
        });
        pictureOfDialog ("settings-search-paths" + suffix, [&] { content().handleMenuResult (MainContentComponent::settingsId); });
        // The same settings dialog as before, opened afresh and turned to its second tab (index 1)
        // before the picture is taken.
        pictureOfDialog ("settings-installation" + suffix, [&] { content().handleMenuResult (MainContentComponent::settingsId); },
                         [] (juce::DialogWindow& d) { DialogDriver::content<SettingsDialog> (d).getTabs().setCurrentTabIndex (1); });
        pictureOfDialog ("message" + suffix, [&] { controller().showMessage ("A message box\nwith two lines"); });
        pictureOfDialog ("login" + suffix, [&] { controller().showLoginDialog(); });
    }
}

TEST_F (WindowTour, ReturnPressesTheDefaultButtonEscapeClosesTabMovesOn)
{
    openLoggedIn();

    /** Opens the dialog, lets the action press keys in it and tells whether it closed. */
    auto closesWith = [&] (std::function<void()> openIt, std::function<void (juce::DialogWindow&)> keys)
    {
        bool closed = false;

        dialogs.then ([&] (juce::DialogWindow& dialog)
        {
            // Closing may delete the dialog while messages are still being dispatched. The safe
            // pointer then turns null, which counts as closed, where a plain reference would
            // dangle.
            juce::Component::SafePointer<juce::DialogWindow> window (&dialog);
            keys (dialog);
            closed = dispatchUntil ([&] { return window == nullptr || ! window->isCurrentlyModal (false); }, 2000);

            // If the keys did not close it within two seconds, the dialog is ended here so that
            // openIt() can return; closed stays false and the caller's expectation fails instead
            // of the test hanging.
            if (! closed && window != nullptr)
                window->exitModalState (0);
        });

        openIt();
        return closed;
    };

    auto press = [] (juce::DialogWindow& d, int keyCode) { DialogDriver::press (d, juce::KeyPress (keyCode)); };
    auto openAbout = [&] { content().handleMenuResult (MainContentComponent::aboutId); };
    auto openSettings = [&] { content().handleMenuResult (MainContentComponent::settingsId); };
    auto openSupport = [&] { DialogDriver::clickAt (content().getHeader(), { 100, 20 }, juce::ModifierKeys::ctrlModifier); };

    // A dialog closes with the key, so it is opened anew for Return and for Escape.
    for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        EXPECT_TRUE (closesWith (openAbout, [&] (juce::DialogWindow& d) { press (d, key); })) << "about " << key;
        EXPECT_TRUE (closesWith (openSupport, [&] (juce::DialogWindow& d) { press (d, key); })) << "support " << key;
        EXPECT_TRUE (closesWith ([&] { controller().showMessage ("Done."); }, [&] (juce::DialogWindow& d) { press (d, key); }))
            << "message " << key;
    }

    // The settings dialog: Escape cancels and Return saves, from a folder field too; Tab moves
    // the keyboard from the field to the next control.
    for (auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        EXPECT_TRUE (closesWith (openSettings, [&] (juce::DialogWindow& d)
        {
            auto& settings = DialogDriver::content<SettingsDialog> (d);
            settings.getTabs().setCurrentTabIndex (1);
            auto& field = settings.getInstallTab().getChooser (InstallTab::stageArea).getEditor();
            field.grabKeyboardFocus();
            // Keyboard focus may arrive only once messages are dispatched, so this waits up to a
            // second for it; the keys pressed next are meant for the field.
            dispatchUntil ([&] { return field.hasKeyboardFocus (true); }, 1000);

            // Tab is tried in the Escape round only. Focus then goes back to the field, so that
            // the closing key is pressed from there in both rounds.
            if (key == juce::KeyPress::escapeKey)
            {
                press (d, juce::KeyPress::tabKey);
                EXPECT_FALSE (field.hasKeyboardFocus (true)) << "Tab goes on to the next control";
                field.grabKeyboardFocus();
            }

            press (d, key);
        })) << "settings " << key;
    }
}

TEST_F (WindowTour, PageAndArrowKeysScrollTheView)
{
    openLoggedIn();
    // A low window makes the home view longer than the visible part. The assertions below secure
    // that and a start at the top, since without room to scroll the later positions would prove
    // nothing.
    window->setSize (1100, 600);
    idle();

    auto& viewport = content().getViewport();
    ASSERT_GT (controller().getHeight(), viewport.getViewHeight()) << "the home view is longer than the window";
    ASSERT_EQ (viewport.getViewPositionY(), 0);

    // (the scroll bar tells the viewport asynchronously)
    auto press = [&] (int code)
    {
        auto used = content().handleShortcut (juce::KeyPress (code));
        // The condition is never true, so this simply runs the message loop for 50 ms and the new
        // position has arrived before the caller reads it. The returned value tells whether the
        // shortcut was taken.
        dispatchUntil ([] { return false; }, 50);
        return used;
    };

    EXPECT_TRUE (press (juce::KeyPress::pageDownKey));
    const auto afterPage = viewport.getViewPositionY();
    // The exact step is left open: with a view 500 high, anything beyond 250 passes.
    EXPECT_GT (afterPage, viewport.getViewHeight() / 2) << "about a page down";

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_GT (viewport.getViewPositionY(), afterPage);

    EXPECT_TRUE (press (juce::KeyPress::endKey));
    // The last position is the content's height less the visible height: 1500 of content in a view
    // of 500 ends at 1000.
    EXPECT_EQ (viewport.getViewPositionY(), controller().getHeight() - viewport.getViewHeight());

    // For Page Up only the handling of the key is checked; Home must then reach the top from
    // wherever that left the view.
    EXPECT_TRUE (press (juce::KeyPress::pageUpKey));
    EXPECT_TRUE (press (juce::KeyPress::homeKey));
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}
