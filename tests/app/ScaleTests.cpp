/*
 * Checks that the interface is drawn sharply at 200 % and that the scale setting reaches the
 * desktop and the window. The fixture logs in to the store, opens the purchased view and waits for
 * its strips before a test body runs. Snapshots taken at scale 1 and 2 are then compared pixel by
 * pixel with the skin's and fonts' double-size twins, without any tolerance. The global scale
 * factor belongs to the whole process, so it is put back after each test.
 */
#include <gtest/gtest.h>
#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "app/ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/HiResImages.h"
#include "ui/SettingsDialog.h"
#include "DialogDriver.h"
#include "MainWindowFixture.h"

using juce::File;
using juce::Image;
using juce::String;

namespace
{
    /** The number of pixels in which two images of one size differ. */
    int differingPixels (const Image& a, const Image& b)
    {
        // Images of unlike size give one more than the pixel count, 3601 for 60 x 60, so a
        // mismatch can't pass for 0 even when the first image is empty.
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + 1;

        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

        return n;
    }

    /** The main window logged in to the store, showing the purchased products. */
    struct ScaleTest  : public MainWindowFixture
    {
        void SetUp() override
        {
            MainWindowFixture::SetUp();

            // A fatal failure in the base only returns from the base's own function; without this
            // check the set-up would go on with a half-built fixture.
            if (HasFatalFailure())
                return;

            // The store's address only: no log file.
            resources.getChildFile ("orvelant.settings")
                .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL></SETTINGS></ORVELANT>");

            open (false);
            auto& c = controller();
            c.settings.userName = demoUser;
            c.settings.password = demoPassword;
            ASSERT_EQ (c.connect(), "");
            content().setSize (1100, 700);
            c.setCurrentView (Orvelant::purchasedView);
            c.refresh();
            // The refresh may still be running when the call returns, so the strips are looked at
            // only after the busy flag has dropped.
            ASSERT_TRUE (dispatchUntil ([&] { return ! c.busyFlag; }));
            ASSERT_FALSE (c.getStrips (Orvelant::purchasedView)->isEmpty());
        }

        void TearDown() override
        {
            // The window goes before the scale is reset, and both happen here so that a test
            // stopped by an ASSERT doesn't leave its factor to the next one.
            window.reset();
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
            MainWindowFixture::TearDown();
        }

        Image snapshot (juce::Component& c, float scale)
        {
            return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        }
    };
}

//==============================================================================
TEST_F (ScaleTest, TheSkinsTwinsAreDrawnPixelForPixelAtTwiceTheScale)
{
    auto header = controller().getSkinImage ("header.png");
    auto twin = HiResImages::find (header);
    ASSERT_TRUE (twin.isValid()) << "the skin tool draws the 2x set beside the images";
    EXPECT_EQ (twin.getWidth(), 2 * header.getWidth());

    // At 100 % the header is the image itself; at 200 % it is its twin, unstretched.
    auto at100 = snapshot (content(), 1.0f);
    auto at200 = snapshot (content(), 2.0f);
    ASSERT_EQ (at200.getWidth(), 2 * at100.getWidth());

    // The header lies at the top left of the content, so its own bounds cut it out. Conversion to
    // RGB makes the pixels opaque, as getARGB() compares alpha too.
    EXPECT_EQ (differingPixels (at100.getClippedImage (header.getBounds()), header.convertedToFormat (Image::RGB)), 0);
    EXPECT_EQ (differingPixels (at200.getClippedImage (twin.getBounds()), twin.convertedToFormat (Image::RGB)), 0);

    // The buttons too: the settings button shows its twin.
    auto& settings = content().getButton (MainContentComponent::settingsButton);
    auto buttonAt200 = snapshot (settings, 2.0f);
    auto settingsTwin = HiResImages::find (controller().getSkinImage ("settings.png"));
    ASSERT_TRUE (settingsTwin.isValid());
    // Starts fully transparent, so that pixels the twin leaves clear compare equal to the
    // untouched ones in the button's snapshot.
    Image expected (Image::ARGB, settingsTwin.getWidth(), settingsTwin.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (settingsTwin, 0, 0);
    }
    EXPECT_EQ (differingPixels (buttonAt200, expected), 0);

    ASSERT_TRUE (ScreenshotTaker::saveSnapshot (content(), screenshotFile ("scale-100-purchased.png")));
    auto file = screenshotFile ("scale-200-purchased.png");
    // A FileOutputStream writes on at the end of an existing file, so an earlier picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (at200, out));
}

TEST_F (ScaleTest, BitmapTextAtTwiceTheScaleIsTheTwinFontsGlyphsOnWholePixels)
{
    auto* font = controller().getLoadedFont (Orvelant::textFont);
    ASSERT_NE (font, nullptr);
    auto* twin = font->getHiResFont();
    ASSERT_NE (twin, nullptr);
    EXPECT_EQ (twin->getSize(), 2 * font->getSize());

    // Each glyph drawn at 2x lands exactly where the twin draws it at its own size.
    for (auto c : { 'W', 'g', 'i', 'P', '7' })
    {
        SCOPED_TRACE (String::charToString (c));
        Image scaled (Image::ARGB, 60, 60, true), own (Image::ARGB, 60, 60, true);
        {
            juce::Graphics g (scaled);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            font->drawText (g, String::charToString (c), 3, 4);
        }
        {
            juce::Graphics g (own);
            // Moves the twin so that both baselines share a row. With bases of 10 and 19, y is 8 +
            // 20 - 19 = 9, and 9 + 19 = 28 equals 2 * (4 + 10).
            twin->drawText (g, String::charToString (c), 6, 8 + 2 * font->getBase() - twin->getBase());
        }

        EXPECT_EQ (differingPixels (scaled, own), 0);
    }
}

TEST_F (ScaleTest, TheSettingScalesTheWindowAndTheDialogFitsAtEveryScale)
{
    controller().settings.interfaceScale = 200;
    controller().takeOverSettings();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ (window->getDesktopScaleFactor(), 2.0f);

    // Only the snapshot's scale follows percent; the setting stays at 200 in both passes, which is
    // why the box reads "200 %" each time.
    for (int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        SettingsDialog dialog (controller());
        dialog.getTabs().setCurrentTabIndex (1);
        auto& tab = dialog.getInstallTab();

        // nothing of the tab lies outside it or on another control
        juce::Array<juce::Rectangle<int>> placed;

        for (auto* child : tab.getChildren())
        {
            if (! child->isVisible())
                continue;

            EXPECT_TRUE (tab.getLocalBounds().contains (child->getBounds())) << child->getName() << " " << child->getBounds().toString();

            // Each control is compared with those placed before it, so three visible controls make
            // 0 + 1 + 2 = 3 checks and no pair is left out.
            for (auto& other : placed)
                EXPECT_FALSE (other.intersects (child->getBounds())) << child->getBounds().toString() << " on " << other.toString();

            placed.add (child->getBounds());
        }

        EXPECT_EQ (tab.getInterfaceScaleBox().getText(), "200 %");
        auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, (float) percent / 100.0f);
        auto file = screenshotFile ("scale-" + String (percent) + "-settings.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Going back to 100 shows that the factor is set in both directions, not just raised.
    controller().settings.interfaceScale = 100;
    controller().takeOverSettings();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}
