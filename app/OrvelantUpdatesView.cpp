// The updates view: its refresh step and its strips, built from the updates lists.

#include "Orvelant.h"
#include "server/Session.h"
#include "ui/FormatChoices.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/UpdateAllStrip.h"
#include "ui/UpdatesProductStrip.h"
#include "install/HistoryFile.h"
#include "platform/FolderIndex.h"

void Orvelant::refreshUpdatesView()
{
    // Which installed products the user owns decides their list: fetch the whole purchased list
    // on every full refresh, so a product bought meanwhile counts (a failure has been shown and
    // ends the refresh).
    if (requestPurchased (false).failed())
        return;

    refreshUserStateFull (settings.searchMask, true);
}

void Orvelant::buildUpdatesView()
{
    HistoryFile::ReadSnapshot histories;   // one reading of each history file for the whole build
    classifyUpdates();
    buildUpdatesStrips();
}

void Orvelant::buildUpdatesStrips()
{
    OffStage offStage (*this);
    clearStrips (updatesView);
    setCommonWidth (updatesView, 0);
    auto& lists = updatesLists;
    UpdatesProductStrip::CategoryIndex categories (getSession());
    HistoryFile::ReadSnapshot histories;
    FormatChoices::DiskSnapshot disk;
    FolderIndex folders;    // the strips' pictures and histories lie in a few folders: each listed once

    auto add = [this] (OrvelantStrip* strip, StripKind kind) { addStrip (updatesView, strip, kind); };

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

    // Nothing installed that the store knows of: say so rather than show an empty page.
    if (lists.availableUpdates.isEmpty() && lists.buckets.isEmpty() && lists.reinstallList.isEmpty() && lists.manualList.isEmpty())
        add (new LabelStrip (this, noInstalledProductsText), StripKind::Header);

    const bool laterLists = ! lists.buckets.isEmpty() || ! lists.reinstallList.isEmpty() || ! lists.manualList.isEmpty();
    const bool legacyLists = ! lists.reinstallList.isEmpty() || ! lists.manualList.isEmpty();

    if (! lists.availableUpdates.isEmpty())
    {
        add (new UpdateAllStrip (this, UpdateAllStrip::headingFor (lists.availableUpdates.size())), StripKind::Header);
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

    if (currentView == updatesView)
        layOutView();
}
