// The controller's purchased view: the owned products in four groups under the install-all
// heading, narrowed by the filter box.

#include "Orvelant.h"
#include "server/CatalogueEntry.h"
#include "server/Session.h"
#include "ui/InstallAllStrip.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/PurchasedProductStrip.h"

namespace
{
    struct Group
    {
        const char* flag;
        const char* title;
        juce::Array<const CatalogueEntry*> items;
    };

    bool isActive (OrvelantStrip* strip)
    {
        auto* product = dynamic_cast<PurchasedProductStrip*> (strip);
        return product != nullptr && product->getJobState() != JobStarter::idle;
    }
}

void Orvelant::clearPurchasedView()
{
    for (int i = purchasedStrips.size(); --i >= 0;)
    {
        auto* strip = purchasedStrips.getUnchecked (i);

        if (isActive (strip))
        {
            strip->setVisible (false);
            continue;
        }

        if (auto* product = dynamic_cast<PurchasedProductStrip*> (strip))
            product->removeActionListener (this);

        removeChildComponent (strip);
        purchasedStrips.remove (i);
    }
}

void Orvelant::buildPurchasedView()
{
    clearPurchasedView();

    // The strips kept for their jobs wait here to be placed again.
    juce::OwnedArray<OrvelantStrip> kept;

    while (! purchasedStrips.isEmpty())
        kept.add (purchasedStrips.removeAndReturn (0));

    purchasedWidth = 0;

    Group groups[] = { { "A", "VELTA", {} }, { "4", "VELTA LIBRARIES", {} },
                       { "N", "SORVEX", {} }, { "3", "SORVEX LIBRARIES", {} } };

    for (auto* entry : getSession().getPurchasedViewList())
        for (auto& group : groups)
            if (entry->itemTypeFlag == group.flag)
                group.items.add (entry);

    auto add = [this] (OrvelantStrip* strip, StripKind kind)
    {
        strip->stripKind = kind;

        if (auto* product = dynamic_cast<PurchasedProductStrip*> (strip))
            product->addActionListener (this);

        purchasedStrips.add (strip);
        addAndMakeVisible (strip);
    };

    auto takeKept = [&kept] (const juce::String& itemId) -> PurchasedProductStrip*
    {
        for (int i = 0; i < kept.size(); ++i)
            if (auto* product = dynamic_cast<PurchasedProductStrip*> (kept[i]))
                if (product->getItem().itemId == itemId)
                    return static_cast<PurchasedProductStrip*> (kept.removeAndReturn (i));

        return nullptr;
    };

    auto makeStrip = [this, &takeKept] (int groupIndex, const CatalogueEntry& entry) -> std::unique_ptr<PurchasedProductStrip>
    {
        if (auto* existing = takeKept (entry.itemId))
            return std::unique_ptr<PurchasedProductStrip> (existing);

        switch (groupIndex)
        {
            case 0:  return std::make_unique<PurchasedProductStripVelta> (*this, entry);
            case 1:  return std::make_unique<PurchasedProductStripVeltaLib> (*this, entry);
            case 2:  return std::make_unique<PurchasedProductStripSorvex> (*this, entry);
            default: return std::make_unique<PurchasedProductStrip> (*this, entry);
        }
    };

    auto anyFrom = [&groups] (int first)
    {
        for (int g = first; g < 4; ++g)
            if (! groups[g].items.isEmpty())
                return true;

        return false;
    };

    if (anyFrom (0))
    {
        add (new InstallAllStrip (this), StripKind::Header);
        add (new LineSeparator (this), StripKind::Separator);
    }

    const auto filter = filterText;
    auto passes = [&filter] (const CatalogueEntry& entry)
    {
        return filter.isEmpty() || entry.itemShortDesc.containsIgnoreCase (filter)
                                || entry.catShortDesc.containsIgnoreCase (filter);
    };

    for (int g = 0; g < 4; ++g)
    {
        auto& group = groups[g];

        if (group.items.isEmpty())
            continue;

        add (new LabelStrip (this, group.title), StripKind::Header);
        add (new LineSeparator (this), StripKind::Separator);

        for (int i = 0; i < group.items.size(); ++i)
        {
            auto& entry = *group.items.getUnchecked (i);
            std::unique_ptr<PurchasedProductStrip> strip;

            // A Velta strip counts for the common width even when the filter hides it.
            if (g == 0)
            {
                strip = makeStrip (g, entry);
                purchasedWidth = juce::jmax (purchasedWidth, strip->getPreferredWidth());
            }

            if (! passes (entry))
            {
                if (strip != nullptr && strip->getJobState() != JobStarter::idle)
                    kept.add (strip.release());

                continue;
            }

            if (strip == nullptr)
            {
                strip = makeStrip (g, entry);
                purchasedWidth = juce::jmax (purchasedWidth, strip->getPreferredWidth());
            }

            add (strip.release(), StripKind::Product);

            const bool lastOfGroup = i == group.items.size() - 1;

            if (lastOfGroup && g < 3 && anyFrom (g + 1))
            {
                for (int n = 0; n < 4; ++n)
                    add (new LabelStrip (this, {}), StripKind::Spacer);
            }
            else
            {
                add (new LineSeparator (this), StripKind::Separator);
            }
        }
    }

    // Strips the filter hides go on with their jobs out of sight.
    while (! kept.isEmpty())
    {
        auto* strip = kept.removeAndReturn (0);
        purchasedStrips.add (strip);
        strip->setVisible (false);
    }

    layOutPurchasedView();
}

void Orvelant::layOutPurchasedView()
{
    // The vertical scroll bar comes and goes with the height: lay out again when it changed
    // the width there is.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto available = viewport != nullptr ? viewport->getMaximumVisibleWidth() : 0;
        placePurchasedStrips (available);

        if (viewport == nullptr || viewport->getMaximumVisibleWidth() == available)
            break;
    }
}

void Orvelant::placePurchasedStrips (int available)
{
    purchasedMargins = OrvelantStrip::computeMargins (available, purchasedWidth);

    int y = 30;

    for (auto* strip : purchasedStrips)
    {
        if (! strip->isVisible())
            continue;

        const auto kind = strip->stripKind;
        const auto height = kind == StripKind::Product ? strip->getPreferredHeight() : strip->getHeight();
        strip->setBounds (purchasedMargins.left, y, purchasedWidth, height);
        y += height + (kind == StripKind::Spacer ? 0 : 10);
    }

    contentHeight = y;
    setSize (purchasedMargins.left + purchasedWidth + purchasedMargins.right, y);
}
