// The updates view: its strips, built from the updates lists, and their layout.

#include "Orvelant.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/UpdateAllStrip.h"
#include "ui/UpdatesProductStrip.h"

void Orvelant::clearUpdatesStrips()
{
    for (auto* strip : updatesStrips)
        removeChildComponent (strip);

    updatesStrips.clear();
    updatesCommonWidth = 0;
}

void Orvelant::buildUpdatesView()
{
    classifyUpdates();
    buildUpdatesStrips();
}

void Orvelant::buildUpdatesStrips()
{
    clearUpdatesStrips();
    auto& lists = updatesLists;

    auto add = [this] (OrvelantStrip* strip, StripKind kind)
    {
        strip->stripKind = kind;
        updatesStrips.add (strip);
        addAndMakeVisible (strip);
        updatesCommonWidth = juce::jmax (updatesCommonWidth, strip->getPreferredWidth());
    };

    auto separator = [&] { add (new LineSeparator (this), StripKind::Separator); };
    auto spacers = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            add (new LabelStrip (this, {}), StripKind::Spacer);
    };
    auto heading = [&] (const juce::String& text)
    {
        add (new LabelStrip (this, text), StripKind::Header);
        separator();
    };

    const bool laterLists = ! lists.buckets.isEmpty() || ! lists.reinstallList.isEmpty() || ! lists.manualList.isEmpty();
    const bool legacyLists = ! lists.reinstallList.isEmpty() || ! lists.manualList.isEmpty();

    if (! lists.availableUpdates.isEmpty())
    {
        add (new UpdateAllStrip (this, juce::String (lists.availableUpdates.size()) + " Updates Available "), StripKind::Header);
        separator();

        for (int i = 0; i < lists.availableUpdates.size(); ++i)
        {
            add (new UpdatesProductStripUpgrade (*this, *lists.availableUpdates.getReference (i).entry), StripKind::Upgrade);

            if (i < lists.availableUpdates.size() - 1)
                separator();
            else if (laterLists)
                spacers (4);
            else
                separator();
        }
    }

    for (int b = 0; b < lists.buckets.size(); ++b)
    {
        auto& bucket = *lists.buckets.getUnchecked (b);
        heading (bucket.getHeading());

        for (int i = 0; i < bucket.entries.size(); ++i)
        {
            add (new UpdatesProductStripInstalled (*this, *bucket.entries.getReference (i).entry), StripKind::Installed);

            if (i < bucket.entries.size() - 1)
                separator();
            else if (b < lists.buckets.size() - 1)
                spacers (2);
            else if (legacyLists)
                spacers (4);
            else
                separator();
        }
    }

    if (! lists.reinstallList.isEmpty())
    {
        heading ("Manual Updates Only (Please Re-Install)");

        for (int i = 0; i < lists.reinstallList.size(); ++i)
        {
            add (new UpdatesProductStripLegacy (UpdatesProductStrip::reinstallKind, *this,
                                                *lists.reinstallList.getReference (i).entry), StripKind::ReinstallLegacy);

            if (i < lists.reinstallList.size() - 1)
                separator();
            else if (! lists.manualList.isEmpty())
                spacers (4);
            else
                separator();
        }
    }

    if (! lists.manualList.isEmpty())
    {
        heading ("Manual Updates Only");

        for (auto& entry : lists.manualList)
        {
            add (new UpdatesProductStripLegacy (UpdatesProductStrip::manualKind, *this, *entry.entry), StripKind::ManualLegacy);
            separator();
        }
    }

    layoutUpdatesView();
}

void Orvelant::layoutUpdatesView()
{
    const auto contentWidth = viewport != nullptr ? viewport->getMaximumVisibleWidth() : getWidth();
    const auto margins = OrvelantStrip::computeMargins (contentWidth, updatesCommonWidth);
    int y = 30;

    for (auto* strip : updatesStrips)
    {
        const auto kind = strip->stripKind;
        const bool ownHeight = kind == StripKind::Spacer || kind == StripKind::Separator || kind == StripKind::Header;
        const auto height = ownHeight ? strip->getHeight() : strip->getPreferredHeight();

        strip->setBounds (margins.left, y, updatesCommonWidth, height);
        y += height + (kind == StripKind::Spacer ? 0 : 10);
    }

    contentHeight = y;

    const auto visibleHeight = viewport != nullptr ? viewport->getHeight() : getHeight();
    setSize (juce::jmax (contentWidth, margins.left + margins.right + updatesCommonWidth),
             juce::jmax (contentHeight, visibleHeight));
}
