// Times, in the same run, building and drawing
//   the updates view for N installed products (their descriptors and history files on disk,
//   classified as the view does), and
//   the purchased view for M owned products (the list fetched once from the local store, untimed),
// each against creating and drawing the same number of plain framework labels, and prints the
// ratios. A view is drawn the way a user sees it: one window-sized page after another, from the top
// to the end of the content.
//
// Usage (it needs a display for the framework's fonts):
//   xvfb-run -a build/bin/views_bench [installed products] [owned products] [rounds]

#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"
#include "server/TokenServerTask.h"
#include "store/StoreServer.h"
#include "ui/OrvelantStrip.h"
#include "ui/UpdatesLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    constexpr int pageWidth = 1400, pageHeight = 900;

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** Paints the component page by page, as scrolling through it shows it. */
    void drawPages (juce::Component& content, juce::Image& page)
    {
        for (int top = 0; top < content.getHeight(); top += pageHeight)
        {
            juce::Graphics g (page);
            g.fillAll (juce::Colours::white);
            g.setOrigin ({ 0, -top });
            g.reduceClipRegion (0, top, pageWidth, pageHeight);
            content.paintEntireComponent (g, false);
        }
    }

    /** N installed products in a folder of the prefix: a third with a newer release, a third up to
        date (history files written over the last two years), the rest to install again or owned by
        nobody. Each offers three releases with a description of a few lines. */
    void makeProducts (int count, juce::OwnedArray<InstalledProduct>& products, juce::StringArray& owned)
    {
        auto folder = WinePaths::toHost ("c:\\BenchRepository");
        folder.deleteRecursively();
        folder.createDirectory();
        auto now = juce::Time::getCurrentTime();

        for (int i = 0; i < count; ++i)
        {
            auto masterId = "BENCH_PRODUCT_" + juce::String (i).paddedLeft ('0', 4);
            auto* product = new InstalledProduct();
            product->key = "BENCH-" + juce::String (i);
            products.add (product);

            auto* entry = new InstalledEntry();
            entry->path = "c:\\BenchRepository\\" + masterId + ".S2S";
            entry->name = "Bench Product " + juce::String (i);
            entry->releaseId = "2.1";
            entry->releaseMasterId = masterId;

            for (auto* id : { "2.1", "2.0", "1.9" })
            {
                auto* release = new UpdateRelease();
                release->releaseId = id;
                release->releaseDate = "20240611";
                release->releaseSize = 42.0f;
                release->releaseLongDesc = "Release " + juce::String (id) + " of bench product " + juce::String (i)
                    + " with improved algorithms, lower processor load on long tails, a freeze control and many"
                      " preset fixes; experimental surround modes for every supported plug-in format.";
                entry->availableUpdates.releases.add (release);
            }

            product->insertSorted (entry);
            WinePaths::toHost (entry->path).replaceWithText ("ORVELANT-DESCRIPTOR 1\r\n");

            if (i % 6 != 5)
                owned.add (masterId);

            if (i % 6 < 4)
            {
                auto installed = i % 3 == 0 ? "2.0" : "2.1";
                auto history = WinePaths::toHost (entry->getHistoryPath());
                history.replaceWithText ("{\"itemId\":\"BENCH-" + juce::String (i) + "\",\"detail\":{\"items\":[{\"releaseId\":\""
                                         + juce::String (installed) + "\"}]}}");
                history.setLastModificationTime (now - juce::RelativeTime::days ((i * 7) % 730));
            }
        }
    }
}

