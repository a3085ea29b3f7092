#include <gtest/gtest.h>

#include "app/MainContentComponent.h"
#include "app/OrvelantAbout.h"
#include "app/OrvelantApplication.h"
#include "app/OrvelantMainProgressBar.h"
#include "app/ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "server/ChartServerTask.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/ChartBigStrip.h"
#include "ui/DoubleLabelStrip.h"
#include "ui/FilterBox.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/PictureDecoder.h"
#include "ui/ProductInfoStrip.h"
#include "ui/SearchBoxStrip.h"
#include "ui/ServerUnreachableStrip.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

using juce::String;
using juce::StringArray;

namespace
{
    const String demoUser = MainWindowFixture::demoUser, demoPassword = MainWindowFixture::demoPassword;
    const String baseTitle = MainWindowFixture::windowTitle;
    juce::File screenshotFile (const String& name)    { return MainWindowFixture::screenshotFile (name); }

    /** True when some pixel of the area is darker than the background: something is drawn. */
    bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    return true;

        return false;
    }

    /** The main window of a remembered demo login over a program folder with the built skin and
        a store on loopback; dialogs are answered by the driver. */
    struct BrowseTest : public MainWindowFixture
    {
        /** A click on a strip's name, as the mouse gives it, then the refresh it asks for. */
        void clickName (SearchStrip& strip)
        {
            DialogDriver::clickAt (strip.getNameLabel());
            idle();
        }

        void save (const String& name)     { saveScreenshot (name); }

        /** Every strip of the view lies inside the content and below the one before it. */
        void expectNoOverlaps (int view)
        {
            auto* strips = controller().getStrips (view);
            ASSERT_NE (strips, nullptr);
            int bottom = 0;

            for (auto* strip : *strips)
            {
                if (strip->getParentComponent() == nullptr)
                    continue;

                EXPECT_GE (strip->getY(), bottom) << "strips overlap";
                EXPECT_LE (strip->getRight(), controller().getWidth());
                bottom = strip->getBottom();

                // Its parts stay inside it and apart from each other.
                juce::Array<juce::Rectangle<int>> parts;

                for (auto* child : strip->getChildren())
                    if (child->isVisible() && ! child->getBounds().isEmpty())
                        parts.add (child->getBounds());

                for (int i = 0; i < parts.size(); ++i)
                {
                    EXPECT_TRUE (strip->getLocalBounds().contains (parts[i])) << parts[i].toString() << " in " << strip->getLocalBounds().toString();

                    for (int j = i + 1; j < parts.size(); ++j)
                        EXPECT_FALSE (parts[i].intersects (parts[j])) << parts[i].toString() << " / " << parts[j].toString();
                }
            }
        }
    };
}

