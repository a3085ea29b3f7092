// The browsing views: home (the chart), search and product info.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "server/ChartServerTask.h"
#include "server/ProductInfoServerTask.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "ui/ChartBigStrip.h"
#include "ui/DoubleLabelStrip.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/ProductInfoStrip.h"
#include "ui/SearchBoxStrip.h"

// Turns catalogue data into strips for the home, search and product info views. refreshHome()
// fetches the chart in up to three tries, has learnDeveloperNames() match developer ids to names,
// then lets buildChartView() fill the page. The names land in developerNames, which the search
// view also reads when it offers chart products as suggestions. The search and product info
// builders send no request themselves: they show what the session, chartTask and productInfoTask
// hold at that moment, so the fetch has to come first.
void Orvelant::refreshHome()
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        showStatus (attempt == 0 ? juce::String ("Getting data from the server")
                                 : "Getting data (retry no. " + juce::String (attempt) + ")");
        log ("\nGetting list of chart items");

        chartTask->setParameters (settings.userName, settings.password, false);
        auto result = chartTask->execute();

        if (result.wasOk())
        {
            settings.status = true;
            // Must come before the build: each strip is given an entry with the name already
            // filled in, so a name learnt later would not reach it.
            learnDeveloperNames();
            buildChartView();
            return;
        }

        auto error = result.getErrorMessage();
        log ("Home/chart list request error: " + error);

        // The request can outlast the window; once it is closing, neither a box nor another try
        // follows.
        if (closingFlag)
            return;

        // One box for the whole attempt: a refused login at once, anything else after the last try.
        if (isLoginError (error))
        {
            showMessage (getStatusDescription (error));
            hideStatus();
            sendActionMessage ("show_login_dialog_reset");
            return;
        }

        // Tries 0 and 1 only log their error and loop; try 2 reports it, and noteServerFailure()
        // records it if the server gave no answer.
        if (attempt == 2)
        {
            hideStatus();
            showFailure (error);
            noteServerFailure (error);
        }
    }

    // Three failures: the user stays logged in and can try again.
    hideStatus();
    settings.status = true;
}

//==============================================================================
juce::String Orvelant::getDeveloperName (const juce::String& developerId) const
{
    // An id with no learnt name comes back unchanged, so a row still shows something.
    return developerNames.getValue (developerId, developerId);
}

// Works on a copy: the chart's own entry must keep the id, because learnDeveloperNames() uses it
// as the key on its next run.
CatalogueEntry Orvelant::withDeveloperName (const CatalogueEntry& chartEntry) const
{
    auto shown = chartEntry;
    shown.developer = getDeveloperName (chartEntry.developer);
    return shown;
}

// Joins two kinds of record through the item id. If the chart lists item A under developer id 7
// and a purchased record calls A's developer "Acme", then 7 maps to "Acme", and other chart
// entries with id 7 show that name too, even if the user doesn't own them.
void Orvelant::learnDeveloperNames()
{
    auto learnFrom = [this]
    {
        // Every record but a chart entry names its developer; the chart names it by id only.
        std::map<juce::String, juce::String> nameOfItem;

        auto note = [&nameOfItem] (const CatalogueEntry& e)
        {
            if (e.itemId.isNotEmpty() && e.developer.trim().isNotEmpty())
                nameOfItem[e.itemId] = e.developer.trim();
        };

        // When several records name the same item, the last one read wins, so the product info
        // record below overrides these lists.
        for (auto* list : { &session->getPurchasedViewList(), &session->getAllItemsList(), &session->getSearchHits(),
                            &productInfoTask->getRelated() })
            for (auto* e : *list)
                note (*e);

        note (productInfoTask->getProduct());

        bool allNamed = true;

        for (auto* section : chartTask->getSections())
        {
            for (auto* entry : section->entries)
            {
                // Without an id there is nothing to look up, so such an entry doesn't count as
                // unnamed and can't cause the extra request.
                if (entry->developer.isEmpty())
                    continue;

                if (auto found = nameOfItem.find (entry->itemId); found != nameOfItem.end())
                    developerNames.set (entry->developer, found->second);
                else if (! developerNames.containsKey (entry->developer))
                    allNamed = false;
            }
        }

        return allNamed;
    };

    // learnFrom() stands first so that it runs on every call, even after the one request has been
    // spent.
    if (learnFrom() || developerNamesAsked || closingFlag)
        return;

    // A developer the session has not met yet: the list of everything the user owns names the
    // developers of the owned chart products. Asked once; without it the rows show the ids.
    developerNamesAsked = true;
    auto result = session->requestPurchasedList (settings.userName, settings.password, false, false);

    if (result.wasOk())
        learnFrom();
    else
        log ("Developer names request error: " + result.getErrorMessage());
}

