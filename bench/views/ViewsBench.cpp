// Times, in the same run, building and drawing
//   the updates view for N installed products (their descriptors and history files on disk,
//   classified as the view does), and
//   the purchased view for M owned products, each with a picture of its own (the list fetched
//   once from the local store, untimed),
// each against the same number of rows of plain framework widgets (a picture button, a label, two
// image buttons, a combo box, a hidden progress bar, two lines of text), and prints the ratios.
// Each is timed twice: built with its first window page drawn, what a click on the view's tab
// waits for, and with every page drawn, as scrolling to its end shows it.
//
// Usage (it needs a display for the framework's fonts):
//   xvfb-run -a build/bin/views_bench [installed products] [owned products] [rounds]

#include "app/Orvelant.h"
#include "install/HistoryFile.h"
#include "platform/WinePaths.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"
#include "store/StoreServer.h"
#include "../support/PlainRow.h"
#include "../support/DemoStoreLogin.h"
#include "ui/OrvelantStrip.h"
#include "ui/PictureDecoder.h"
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

    /** Paints the component as the window shows it: its first page, what a click on the view's tab
        waits for, or page by page to its end, as scrolling through it shows it. */
    void drawPages (juce::Component& content, juce::Image& page, bool everyPage)
    {
        for (int top = 0; top < (everyPage ? content.getHeight() : 1); top += pageHeight)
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

/** Creates n plain rows, lays them out 10 pixels apart and draws them as the view would be drawn
    (the first window page, or every page); returns the milliseconds. */
double timePlainRows (int n, juce::Image& page, const juce::Image& picture, const juce::Image& install,
                      const juce::Image& help, bool everyPage)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Component content;
    juce::OwnedArray<PlainRow> rows;
    int y = 30;

    for (int i = 0; i < n; ++i)
    {
        auto* row = rows.add (new PlainRow ("Bench Plug-in " + juce::String (i) + " (Effects)", pageWidth - 60, picture, install, help));
        row->setTopLeftPosition (30, y);
        content.addAndMakeVisible (row);
        y += row->getHeight() + 10;
    }

    content.setBounds (0, 0, pageWidth, y);
    drawPages (content, page, everyPage);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** The milliseconds of each round, of a view and of its plain rows, for its first page and for
    every page. */
struct Figures
{
    std::vector<double> view[2], plain[2];

    void print (const char* name, int products, int strips, int rounds) const
    {
        for (int everyPage : { 0, 1 })
        {
            auto a = median (view[everyPage]), b = median (plain[everyPage]);
            auto what = everyPage ? "every page" : "first page";
            std::printf ("%s, %d products (%d strips), built and %s drawn: %.1f ms (median of %d)\n", name, products, strips, what, a, rounds);
            std::printf ("%d plain rows with the same widgets, %s drawn:  %.1f ms\n", products, what, b);
            std::printf ("ratio %s / plain rows (%s): %.2f\n\n", name, what, b > 0.0 ? a / b : 0.0);
        }
    }
};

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

        // The plain rows show the same pictures: a thumbnail of the catalogue and two skin images.
        auto thumbnailFiles = StoreServer::getDemoCatalogue().getChildFile ("media").findChildFiles (juce::File::findFiles, true, "*.png");
        thumbnailFiles.sort();
        auto picture = thumbnailFiles.isEmpty() ? juce::Image() : PictureDecoder::decodeFile (thumbnailFiles.getFirst());
        auto install = controller.getSkinImage ("install.png"), help = controller.getSkinImage ("info_green.png");

        juce::Image page (juce::Image::RGB, pageWidth, pageHeight, true);
        Figures updates, purchased;
        int strips = 0, purchasedStrips = 0, records = 0;

        for (int round = 0; round < rounds; ++round)
        {
            for (bool everyPage : { false, true })
            {
                // the updates view: classification (history files read), strips, layout, drawing
                auto start = juce::Time::getMillisecondCounterHiRes();
                {
                    // as the program builds the view: each history file read once for the build
                    HistoryFile::ReadSnapshot histories;
                    controller.getUpdatesLists().classify (products, masterIds);
                    controller.buildUpdatesStrips();
                }
                drawPages (controller, page, everyPage);
                updates.view[everyPage].push_back (juce::Time::getMillisecondCounterHiRes() - start);
                strips = controller.getUpdatesStrips().size();
                controller.clearStrips (Orvelant::updatesView);
                controller.getPictureCache().clear();

                updates.plain[everyPage].push_back (timePlainRows (count, page, picture, install, help, everyPage));
            }
        }

        // the purchased view: the store's demo user with extra owned products, each with a
        // picture of its own (fetched once, untimed, as the previous visit of the view leaves them)
        DemoStoreLogin demoStore;
        auto loggedIn = demoStore.start (controller, owned);

        if (loggedIn.isEmpty())
        {
            auto fetched = demoStore.fetchPurchased (controller);

            if (fetched.wasOk())
            {
                records = controller.getSession().getPurchasedViewList().size();
                controller.setCurrentView (Orvelant::purchasedView);

                for (int round = 0; round < rounds; ++round)
                {
                    for (bool everyPage : { false, true })
                    {
                        auto start = juce::Time::getMillisecondCounterHiRes();
                        controller.buildPurchasedView();
                        controller.layOutView();
                        drawPages (controller, page, everyPage);
                        purchased.view[everyPage].push_back (juce::Time::getMillisecondCounterHiRes() - start);
                        purchasedStrips = controller.getStrips (Orvelant::purchasedView)->size();
                        controller.clearStrips (Orvelant::purchasedView);
                        controller.getPictureCache().clear();

                        purchased.plain[everyPage].push_back (timePlainRows (records, page, picture, install, help, everyPage));
                    }
                }
            }
            else
            {
                std::printf ("purchased list request failed: %s\n", fetched.getErrorMessage().toRawUTF8());
            }

            demoStore.stop();
        }
        else
        {
            std::printf ("%s\n", loggedIn.toRawUTF8());
        }

        if (purchasedStrips > 0)
            purchased.print ("purchased view", records, purchasedStrips, rounds);

        updates.print ("updates view", count, strips, rounds);
        exitCode = strips > 0 && purchasedStrips > 0 ? 0 : 1;
    }

    root.deleteRecursively();
    return exitCode;
}