//==============================================================================
TEST_F (BrowseTest, HomeShowsEveryChartSectionWithBigAndSmallRows)
{
    openLoggedIn();
    auto& c = controller();

    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_TRUE (c.settings.status);

    auto& sections = c.getChartTask().getSections();
    ASSERT_EQ (sections.size(), 4);

    // Heading, rows, separator, section after section; a section without products is left out.
    auto& strips = *c.getStrips (Orvelant::homeView);
    int index = 0, emptySections = 0;

    for (auto* section : sections)
    {
        if (section->entries.isEmpty())
        {
            ++emptySections;

            for (auto* heading : stripsOf<DoubleLabelStrip> (c, Orvelant::homeView))
                EXPECT_NE (heading->getTitle(), section->chartShortDesc) << "an empty section has no heading";

            continue;
        }

        auto* heading = dynamic_cast<DoubleLabelStrip*> (strips[index++]);
        ASSERT_NE (heading, nullptr);
        EXPECT_EQ (heading->getTitle(), section->chartShortDesc);
        EXPECT_EQ (heading->getSubtitle(), section->chartLongDesc);

        for (auto* entry : section->entries)
        {
            auto* row = dynamic_cast<ChartStrip*> (strips[index++]);
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->getEntry().itemId, entry->itemId);
            EXPECT_EQ (dynamic_cast<ChartBigStrip*> (row) != nullptr, entry->galleryId.isNotEmpty()) << entry->itemId;
            EXPECT_EQ (row->stripKind, entry->galleryId.isNotEmpty() ? StripKind::ChartBig : StripKind::Chart);
            EXPECT_TRUE (row->hasPicture()) << entry->itemId << ": the catalogue has its picture";
        }

        EXPECT_NE (dynamic_cast<LineSeparator*> (strips[index++]), nullptr);
    }

    EXPECT_EQ (index, strips.size());
    EXPECT_EQ (emptySections, 1) << "the demo chart has one section without products";
    EXPECT_FALSE (stripsOf<ChartBigStrip> (c, Orvelant::homeView).isEmpty());

    // The layout: from y 30, 30 pixels after headings and rows, 10 after separators; centred.
    EXPECT_EQ (strips[0]->getY(), 30);
    EXPECT_EQ (strips[1]->getY(), 30 + strips[0]->getHeight() + 30);
    EXPECT_EQ (strips[2]->getY(), strips[1]->getBottom() + 30);
    auto margins = c.getMargins (Orvelant::homeView);
    EXPECT_EQ (strips[1]->getX(), margins.left);
    EXPECT_LE (std::abs (margins.left - margins.right), 1);
    EXPECT_EQ (c.getHeight(), juce::jmax (strips.getLast()->getBottom() + 10, content().getViewport().getMaximumVisibleHeight()));
    expectNoOverlaps (Orvelant::homeView);

    // A big row cuts its description with "More", which opens the product.
    ChartBigStrip* big = nullptr;

    for (auto* row : stripsOf<ChartBigStrip> (c, Orvelant::homeView))
        if (row->getEntry().itemId == "VELTA-NOVA")
            big = row;

    ASSERT_NE (big, nullptr);
    ASSERT_NE (big->getDescription(), nullptr);
    EXPECT_LE (big->getDescription()->getBottom(), big->getHeight());
    auto& more = big->getDescription()->getMoreButton();
    ASSERT_TRUE (more.isVisible()) << "the long description is cut";

    save ("home.png");

    // The thumbnails are drawn.
    auto image = c.createComponentSnapshot (c.getLocalBounds());
    auto* small = stripsOf<ChartStrip> (c, Orvelant::homeView)[1];
    EXPECT_TRUE (hasInk (image, small->getBounds().withSize (small->getPictureWidth(), small->getPictureHeight())));

    // "More" opens the product's info view.
    more.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return c.getCurrentView() == Orvelant::productInfoView; }));
    idle();
    EXPECT_EQ (c.productId, "VELTA-NOVA");
}

