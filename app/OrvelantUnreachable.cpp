// What the window shows while the server can't be reached: a notice with Retry and, where the
// view is about the user's products, what is installed on this computer.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "scanner/Scanner.h"
#include "server/StatusTable.h"
#include "ui/FilterBox.h"
#include "ui/InstalledHereStrip.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/ServerUnreachableStrip.h"

void Orvelant::buildUnreachableView (const juce::String& result)
{
    OffStage offStage (*this);

    // The product info view has no list of its own: its notice stands in the home view.
    if (currentView == productInfoView)
    {
        clearStrips (productInfoView);
        setCurrentView (homeView);
    }

    const auto view = currentView;
    const bool withProducts = view == purchasedView || view == updatesView;

    if (view != searchView)
    {
        clearStrips (view);
        setCommonWidth (view, 0);
    }

    if (view == purchasedView)
        if (auto* box = getFilterBox())
            box->setVisible (false);

    const auto heading = isNoAnswer (result) ? juce::String ("The server can't be reached")
                                             : juce::String ("You are not logged in to the server");
    juce::StringArray lines;

    if (! isNoAnswer (result))
        lines.add (getStatusDescription (result).upToFirstOccurrenceOf ("\n", false, false).trim());

    lines.add ("Check your internet connection, then press Retry.");

    if (withProducts)
        lines.add ("Until then, here is what is installed on this computer.");

    auto* notice = addStrip (view, new ServerUnreachableStrip (this, heading, lines), StripKind::Notice);

    // In the search view the notice comes right below the search box, above the last results.
    if (auto* list = getStrips (view); view == searchView && list->size() > 2)
        list->move (list->indexOf (notice), 1);

    if (withProducts)
    {
        // Only a look: the product cache stays as it was.
        juce::StringArray products;
        scanner->setCacheWritable (false);

        if (scanProducts (settings.searchMask))
            products = scanner->getProductFiles();

        scanner->setCacheWritable (true);

        addStrip (view, new LabelStrip (this, {}), StripKind::Spacer);
        addStrip (view, new LabelStrip (this, products.isEmpty() ? juce::String ("Nothing installed on this computer")
                                                                 : juce::String ("Installed on this computer")),
                  StripKind::Header);
        addStrip (view, new LineSeparator (this), StripKind::Separator);

        for (auto& path : products)
        {
            addStrip (view, new InstalledHereStrip (this, path), StripKind::Notice);
            addStrip (view, new LineSeparator (this), StripKind::Separator);
        }
    }

    log ("Server can't be reached: " + result);
}

void Orvelant::showServerUnreachable (const juce::String& result)
{
    if (closingFlag)
        return;

    serverUnreachable = true;
    serverFailure = result;
    busyFlag = true;
    coverContentArea();
    buildUnreachableView (result);
    hideStatus();
    busyFlag = false;
    layOutView();
}
