// The controller's views: the refresh of the current view, the strip lists, their layout, the
// view history and the scroll position.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "OrvelantMainProgressBar.h"
#include "server/ChartServerTask.h"
#include "server/CurlEasy.h"
#include "server/ProductInfoServerTask.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "ui/FilterBox.h"
#include "ui/ProductInfoStrip.h"
#include "ui/SearchBoxStrip.h"

//==============================================================================
void Orvelant::refresh()
{
    if (closingFlag)
        return;

    prepareRefresh();
    serverUnreachable = false;
    // The request for quiet left by refreshProductInfo() is taken over and cleared at once, so it
    // holds for this one refresh and not for a later one.
    noAnswerShown = quietNextNoAnswer;
    quietNextNoAnswer = false;
    clearStrips();
    coverContentArea();
    refreshCurrentView();
    noAnswerShown = false;

    // No answer from the server: the view says so, with a way to try again.
    if (serverUnreachable && ! closingFlag)
        buildUnreachableView (serverFailure);

    finishRefresh();
    layOutView();
}

void Orvelant::refreshCurrentView()
{
    switch (currentView)
    {
        case purchasedView:
        {
            if (requestPurchased (true).wasOk())
            {
                // Fills installedReleases before the strips are built, unless the scan is cut
                // short. The scan runs the message loop until its thread ends, so other events can
                // be handled in the middle of this refresh.
                readInstalledReleases();
                buildPurchasedView();
            }

            // The layout comes first because a viewport limits the position it is given to the
            // size of its content: restored earlier, a saved y of 900 could be cut down to an old,
            // shorter height.
            layOutView();
            restoreScrollPosition();

            if (auto* box = getFilterBox())
            {
                box->setVisible (true);
                box->setFilterText (juce::String (filterText));
                box->focusEditor();
            }

            break;
        }

        case updatesView:
            refreshUpdatesView();
            layOutView();
            restoreScrollPosition();
            break;

        case searchView:
            refreshSearch();
            layOutView();
            restoreScrollPosition();
            break;

        case productInfoView:
            // No scroll position is restored here: a failed request may just have saved one for
            // the view it returns to, and restoring would use it up too early.
            refreshProductInfo();
            break;

        case homeView:
        default:
            refreshHome();
            layOutView();
            restoreScrollPosition();
            break;
    }
}

juce::Result Orvelant::requestPurchased (bool toPurchasedView)
{
    log ("\nGetting list of purchased products");
    showStatus ("Getting data from the server");

    // The whole list (the updates view's) is never optimized: the engine and runtime are owned too.
    auto result = session->requestPurchasedList (settings.userName, settings.password, toPurchasedView,
                                                 toPurchasedView && settings.optimizePurchasedView);

    if (result.failed())
    {
        // The error is handled here, so callers need only test the returned result and stop.
        handleRefreshError ("Purchased list request error: ", result.getErrorMessage());
        return result;
    }

    settings.status = true;
    return result;
}

void Orvelant::refreshSearch()
{
    showStatus ("Searching");
    juce::MouseCursor::showWaitCursor();

    juce::Result result = juce::Result::ok();

    // An empty term is a valid state: it asks for the chart instead of a search.
    if (settings.searchTerm.isNotEmpty())
    {
        result = session->requestSearch (settings.userName, settings.password, settings.searchTerm);
    }
    else
    {
        chartTask->setParameters (settings.userName, settings.password, true);
        result = chartTask->execute();
    }

    juce::MouseCursor::hideWaitCursor();
    hideStatus();

    // A failed search shows its message and leaves the view as it was: what the last search
    // found, under that search's text.
    if (result.failed())
    {
        showFailure (result.getErrorMessage());
        // With "piano" on show, a failed search for "drums" puts "piano" back. layOutStrips()
        // reads the term too, so it has to match the results on show.
        settings.searchTerm = shownSearchTerm;
        noteServerFailure (result.getErrorMessage());
    }
    else
    {
        shownSearchTerm = settings.searchTerm;

        if (settings.searchTerm.isEmpty())
            learnDeveloperNames();
    }

    // Needed after a failure as well, since refresh() has already removed the result strips.
    buildSearchView();
}