TEST_F (BrowseTest, SearchListsMatchesWithSeparatorsAndSuggestsTheFirstSection)
{
    openLoggedIn();
    auto& c = controller();

    clickTab (MainContentComponent::searchTab);
    ASSERT_EQ (c.getCurrentView(), Orvelant::searchView);

    // An empty search text: the chart's first section, without separators, 30 pixels apart.
    auto* box = c.getSearchBoxStrip();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getY(), 80);
    auto rows = stripsOf<SearchStrip> (c, Orvelant::searchView);
    auto& first = c.getChartTask().getSections().getFirst()->entries;
    ASSERT_EQ (rows.size(), first.size());

    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i]->getEntry().itemId, first[i]->itemId);

    ASSERT_FALSE (rows.isEmpty());
    EXPECT_TRUE (stripsOf<LineSeparator> (c, Orvelant::searchView).isEmpty());
    // under the section's own heading
    auto headings = stripsOf<LabelStrip> (c, Orvelant::searchView);
    ASSERT_EQ (headings.size(), 1);
    EXPECT_EQ (headings[0]->getText(), c.getChartTask().getSections().getFirst()->chartShortDesc);
    EXPECT_EQ (headings[0]->getY(), box->getHeight() + 160);
    EXPECT_EQ (rows[0]->getY(), headings[0]->getBottom() + 10);

    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ (rows[i]->getY(), rows[i - 1]->getBottom() + 30);
    expectNoOverlaps (Orvelant::searchView);
    save ("search-suggestions.png");

    // A word of a product's name, typed and sent with Return.
    auto& editor = box->getSearchBox().getEditor();
    DialogDriver::type (editor, "Raven");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    idle();

    EXPECT_EQ (c.settings.searchTerm, "Raven");
    ASSERT_EQ (c.getSearchBoxStrip(), box);       // the box lives on
    EXPECT_EQ (box->getSearchBox().getEditor().getText(), "Raven");
    rows = stripsOf<SearchStrip> (c, Orvelant::searchView);
    ASSERT_FALSE (rows.isEmpty());

    for (auto* row : rows)
        EXPECT_TRUE (row->getActionButton().getNormalImage() == c.getSkinImage ("more.png"))
            << row->getEntry().itemId << ": the row opens the page, so its button says \"Details\", owned or not";

    for (auto* row : rows)
        EXPECT_TRUE (row->getEntry().itemShortDesc.containsIgnoreCase ("Raven")
                      || row->getEntry().itemLongDesc.containsIgnoreCase ("Raven")) << row->getEntry().itemShortDesc;

    // Each result is followed by a separator.
    auto& strips = *c.getStrips (Orvelant::searchView);
    EXPECT_EQ (strips.size(), 1 + 2 * rows.size());

    for (int i = 1; i < strips.size(); i += 2)
    {
        EXPECT_NE (dynamic_cast<SearchStrip*> (strips[i]), nullptr);
        EXPECT_NE (dynamic_cast<LineSeparator*> (strips[i + 1]), nullptr);
        EXPECT_EQ (strips[i + 1]->getY(), strips[i]->getBottom() + 10);
    }

    expectNoOverlaps (Orvelant::searchView);
    save ("search-results.png");
    EXPECT_TRUE (stripsOf<LabelStrip> (c, Orvelant::searchView).isEmpty()) << "results need no heading";

    // A search that finds nothing says so.
    editor.setText ({}, false);
    DialogDriver::type (editor, "Zyxwvut");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    idle();
    EXPECT_TRUE (stripsOf<SearchStrip> (c, Orvelant::searchView).isEmpty());
    headings = stripsOf<LabelStrip> (c, Orvelant::searchView);
    ASSERT_EQ (headings.size(), 1);
    EXPECT_EQ (headings[0]->getText(), "No products found for \"Zyxwvut\"");
    EXPECT_TRUE (headings[0]->isShowing());
    EXPECT_GE (headings[0]->getWidth(), headings[0]->getPreferredWidth()) << "the whole sentence fits";
    save ("search-no-results.png");

    // The clear zone empties the field and searches again: the suggestions are back.
    auto& searchBox = box->getSearchBox();
    DialogDriver::clickAt (searchBox, { searchBox.getClearZone().getStart() + 5, 10 });
    idle();
    EXPECT_EQ (c.settings.searchTerm, "");
    EXPECT_EQ (stripsOf<SearchStrip> (c, Orvelant::searchView).size(), c.getChartTask().getSections().getFirst()->entries.size());

    // A search that fails keeps the user in the search view, and the view as it was: the rows
    // shown before (here the suggestions) under the text they were found with, not the hits of
    // an older search under the new text.
    auto itemIds = [&]
    {
        StringArray ids;

        for (auto* row : stripsOf<SearchStrip> (c, Orvelant::searchView))
            ids.add (row->getEntry().itemId);

        return ids;
    };

    const auto shownBefore = itemIds();
    store.setAnswerFault ("getOrvelantRetrieveQuery", StoreServer::AnswerFault::emptyBody);
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    DialogDriver::type (searchBox.getEditor(), "Kestrel");
    searchBox.search();
    idle();
    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS700")));
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_EQ (c.getCurrentView(), Orvelant::searchView);
    EXPECT_EQ (itemIds(), shownBefore);
    EXPECT_EQ (c.settings.searchTerm, "");
    EXPECT_EQ (c.getSearchBoxStrip()->getSearchBox().getEditor().getText(), "");
}

TEST_F (BrowseTest, ProductInfoAndGoBackThroughTheViewHistory)
{
    openLoggedIn();
    auto& c = controller();
    auto& viewport = content().getViewport();

    // Scrolled down the home view, a row further down is opened.
    viewport.setViewPosition (0, 300);
    auto scrolled = viewport.getViewPosition();
    ASSERT_GT (scrolled.y, 0);
    auto* row = stripsOf<ChartStrip> (c, Orvelant::homeView)[2];
    auto firstId = row->getEntry().itemId;
    clickName (*row);

    ASSERT_EQ (c.getCurrentView(), Orvelant::productInfoView);
    auto* info = c.getProductInfoStrip();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getProduct().itemId, firstId);
    EXPECT_EQ (c.viewHistory.size(), 1);
    EXPECT_EQ (info->getY(), 30);
    EXPECT_FALSE (content().getFilterBox()->isVisible());

    auto rows = info->getSidebar().getInformation();
    EXPECT_EQ (rows.getAllKeys(), StringArray ({ "Category: ", "Release date: ", "Release: ", "Size: ", "Developer: " }));
    EXPECT_TRUE (rows["Size: "].endsWith (" MB"));
    EXPECT_EQ (rows["Release: "], info->getProduct().releaseId);

    // The links go to the system's handler.
    ASSERT_NE (info->getSidebar().getWebsiteLink(), nullptr);
    DialogDriver::clickAt (*info->getSidebar().getWebsiteLink());
    dispatchUntil ([this] { return ! opened.isEmpty(); }, 2000);
    EXPECT_EQ (opened, StringArray (info->getProduct().detailAddress));

    auto& related = info->getSidebar().getRelatedStrips();
    ASSERT_FALSE (related.isEmpty()) << firstId << " has related products in the demo catalogue";
    save ("product-info.png");

    auto relatedId = related[0]->getEntry().itemId;
    clickName (*related[0]);
    ASSERT_NE (c.getProductInfoStrip(), nullptr);
    EXPECT_EQ (c.getProductInfoStrip()->getProduct().itemId, relatedId);
    EXPECT_EQ (c.viewHistory.size(), 2);

    // Back to the first product, then to the home view where it was scrolled.
    DialogDriver::clickAt (c.getProductInfoStrip()->getGoBackLabel());
    idle();
    ASSERT_NE (c.getProductInfoStrip(), nullptr);
    EXPECT_EQ (c.getProductInfoStrip()->getProduct().itemId, firstId);

    DialogDriver::clickAt (c.getProductInfoStrip()->getGoBackLabel());
    idle();
    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_TRUE (c.viewHistory.isEmpty());
    EXPECT_EQ (viewport.getViewPosition(), scrolled);
    EXPECT_EQ (c.savedScrollPosition, juce::Point<double> (-1.0, -1.0));
}

