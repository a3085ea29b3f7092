// The purchased view: the owned products in their groups, with the filter.

#include "Orvelant.h"

void Orvelant::buildPurchasedView()
{
    // The purchased strips are not built yet: the view stays empty.
    clearStrips (purchasedView);
    setCommonWidth (purchasedView, 0);
    log ("Orvelant::buildPurchasedView() - the purchased view is not built yet");
    layOutView();
}