void Orvelant::buildChartView()
{
    OffStage offStage (*this);
    clearStrips (homeView);
    setCommonWidth (homeView, 0);

    for (auto* section : chartTask->getSections())
    {
        // A section without products would be a heading over nothing.
        if (section->entries.isEmpty())
            continue;

        addStrip (homeView, new DoubleLabelStrip (this, section->chartShortDesc, section->chartLongDesc), StripKind::Header);

        for (auto* entry : section->entries)
        {
            // The gallery id alone decides between the large and the plain chart strip.
            if (entry->galleryId.isNotEmpty())
                addStrip (homeView, new ChartBigStrip (this, withDeveloperName (*entry)), StripKind::ChartBig);
            else
                addStrip (homeView, new ChartStrip (this, withDeveloperName (*entry)), StripKind::Chart);
        }

        addStrip (homeView, new LineSeparator (this), StripKind::Separator);
    }
}

juce::String Orvelant::getNoResultsText (const juce::String& searchTerm)
{
    return "No products found for \"" + searchTerm + "\"";
}

void Orvelant::buildSearchView()
{
    OffStage offStage (*this);
    clearStrips (searchView);

    // The box strip is made only when none exists and is reused otherwise, so this object is added
    // as its listener once per box.
    if (searchStrips.isEmpty())
    {
        auto* boxStrip = new SearchBoxStrip (this);
        boxStrip->getSearchBox().addActionListener (this);
        searchStrips.add (boxStrip);
    }

    auto* boxStrip = getSearchBoxStrip();
    boxStrip->stripKind = StripKind::Header;
    // False suppresses the editor's change notification: putting the term back must not look like
    // typing.
    boxStrip->getSearchBox().getEditor().setText (settings.searchTerm, false);
    addAndMakeVisible (boxStrip);

    setCommonWidth (searchView, SearchBoxStrip::stripWidth);

    auto searching = settings.searchTerm.isNotEmpty();
    // Borrowed, not owned; null means no product rows. With a term it points to the hits, without
    // one to the chart's first section, and it stays null if no chart has been loaded.
    const juce::OwnedArray<CatalogueEntry>* rows = nullptr;

    if (searching)
        rows = &session->getSearchHits();
    else if (! chartTask->getSections().isEmpty())
        rows = &chartTask->getSections().getFirst()->entries;

    // Found nothing: say so. No search yet: the chart's first section, under its heading.
    if (searching && rows->isEmpty())
    {
        addStrip (searchView, new LabelStrip (this, getNoResultsText (settings.searchTerm)), StripKind::Header);
        rows = nullptr;
    }
    else if (! searching && rows != nullptr && ! rows->isEmpty())
    {
        auto title = chartTask->getSections().getFirst()->chartShortDesc.trim();
        addStrip (searchView, new LabelStrip (this, title.isNotEmpty() ? title : juce::String ("Suggestions")), StripKind::Header);
    }

    if (rows != nullptr)
    {
        for (auto* entry : *rows)
        {
            // (the suggestions are chart records, which name their developer by id)
            addStrip (searchView, new SearchStrip (this, searching ? *entry : withDeveloperName (*entry)), StripKind::Search);

            if (searching)
                addStrip (searchView, new LineSeparator (this), StripKind::Separator);
        }
    }
}

void Orvelant::buildProductInfoView()
{
    clearStrips (productInfoView);

    // The new strip is built completely before the assignment deletes the previous one, which then
    // leaves its parent by itself.
    productInfoStrip = std::make_unique<ProductInfoStrip> (*this, productInfoTask->getProduct(), productInfoTask->getRelated());
    productInfoStrip->addActionListener (this);
    addAndMakeVisible (*productInfoStrip);

    setCommonWidth (productInfoView, productInfoStrip->getPreferredWidth());
    layOutView();
}