TEST_F (BrowseTest, ProductInfoActionForProductsOwnedAndNot)
{
    openLoggedIn();
    auto& c = controller();

    struct Case { const char* itemId; bool owned; bool comboShown; };

    const Case cases[] = {
        { "VELTA-RAVEN", true, true },                    // a Velta plug-in: its formats
        { "INSTALLER-TAVLINSYSTEMWIDE", true, false },    // an installer: no format choice
        { "S3-HARP", true, false },                       // an S3 library: one hidden choice
        { "VELTA-NOVA", false, false } };                 // not owned: the web page

    for (auto& test : cases)
    {
        c.openProductInfo (test.itemId);
        idle();
        auto* info = c.getProductInfoStrip();
        ASSERT_NE (info, nullptr) << test.itemId;
        auto& box = info->getActionBox();
        EXPECT_EQ (info->getProduct().purchased, test.owned) << test.itemId;
        EXPECT_EQ (box.getComboBox().isVisible(), test.comboShown) << test.itemId;
        EXPECT_EQ (box.getWidth(), ProductInfoActionBox::boxWidth) << test.itemId;
        EXPECT_GE (box.getY(), box.getButton().getHeight()) << test.itemId;

        if (test.owned && ! test.comboShown && String (test.itemId).startsWith ("S3"))
            EXPECT_EQ (box.getSelectedFormat(), 2);

        if (String (test.itemId) == "VELTA-RAVEN")
            EXPECT_EQ (box.getComboBox().getSelectedId(), 2);
    }

    // Not owned: the button opens the product's page.
    opened.clear();
    DialogDriver::click (c.getProductInfoStrip()->getActionBox().getButton());
    EXPECT_EQ (opened, StringArray (c.getProductInfoStrip()->getProduct().detailAddress));

    // Owned: the button starts the install job of the product.
    c.openProductInfo ("INSTALLER-TAVLINSYSTEMWIDE");
    idle();
    store.clearRequestLog();
    c.settings.options = false;
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    DialogDriver::click (c.getProductInfoStrip()->getActionBox().getButton());
    dispatchUntil ([&] { return ! c.busyFlag && c.getProductInfoStrip()->getActionBox().getJobState() == JobStarter::idle; }, 60000);

    bool asked = false;

    for (auto& r : store.getRequestLog())
        asked = asked || (r.path.contains ("getOrvelantRetrieve") && r.body.contains ("INSTALLER-TAVLINSYSTEMWIDE"));

    EXPECT_TRUE (asked) << "the install asked the store for the product";
}

