// The updates view: the installed products and what can be done with them.

#include "Orvelant.h"
#include "server/Session.h"

void Orvelant::refreshUpdatesView()
{
    // The updates of a product are matched against what the user owns.
    if (session->getAllItemsList().isEmpty() && requestPurchased (false).failed())
        return;

    buildUpdatesView();
}

void Orvelant::buildUpdatesView()
{
    // The updates strips are not built yet: the view stays empty.
    clearStrips (updatesView);
    setCommonWidth (updatesView, 0);
    log ("Orvelant::buildUpdatesView() - the updates view is not built yet");
}