void Orvelant::refreshProductInfo()
{
    if (auto* box = getFilterBox())
        box->setVisible (false);

    showStatus ("Getting product info");
    productInfoTask->setParameters (settings.userName, settings.password, productId);
    auto result = productInfoTask->execute();

    if (result.failed())
    {
        handleRefreshError ("Product info strip request error: ", result.getErrorMessage());

        // Not a dead end: the user is taken back to where they clicked the product. Without an
        // answer, that view's own request says nothing more when it gets none either (one box
        // for the click).
        if (! isLoginError (result.getErrorMessage()) && ! viewHistory.isEmpty())
        {
            quietNextNoAnswer = serverUnreachable;
            // refresh() tests this flag as soon as this method returns. Left true, it would put
            // the notice into the view that returnToLastView() has just made current, before that
            // view has made its own request.
            serverUnreachable = false;
            returnToLastView();
        }

        return;
    }

    settings.status = true;
    buildProductInfoView();
}

//==============================================================================
juce::OwnedArray<OrvelantStrip>* Orvelant::getStrips (int view) noexcept
{
    switch (view)
    {
        case purchasedView: return &purchasedStrips;
        case updatesView:   return &updatesStrips;
        case searchView:    return &searchStrips;
        case homeView:      return &homeStrips;
        // The product info view keeps its single strip in productInfoStrip and so has no list;
        // callers that can be given that view must test for null.
        default:            return nullptr;
    }
}

// The view's list takes ownership of the strip, and the returned pointer is only for further use
// by the caller. The view must be one that has a list. The common width only grows here: strips
// preferring 400, 620 and 500 give 620, so a rebuild has to set it to 0 first.
OrvelantStrip* Orvelant::addStrip (int view, OrvelantStrip* strip, StripKind kind)
{
    auto* list = getStrips (view);
    jassert (list != nullptr && strip != nullptr);

    strip->stripKind = kind;
    list->add (strip);

    if (auto* broadcaster = dynamic_cast<juce::ActionBroadcaster*> (strip))
        broadcaster->addActionListener (this);

    addAndMakeVisible (strip);
    setCommonWidth (view, juce::jmax (getCommonWidth (view), strip->getPreferredWidth()));
    return strip;
}

Orvelant::OffStage::OffStage (Orvelant& o)  : owner (o)
{
    // Hiding the parent spares a repaint for each strip that is added, moved or deleted. It is not
    // done while the controller or a child has the keyboard focus, because hiding would take the
    // focus away. Instances may be nested: an inner one finds the controller hidden already and
    // does nothing.
    if (owner.isVisible() && ! owner.hasKeyboardFocus (true) && owner.isShowing())
    {
        owner.setVisible (false);
        hidden = true;
    }
}

Orvelant::OffStage::~OffStage()
{
    // Only the instance that did the hiding shows the controller again, so an inner one can't end
    // the hiding early.
    if (hidden)
        owner.setVisible (true);
}

void Orvelant::detachFromStrip (OrvelantStrip& strip)
{
    if (auto* broadcaster = dynamic_cast<juce::ActionBroadcaster*> (&strip))
        broadcaster->removeActionListener (this);

    removeChildComponent (&strip);
}

void Orvelant::clearStrips (int view)
{
    if (view == productInfoView)
    {
        if (productInfoStrip != nullptr)
        {
            detachFromStrip (*productInfoStrip);
            productInfoStrip.reset();
        }

        return;
    }

    auto* list = getStrips (view);

    if (list == nullptr)
        return;

    OffStage offStage (*this);

    // The search box strip stays for the next search view; it only leaves the controller.
    auto keep = view == searchView && ! list->isEmpty() ? 1 : 0;

    // Deleted while still a child: the strip leaves its parent last, once its own widgets are
    // gone, instead of telling each of them that its hierarchy changed.
    for (int i = list->size(); --i >= keep;)
    {
        // The listener has to go before remove(), which deletes the strip. Walking backwards keeps
        // the remaining indexes valid and stops short of the search box at index 0.
        if (auto* broadcaster = dynamic_cast<juce::ActionBroadcaster*> (list->getUnchecked (i)))
            broadcaster->removeActionListener (this);

        list->remove (i);
    }

    if (keep > 0)
        removeChildComponent (list->getFirst());
}