TEST_F (BrowseTest, HomeNetworkFailureTriesThreeTimesSaysSoOnceAndKeepsTheUser)
{
    openLoggedIn();
    auto& c = controller();

    store.setAnswerFault ("getOrvelantRetrieveChart", StoreServer::AnswerFault::emptyBody);
    StringArray statusTexts;

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        statusTexts.add (c.getStatusBar().getText());
        DialogDriver::pressButton (OrvelantMessageEx::ok) (dialog);
    });

    c.settings.status = false;
    Header& header = content().getHeader();
    DialogDriver::clickAt (header, { 100, 20 });    // the logo: refresh
    idle();

    // Three attempts, one box (after the last), then the view says the server can't be reached.
    EXPECT_EQ (statusTexts, StringArray ("Getting data (retry no. 2)"));
    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS700")));
    EXPECT_EQ (dialogs.loginDialogs(), 0);
    EXPECT_TRUE (c.settings.status);
    EXPECT_FALSE (c.getStatusBar().isVisible());
    EXPECT_TRUE (c.isServerUnreachable());
    EXPECT_EQ (stripsOf<ServerUnreachableStrip> (c, Orvelant::homeView).size(), 1);
    int errorLines = 0, attempts = 0;

    for (auto& line : StringArray::fromLines (logText()))
    {
        errorLines += line.endsWith ("Home/chart list request error: STATUS700") ? 1 : 0;
        attempts += line.endsWith ("Getting list of chart items") ? 1 : 0;
    }

    EXPECT_EQ (errorLines, 3);
    EXPECT_GE (attempts, 4) << "the first view and three attempts";
}

TEST_F (BrowseTest, TabClicksDuringARefreshAreIgnored)
{
    openLoggedIn();
    auto& c = controller();

    // The click comes while the refresh waits for the store's answer.
    store.setDelay (600);
    bool busyAtClick = false;

    juce::Timer::callAfterDelay (200, [&]
    {
        busyAtClick = c.busyFlag;
        DialogDriver::click (content().getButton (MainContentComponent::searchTab));
    });

    c.refresh();
    EXPECT_TRUE (busyAtClick);
    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_TRUE (logText().contains ("Click ignored (busy)"));

    store.setDelay (0);
    idle();
    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (c.getStrips (Orvelant::homeView)->isEmpty());
}

TEST_F (BrowseTest, AnExpiredSessionIsRenewedDuringARefresh)
{
    openLoggedIn();
    auto& c = controller();

    store.expireNextToken();
    clickTab (MainContentComponent::searchTab);

    EXPECT_TRUE (dialogs.shown.isEmpty()) << dialogs.messages().joinIntoString (" | ").toStdString();
    EXPECT_FALSE (stripsOf<SearchStrip> (c, Orvelant::searchView).isEmpty());
    EXPECT_TRUE (c.settings.status);
}

TEST_F (BrowseTest, ALoginErrorOnProductInfoGoesBackToTheLoginDialog)
{
    openLoggedIn();
    auto& c = controller();

    store.setAnswerFault ("getOrvelantRetrieveDetail", StoreServer::AnswerFault::failureEnvelope, "STATUS600");
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        store.resetFaults();
        DialogDriver::logIn (demoUser, demoPassword) (dialog);
    });

    c.openProductInfo ("VELTA-RAVEN");
    ASSERT_TRUE (dispatchUntil ([&] { return dialogs.loginDialogs() == 1; }));
    idle();

    EXPECT_TRUE (logText().contains ("Product info strip request error: STATUS600"));
    EXPECT_EQ (dialogs.messages().size(), 1);

    // Logged in again, the product is shown.
    ASSERT_NE (c.getProductInfoStrip(), nullptr);
    EXPECT_EQ (c.getProductInfoStrip()->getProduct().itemId, "VELTA-RAVEN");
}

TEST_F (BrowseTest, AFailedProductInfoReturnsToTheViewItWasOpenedFrom)
{
    openLoggedIn();
    auto& c = controller();

    store.setAnswerFault ("getOrvelantRetrieveDetail", StoreServer::AnswerFault::emptyBody);
    dialogs.then (DialogDriver::pressButton (OrvelantMessageEx::ok));
    clickName (*stripsOf<ChartStrip> (c, Orvelant::homeView)[0]);
    idle();

    EXPECT_EQ (dialogs.messages(), StringArray (getStatusDescription ("STATUS700")));
    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (stripsOf<ChartStrip> (c, Orvelant::homeView).isEmpty());
    EXPECT_TRUE (c.viewHistory.isEmpty());
    EXPECT_TRUE (c.settings.status);
}

TEST_F (BrowseTest, ARefreshWaitsForAnOpenMessageBox)
{
    openLoggedIn();
    auto& c = controller();
    juce::Component::SafePointer<OrvelantStrip> strip (c.getStrips (Orvelant::homeView)->getFirst());
    bool stripAliveUnderTheBox = false;

    // While a box is open (as one opened from a strip would be), a refresh is posted.
    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        c.sendActionMessage ({});
        dispatchUntil ([] { return false; }, 300);
        stripAliveUnderTheBox = strip != nullptr;
        DialogDriver::pressButton (OrvelantMessageEx::ok) (dialog);
    });

    c.showMessage ("A question from a strip");
    EXPECT_TRUE (stripAliveUnderTheBox);

    // Once the box is gone, the refresh runs.
    ASSERT_TRUE (dispatchUntil ([&] { return strip == nullptr; }, 5000));
    idle();
    EXPECT_FALSE (c.getStrips (Orvelant::homeView)->isEmpty());
}

