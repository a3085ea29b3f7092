// The purchased view: the owned products in four groups under the install-all heading,
// narrowed by the filter box.

#include "Orvelant.h"
#include "platform/FolderIndex.h"
#include "ui/FormatChoices.h"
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
}

juce::String Orvelant::getNoMatchText (const juce::String& filter)
{
    return "No purchased product matches \"" + filter + "\"";
}

void Orvelant::buildPurchasedView()
{
    OffStage offStage (*this);
    // Strips whose job runs or waits outlive the rebuild (deleting one would end its job); they
    // take their places again, or wait out of sight while the filter hides them.
    juce::OwnedArray<PurchasedProductStrip> kept;

    for (int i = purchasedStrips.size(); --i >= 0;)
    {
        if (auto* product = dynamic_cast<PurchasedProductStrip*> (purchasedStrips.getUnchecked (i)))
        {
            if (product->getJobState() != JobStarter::idle)
            {
                purchasedStrips.removeObject (product, false);
                kept.add (product);
            }
        }
    }

    clearStrips (purchasedView);
    setCommonWidth (purchasedView, 0);
    FormatChoices::DiskSnapshot disk;

    // Every strip finds its picture and its formats' files in the same few folders: each is
    // listed once for the build instead of each path being looked up component by component.
    FolderIndex folders;

    Group groups[] = { { "A", "VELTA", {} }, { "4", "VELTA LIBRARIES", {} },
                       { "N", "SORVEX", {} }, { "3", "SORVEX LIBRARIES", {} } };

    for (auto* entry : getSession().getPurchasedViewList())
        for (auto& group : groups)
            if (entry->itemTypeFlag == group.flag)
                group.items.add (entry);

    auto anyFrom = [&groups] (int first)
    {
        for (int g = first; g < 4; ++g)
            if (! groups[g].items.isEmpty())
                return true;

        return false;
    };

    auto makeStrip = [this, &kept] (int groupIndex, const CatalogueEntry& entry) -> std::unique_ptr<PurchasedProductStrip>
    {
        for (auto* existing : kept)
            if (existing->getItem().itemId == entry.itemId)
                return std::unique_ptr<PurchasedProductStrip> (kept.removeAndReturn (kept.indexOf (existing)));

        switch (groupIndex)
        {
            case 0:  return std::make_unique<PurchasedProductStripVelta> (*this, entry);
            case 1:  return std::make_unique<PurchasedProductStripVeltaLib> (*this, entry);
            case 2:  return std::make_unique<PurchasedProductStripSorvex> (*this, entry);
            default: return std::make_unique<PurchasedProductStrip> (*this, entry);
        }
    };

    const auto filter = filterText;
    auto passes = [&filter] (const CatalogueEntry& entry)
    {
        return filter.isEmpty() || entry.itemShortDesc.containsIgnoreCase (filter)
                                || entry.catShortDesc.containsIgnoreCase (filter);
    };

    // The common width is the widest product strip's (a hidden Velta strip counts too).
    int widest = 0;

    // A filter that matches nothing says so, instead of group titles over nothing.
    bool anyPasses = false;

    for (auto& group : groups)
        for (auto* entry : group.items)
            anyPasses = anyPasses || passes (*entry);

    if (! anyPasses && anyFrom (0))
    {
        for (auto* entry : groups[0].items)
        {
            auto strip = makeStrip (0, *entry);
            widest = juce::jmax (widest, strip->getPreferredWidth());

            if (strip->getJobState() != JobStarter::idle)
                kept.add (strip.release());
        }

        auto* notice = addStrip (purchasedView, new LabelStrip (this, getNoMatchText (filter)), StripKind::Header);
        widest = juce::jmax (widest, notice->getPreferredWidth());

        for (auto& group : groups)
            group.items.clear();
    }

    if (anyFrom (0))
    {
        addStrip (purchasedView, new InstallAllStrip (this), StripKind::Header);
        addStrip (purchasedView, new LineSeparator (this), StripKind::Separator);
    }

    for (int g = 0; g < 4; ++g)
    {
        auto& group = groups[g];

        if (group.items.isEmpty())
            continue;

        addStrip (purchasedView, new LabelStrip (this, group.title), StripKind::Header);
        addStrip (purchasedView, new LineSeparator (this), StripKind::Separator);

        for (int i = 0; i < group.items.size(); ++i)
        {
            auto& entry = *group.items.getUnchecked (i);
            std::unique_ptr<PurchasedProductStrip> strip;

            if (g == 0)
            {
                strip = makeStrip (g, entry);
                widest = juce::jmax (widest, strip->getPreferredWidth());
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
                widest = juce::jmax (widest, strip->getPreferredWidth());
            }

            strip->setVisible (true);
            strip->showInstalledState (installedReleases);
            addStrip (purchasedView, strip.release(), StripKind::Product);

            if (i == group.items.size() - 1 && g < 3 && anyFrom (g + 1))
            {
                for (int n = 0; n < 4; ++n)
                    addStrip (purchasedView, new LabelStrip (this, {}), StripKind::Spacer);
            }
            else
            {
                addStrip (purchasedView, new LineSeparator (this), StripKind::Separator);
            }
        }
    }

    while (! kept.isEmpty())
    {
        auto* strip = kept.removeAndReturn (0);
        addStrip (purchasedView, strip, StripKind::Product);
        strip->setVisible (false);
    }

    // Headings and separators take the products' width; only products decide it.
    setCommonWidth (purchasedView, widest);
    layOutView();
}