void Orvelant::clearStrips()
{
    OffStage offStage (*this);

    for (auto view : { purchasedView, updatesView, searchView, productInfoView, homeView })
        clearStrips (view);
}

SearchBoxStrip* Orvelant::getSearchBoxStrip() const noexcept
{
    return searchStrips.isEmpty() ? nullptr : dynamic_cast<SearchBoxStrip*> (searchStrips.getFirst());
}

FilterBox* Orvelant::getFilterBox() const noexcept
{
    return content != nullptr ? dynamic_cast<FilterBox*> (content->getFilterBox()) : nullptr;
}

//==============================================================================
void Orvelant::resized()
{
    layOutStrips();
}

void Orvelant::layOutView()
{
    auto width = viewport != nullptr ? viewport->getMaximumVisibleWidth() : getWidth();
    // The limit keeps the index into margins and commonWidths within 0 to 5.
    auto view = juce::jlimit (0, 5, currentView);

    // This strip doesn't go through addStrip(), which would have recorded its width, so the width
    // is taken here.
    if (view == productInfoView && productInfoStrip != nullptr)
        commonWidths[view] = productInfoStrip->getPreferredWidth();

    OffStage offStage (*this);

    // The margins must be set before layOutStrips(), which takes its left edge from them.
    margins[view] = OrvelantStrip::computeMargins (width, commonWidths[view]);
    contentHeight = layOutStrips();

    auto visibleHeight = viewport != nullptr ? viewport->getMaximumVisibleHeight() : getHeight();
    // Never narrower than the visible width. With 800 visible, margins of 20 and a common width of
    // 900 the content becomes 940 wide, and the viewport can scroll sideways.
    auto contentWidth = juce::jmax (width, margins[view].left + commonWidths[view] + margins[view].right);

    // Setting the size lays the strips out again through resized(); they are already in place.
    setSize (contentWidth, juce::jmax (contentHeight, visibleHeight));
}

// Places the current view's strips from y = 30 downwards and returns the y below the last one, its
// gap included. In the updates view a 40 high header leads to 80, a 2 high separator to 92 and a
// 120 high product strip to 222.
int Orvelant::layOutStrips()
{
    auto view = juce::jlimit (0, 5, currentView);
    auto x = margins[view].left;
    auto width = commonWidths[view];
    int y = 30;

    if (view == productInfoView)
    {
        if (productInfoStrip == nullptr)
            return y;

        productInfoStrip->setBounds (x, y, width, productInfoStrip->getPreferredHeight());
        return y + productInfoStrip->getHeight();
    }

    auto* list = getStrips (view);

    if (list == nullptr)
        return y;

    OffStage offStage (*this);
    auto rowGap = view == searchView && settings.searchTerm.isEmpty() ? 30 : (view == homeView ? 30 : 10);

    for (auto* strip : *list)
    {
        // A purchased strip that the filter hides while its job runs or waits takes no place.
        if (! strip->isVisible())
            continue;

        auto kind = strip->stripKind;

        if (kind == StripKind::Spacer)
        {
            // A spacer adds no gap, so several in a row take up just the sum of their heights.
            strip->setBounds (x, y, width, strip->getHeight());
            y += strip->getHeight();
        }
        else if (kind == StripKind::Separator)
        {
            strip->setBounds (x, y, width, strip->getHeight());
            y += strip->getHeight() + 10;
        }
        else if (kind == StripKind::Header)
        {
            if (view == searchView && strip == list->getFirst())
            {
                // The search box keeps its place whatever stands above it.
                strip->setBounds (x, 80, width, strip->getHeight());
                // Set, not added to: a box 40 high ends at 120 and the next strip starts at 200,
                // always 80 below it.
                y = strip->getHeight() + 160;
            }
            else
            {
                strip->setBounds (x, y, width, strip->getHeight());
                y += strip->getHeight() + (view == homeView ? 30 : 10);
            }
        }
        else
        {
            // Product and notice strips are asked for their height at each layout, so one whose
            // preferred height has changed pushes the later ones down; the kinds above keep the
            // height they have.
            strip->setBounds (x, y, width, strip->getPreferredHeight());
            y += strip->getHeight() + rowGap;
        }
    }

    return y;
}