TEST_F (BrowseTest, PurchasedTabShowsTheFilterBoxWithAnEmptyFilter)
{
    openLoggedIn();
    auto& c = controller();
    auto* filter = dynamic_cast<FilterBox*> (content().getFilterBox());
    ASSERT_NE (filter, nullptr);
    EXPECT_FALSE (filter->isVisible());

    c.filterText = "old";
    filter->setFilterText ("old");

    // (Without a window manager the window becomes active some time after it appears, maybe
    // after the click; the window's own focus then goes on to the filter box.)
    clickTab (MainContentComponent::purchasedTab);

    EXPECT_EQ (c.getCurrentView(), Orvelant::purchasedView);
    EXPECT_TRUE (filter->isVisible());
    EXPECT_EQ (filter->getEditor().getText(), "");
    EXPECT_EQ (c.filterText, "");
    EXPECT_TRUE (dispatchUntil ([&] { return filter->getEditor().hasKeyboardFocus (false); }, 3000));

    // Typing filters: the text as typed becomes the purchased filter, and a refresh shows it as
    // it was typed (no escaping, no layer added by each refresh).
    DialogDriver::type (filter->getEditor(), "\"Pro\\");
    idle();
    EXPECT_EQ (c.filterText, "\"Pro\\");

    for (int refresh = 0; refresh < 2; ++refresh)
    {
        c.refresh();
        idle();
        EXPECT_EQ (filter->getEditor().getText(), "\"Pro\\") << "refresh " << refresh;
        EXPECT_EQ (c.filterText, "\"Pro\\") << "refresh " << refresh;
    }

    clickTab (MainContentComponent::homeTab);
    EXPECT_FALSE (filter->isVisible());
}

TEST_F (BrowseTest, ARememberedLoginStartsInTheHomeViewNextTime)
{
    dialogs.then (DialogDriver::logIn (demoUser, demoPassword));
    open (true);
    ASSERT_TRUE (idle());
    ASSERT_EQ (dialogs.loginDialogs(), 1);
    EXPECT_TRUE (controller().settings.status);
    window.reset();

    open (true);
    ASSERT_TRUE (idle());
    EXPECT_EQ (dialogs.loginDialogs(), 1) << "no second login dialog";
    EXPECT_EQ (controller().getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (controller().getStrips (Orvelant::homeView)->isEmpty());
}

TEST_F (BrowseTest, TheLoginFormHasTheKeyboardFocusWhenItOpens)
{
    bool focused = false;

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& form = DialogDriver::content<OrvelantLogin> (dialog);

        // Nothing is clicked: the form puts the focus into the e-mail field by itself.
        focused = dispatchUntil ([&] { return form.getEmailEditor().hasKeyboardFocus (false)
                                              && dialog.getPeer() != nullptr && dialog.getPeer()->isFocused(); }, 3000);

        // Keys now go to the field through the window.
        for (auto ch : String (demoUser))
            DialogDriver::press (form.getEmailEditor(), juce::KeyPress (0, {}, ch));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (form.getEmailEditor().getText(), demoUser);
        dialog.closeButtonPressed();
    });

    open (false);
    controller().showLoginDialog();
    EXPECT_TRUE (focused);
}