/** Creates, lays out and draws n plain labels page by page; returns the milliseconds. */
double timeLabels (int n, juce::Image& page)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Component content;
    juce::OwnedArray<juce::Label> labels;
    int y = 30;

    for (int i = 0; i < n; ++i)
    {
        auto* label = labels.add (new juce::Label ({}, "Bench Product " + juce::String (i)));
        label->setBounds (30, y, 400, 24);
        content.addAndMakeVisible (label);
        y += 34;
    }

    content.setBounds (0, 0, pageWidth, y);
    drawPages (content, page);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi (argv[1]) : 500;
    const int owned = argc > 2 ? std::atoi (argv[2]) : 1000;
    const int rounds = argc > 3 ? std::atoi (argv[3]) : 5;

    // A home and prefix of our own: nothing of the user's is touched.
    auto root = juce::File::createTempFile ("views-bench");
    root.createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", root.getChildFile ("prefix").getFullPathName().toRawUTF8(), 1);
    root.getChildFile ("home").createDirectory();

    int exitCode = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        auto program = root.getChildFile ("program");
        auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");

        if (! builtSkin.copyDirectoryTo (program.getChildFile ("Resources/Skin")))
        {
            std::printf ("the skin is missing beside the program: %s\n", builtSkin.getFullPathName().toRawUTF8());
            return 1;
        }

        Orvelant controller (WinePaths::toWindows (program));
        controller.setBounds (0, 0, pageWidth, pageHeight);
        controller.setCurrentView (Orvelant::updatesView);

        juce::OwnedArray<InstalledProduct> products;
        juce::StringArray masterIds;
        makeProducts (count, products, masterIds);

        juce::Image page (juce::Image::RGB, pageWidth, pageHeight, true);
        std::vector<double> viewTimes, labelTimes;
        int strips = 0;

        for (int round = 0; round < rounds; ++round)
        {
            // the updates view: classification (history files read), strips, layout, every page drawn
            auto start = juce::Time::getMillisecondCounterHiRes();
            controller.getUpdatesLists().classify (products, masterIds);
            controller.buildUpdatesStrips();
            drawPages (controller, page);
            viewTimes.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            strips = controller.getUpdatesStrips().size();
            controller.clearStrips (Orvelant::updatesView);

            // the same number of plain labels, one per product, laid out and drawn the same way
            labelTimes.push_back (timeLabels (count, page));
        }

        // the purchased view: the store's demo user with extra owned products
        StoreServer store;
        int purchasedStrips = 0;
        std::vector<double> purchasedTimes, purchasedLabelTimes;

        if (store.start (StoreServer::getDemoCatalogue()))
        {
            store.setExtraPurchasedItems (juce::jmax (0, owned - 10));
            controller.settings.url = store.getBaseAddress();
            controller.getSession().setServerAddress (store.getBaseAddress());
            TokenServerTask login (&controller.getSession());
            login.setCredentials ("demo@orvelant.test", "Velvet-Heron-42", {});
            auto fetched = login.execute();

            if (fetched.wasOk())
                fetched = controller.getSession().requestPurchasedList ("demo@orvelant.test", "Velvet-Heron-42", true, true);

            if (fetched.wasOk())
            {
                const auto records = controller.getSession().getPurchasedViewList().size();
                controller.setCurrentView (Orvelant::purchasedView);

                for (int round = 0; round < rounds; ++round)
                {
                    auto start = juce::Time::getMillisecondCounterHiRes();
                    controller.buildPurchasedView();
                    controller.layOutView();
                    drawPages (controller, page);
                    purchasedTimes.push_back (juce::Time::getMillisecondCounterHiRes() - start);
                    purchasedStrips = controller.getStrips (Orvelant::purchasedView)->size();
                    controller.clearStrips (Orvelant::purchasedView);

                    purchasedLabelTimes.push_back (timeLabels (records, page));
                }

                auto view = median (purchasedTimes), labels = median (purchasedLabelTimes);
                std::printf ("purchased view, %d owned products (%d strips): %.1f ms (median of %d)\n", records, purchasedStrips, view, rounds);
                std::printf ("%d plain labels:                                  %.1f ms\n", records, labels);
                std::printf ("ratio purchased view / labels: %.2f\n\n", labels > 0.0 ? view / labels : 0.0);
            }
            else
            {
                std::printf ("purchased list request failed: %s\n", fetched.getErrorMessage().toRawUTF8());
            }

            store.stop();
        }

        auto view = median (viewTimes), labels = median (labelTimes);
        std::printf ("updates view, %d installed products (%d strips): %.1f ms (median of %d)\n", count, strips, view, rounds);
        std::printf ("%d plain labels:                                 %.1f ms\n", count, labels);
        std::printf ("ratio updates view / labels: %.2f\n", labels > 0.0 ? view / labels : 0.0);
        exitCode = strips > 0 && purchasedStrips > 0 ? 0 : 1;
    }

    root.deleteRecursively();
    return exitCode;
}