//==============================================================================
void Orvelant::restoreScrollPosition()
{
    // Two negative values mean that nothing is saved. The position is reset after use, so a later
    // refresh doesn't jump back to it.
    if (savedScrollPosition.x < 0.0 && savedScrollPosition.y < 0.0)
        return;

    if (viewport != nullptr)
        viewport->setViewPosition (savedScrollPosition.toInt());

    savedScrollPosition = { -1.0, -1.0 };
}

void Orvelant::openProductInfo (const juce::String& itemId)
{
    if (busyFlag || itemId.isEmpty())
        return;

    HistoryEntry entry;
    // An entry pairs the view being left with the product being opened, so it must be filled
    // before setCurrentView() and the new productId.
    entry.view = currentView;
    entry.productId = itemId;

    if (viewport != nullptr)
        entry.scrollPosition = viewport->getViewPosition().toDouble();

    viewHistory.add (entry);
    productId = itemId;
    setCurrentView (productInfoView);

    // The view is rebuilt once the click that asked for it has returned.
    sendActionMessage ({});
}

void Orvelant::goBack()
{
    if (busyFlag || viewHistory.isEmpty())
        return;

    returnToLastView();
}

void Orvelant::returnToLastView()
{
    // The history must not be empty here; goBack() and refreshProductInfo() test that first.
    auto last = viewHistory.removeAndReturn (viewHistory.size() - 1);
    savedScrollPosition = last.scrollPosition;
    setCurrentView (last.view);

    // The entry now last tells which product the view returned to was showing. After home, product
    // A, product B the entries are (home, A) and (product info, B): going back removes the second,
    // and A is read from the first.
    if (! viewHistory.isEmpty())
        productId = viewHistory.getLast().productId;

    sendActionMessage ({});
}

void Orvelant::openWebAddress (const juce::String& address)
{
    // Addresses come from the store: only web pages go to the system's handler, never a file,
    // a program or another kind of link.
    auto trimmed = address.trim();

    // Blanks around the address have been trimmed; a blank, quote or backtick left inside it
    // rejects the whole address.
    if (! CurlEasy::isWebAddress (trimmed) || trimmed.containsAnyOf (" \t\r\n\"'`"))
    {
        log ("Not a web address, not opened: " + address);
        return;
    }

    openAddress (trimmed);
}

void Orvelant::scrollIntoView (juce::Component& control)
{
    if (viewport == nullptr || ! isParentOf (&control))
        return;

    const auto area = getLocalArea (&control, control.getLocalBounds()).expanded (10);
    const auto view = viewport->getViewArea();
    auto x = view.getX(), y = view.getY();

    // Left and top are tested last so that they win when the area is larger than the view. With y
    // from 0 to 400 visible and an area from 380 to 900, the bottom asks for 500 and the top then
    // brings it back to 380.
    if (area.getRight() > view.getRight())     x = area.getRight() - view.getWidth();
    if (area.getX() < x)                       x = area.getX();
    if (area.getBottom() > view.getBottom())   y = area.getBottom() - view.getHeight();
    if (area.getY() < y)                       y = area.getY();

    // The 10 pixels added around the control can make the target negative near the edge, hence the
    // lower limit of 0.
    if (x != view.getX() || y != view.getY())
        viewport->setViewPosition (juce::jmax (0, x), juce::jmax (0, y));
}