TEST_F (BrowseTest, KeysTypedBeforeTheLoginDialogHasTheFocusAreNotLost)
{
    // The dialog has just opened: the system has not given it the input focus yet, so the keys
    // reach the main window behind it (or the dialog's window itself). None is lost: they go to
    // the e-mail field, Tab goes on to the password, Return logs in.
    for (auto throughMainWindow : { true, false })
    {
        SCOPED_TRACE (throughMainWindow ? "keys at the main window" : "keys at the dialog's window");
        String email, password;

        dialogs.then ([&] (juce::DialogWindow& dialog)
        {
            auto& form = DialogDriver::content<OrvelantLogin> (dialog);
            form.getEmailEditor().setText ({}, false);
            form.getPasswordEditor().setText ({}, false);

            // Wherever the focus is now, it is not in a field.
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();

            auto& target = throughMainWindow ? (juce::Component&) *window : (juce::Component&) dialog;

            for (auto ch : String (demoUser))
                DialogDriver::press (target, juce::KeyPress (0, {}, ch));

            DialogDriver::press (target, juce::KeyPress (juce::KeyPress::tabKey));

            for (auto ch : String (demoPassword))
                DialogDriver::press (target, juce::KeyPress (0, {}, ch));

            email = form.getEmailEditor().getText();
            password = form.getPasswordEditor().getText();
            DialogDriver::press (target, juce::KeyPress (juce::KeyPress::returnKey));

            // (keys that went astray leave the dialog open: it is closed, and the test fails)
            if (email != demoUser || password != demoPassword)
                dialog.closeButtonPressed();
        });

        open (false);
        EXPECT_EQ (controller().showLoginDialog(), 1);
        EXPECT_EQ (email, demoUser);
        EXPECT_EQ (password, demoPassword);
        EXPECT_EQ (controller().settings.userName, demoUser);
        window.reset();
    }
}

TEST_F (BrowseTest, HeaderLabelAndTabsNeverOverlap)
{
    openLoggedIn();
    auto& c = controller();
    auto* font = c.getLoadedFont (Orvelant::textFont);
    ASSERT_NE (font, nullptr);
    auto label = c.getSession().getVendorLabel();
    ASSERT_TRUE (label.isNotEmpty());

    for (int width : { 1100, 1390, 1920 })
    {
        window->setSize (width, 768);
        juce::Rectangle<int> labelArea (Header::vendorX, Header::vendorY, font->getStringWidth (label), font->getSize());

        for (int tab : { MainContentComponent::homeTab, MainContentComponent::purchasedTab,
                         MainContentComponent::searchTab, MainContentComponent::updatesTab })
            EXPECT_FALSE (content().getButton (tab).getBounds().intersects (labelArea)) << width;

        // The status bar and the buttons on the right keep clear of the label too.
        EXPECT_FALSE (c.getStatusBar().getBounds().intersects (labelArea)) << width;
    }

    window->setSize (1100, 768);
    save ("header-1100.png");
}

TEST_F (BrowseTest, TheWindowKeepsRoomForTheHeaderAndAStrip)
{
    openLoggedIn();
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    auto least = controller().getHeaderHeight() + 30 + OrvelantStrip::missingPictureHeight;
    EXPECT_GE (constrainer->getMinimumHeight(), least);

    // As the user drags the bottom edge up.
    constrainer->setBoundsForComponent (window.get(), window->getBounds().withHeight (100), false, false, true, false);
    EXPECT_GE (content().getViewport().getHeight(), 30 + OrvelantStrip::missingPictureHeight);
}

TEST_F (BrowseTest, TheAboutDialogShowsItsLinksWhole)
{
    open (false);
    bool checked = false;

    dialogs.then ([&] (juce::DialogWindow& dialog)
    {
        auto& about = DialogDriver::content<OrvelantAbout> (dialog);

        for (int i = 0; i < 2; ++i)
        {
            auto bounds = about.getLink (i).getBoundsInParent();
            EXPECT_LE (bounds.getRight(), about.getWidth() - 10) << i;
            EXPECT_LE (bounds.getBottom(), about.getOkButton().getY()) << i;

            // The glyphs fit the link's own area, descenders included.
            auto* font = controller().getLoadedFont (Orvelant::linkFont);
            int lowest = 0;

            for (int g = 0; g < font->getNumGlyphs(); ++g)
                lowest = juce::jmax (lowest, font->getGlyph (g)->yoffset + font->getGlyph (g)->height);

            EXPECT_GE (about.getLink (i).getHeight(), lowest) << i;
        }

        ScreenshotTaker::saveSnapshot (dialog, screenshotFile ("about.png"));
        checked = true;
        DialogDriver::click (about.getOkButton());
    });

    controller().showAboutDialog();
    EXPECT_TRUE (checked);
}

TEST_F (BrowseTest, OnlyWebAddressesAreOpened)
{
    open (false);

    for (auto* address : { "https://www.brenholt-audio.example/x", "http://example.com", "file:///etc/passwd",
                           "/usr/bin/xterm", "javascript:alert(1)", "https://a.example/ --x", "" })
        controller().openWebAddress (address);

    EXPECT_EQ (opened, StringArray ({ "https://www.brenholt-audio.example/x", "http://example.com" }));
}

TEST_F (BrowseTest, MessageBoxLinksAreOpenedOnlyWhenTheyAreWebAddresses)
{
    open (false);

    // The box takes as its link whatever follows "http" in a line, which may be server text.
    struct Case { const char* line; bool opens; };
    const Case cases[] = {
        { "Read more at https://www.brenholt-audio.example/update", true },
        { "Read more at http://example.com/notes", true },
        { "Read more at httpfoo:/bin/sh", false },
        { "Read more at https://a.example/ --new-window", false },
        { "Mirror: http\"; rm -rf ~", false },
    };

    for (auto& c : cases)
    {
        opened.clear();
        OrvelantMessageEx box (controller(), juce::StringArray (c.line), OrvelantMessageEx::ok);
        ASSERT_TRUE (box.getLink().isNotEmpty()) << c.line;
        box.openLink();
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.line;
    }
}

//==============================================================================
TEST_F (BrowseTest, DamagedPicturesNeitherCrashNorOutliveTheNextStart)
{
    // The store serves every other picture cut in half; the thumbnails folder holds cut copies of
    // the others, as a transfer broken off by a full disk or a crash would leave them; one skin
    // image is cut too.
    store.stop();
    auto catalogue = TestEnvironment::makeTempFolder ("cut-catalogue");
    ASSERT_TRUE (StoreServer::getDemoCatalogue().copyDirectoryTo (catalogue));

    auto pictures = catalogue.getChildFile ("media").findChildFiles (juce::File::findFiles, true, "*.png");
    pictures.sort();
    ASSERT_GE (pictures.size(), 4);

    auto thumbnails = resources.getChildFile ("Thumbnails");
    ASSERT_TRUE (thumbnails.createDirectory());

    auto cutInHalf = [] (const juce::File& from, const juce::File& to)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (from.loadFileAsData (bytes));
        ASSERT_TRUE (to.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    };

    for (int i = 0; i < pictures.size(); ++i)
        cutInHalf (pictures[i], i % 2 == 0 ? pictures[i] : thumbnails.getChildFile (pictures[i].getFileName()));

    cutInHalf (resources.getChildFile ("Skin/purchased.png"), resources.getChildFile ("Skin/purchased.png"));

    ASSERT_TRUE (store.start (catalogue));
    writeSettings();

    openLoggedIn();
    auto& c = controller();
    EXPECT_EQ (c.getCurrentView(), Orvelant::homeView);
    EXPECT_FALSE (stripsOf<ChartStrip> (c, Orvelant::homeView).isEmpty()) << "the view shows";
    EXPECT_TRUE (content().getButton (MainContentComponent::purchasedTab).isShowing());

    auto log = logText();
    EXPECT_TRUE (log.contains ("Invalid thumbnail not saved: ")) << log;
    EXPECT_TRUE (log.contains ("Existing invalid thumbnail deleted: ")) << log;
    EXPECT_TRUE (log.contains ("Skin image damaged, drawn plain instead: ")) << log;
    EXPECT_TRUE (c.getSkinImage ("purchased.png").isValid()) << "the tab button still has a face";
    save ("home-damaged-pictures.png");

    // Every picture the chart named is whole or gone; cut copies of pictures nothing has named
    // yet wait in the folder until something does.
    auto chartPicturesAreWholeOrGone = [&]
    {
        int named = 0;

        for (auto* section : controller().getChartTask().getSections())
        {
            for (auto* entry : section->entries)
            {
                for (auto& id : { entry->thumbId, entry->galleryId })
                {
                    if (id.isEmpty())
                        continue;

                    ++named;
                    auto file = thumbnails.getChildFile (id.fromLastOccurrenceOf ("/", false, false));

                    if (file.exists() && ! PictureDecoder::decodeFile (file).isValid())
                        return false;
                }
            }
        }

        return named > 0;
    };

    EXPECT_TRUE (chartPicturesAreWholeOrGone());

    // The next start finds nothing damaged left behind, and fetches whole what it deleted.
    auto firstLog = c.getLogFile().getFile();
    window.reset();
    firstLog.deleteFile();

    open (true);
    ASSERT_TRUE (idle());
    EXPECT_FALSE (stripsOf<ChartStrip> (controller(), Orvelant::homeView).isEmpty());
    EXPECT_FALSE (logText().contains ("Existing invalid thumbnail deleted: ")) << logText();
    EXPECT_TRUE (chartPicturesAreWholeOrGone());

    int whole = 0;

    for (int i = 1; i < pictures.size(); i += 2)
        whole += PictureDecoder::decodeFile (thumbnails.getChildFile (pictures[i].getFileName())).isValid() ? 1 : 0;

    EXPECT_GT (whole, 0) << "a deleted picture is fetched again";
}
