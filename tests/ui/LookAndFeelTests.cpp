/*
 * Checks the colours, sizes and text positions of the two look-and-feel classes by painting
 * components into images in memory and examining single pixels or the columns that hold ink. The
 * fixture loads a generated bitmap font before each test, and the tests hand a pointer to it to
 * the looks and the bitmap-font editor. Components are detached from their look once they have
 * been checked.
 */
#include "bmfont/FixtureFont.h"
#include "support/TestEnvironment.h"
#include "ui/OrvelantLookAndFeel.h"
#include "ui/OrvelantLookAndFeelSearch.h"

#include <gtest/gtest.h>

namespace
{
    struct LookAndFeelTest  : public ::testing::Test
    {
        juce::BitmapFont font;

        void SetUp() override
        {
            // A failed assertion here keeps the test body from running with an empty font.
            ASSERT_TRUE (font.load (FixtureFont::writeAscii (TestEnvironment::makeTempFolder ("look"))));
        }

        // The component painted over white.
        static juce::Image snapshot (juce::Component& c)
        {
            juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (image);
            // White gives the unpainted parts a brightness of 1, so whatever the component draws
            // darker stands out.
            g.fillAll (juce::Colours::white);
            c.paintEntireComponent (g, true);
            return image;
        }

        // The first and last columns holding a dark pixel, or -1.
        static juce::Range<int> inkColumns (const juce::Image& image)
        {
            // Columns are scanned from left to right: the first dark pixel fixes first, and each
            // later one moves last. Both ends of the returned range are ink columns, so getEnd()
            // is the last one itself and not one past it.
            int first = -1, last = -1;

            for (int x = 0; x < image.getWidth(); ++x)
                for (int y = 0; y < image.getHeight(); ++y)
                    if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    {
                        if (first < 0) first = x;
                        last = x;
                    }

            return { first, last };
        }
    };
}

TEST_F (LookAndFeelTest, LabelsUseTheBitmapFontWhenItLoaded)
{
    OrvelantLookAndFeel look (&font);
    juce::Label label ("label", "AV");
    label.setLookAndFeel (&look);
    label.setBounds (0, 0, 100, 24);

    auto left = label.getBorderSize().getLeft();

    struct Case { juce::Justification justification; int firstInk; };
    // 14 is the width of "AV": 6 for A after kerning and 8 for V. With borders of 5 on both sides,
    // for example, centred text starts at 5 + (100 - 5 - 5 - 14) / 2 = 43, and left-aligned text
    // at 5 + 2 = 7.
    const Case cases[] =
    {
        { juce::Justification::centredLeft, left + 2 },
        { juce::Justification::centred,     left + (100 - left - label.getBorderSize().getRight() - 14) / 2 },
    };

    for (auto& c : cases)
    {
        label.setJustificationType (c.justification);
        auto ink = inkColumns (snapshot (label));

        EXPECT_EQ (c.firstInk, ink.getStart());
        // The last ink of V lies 5 columns after its start, so text that begins at 7 ends at 7 + 6
        // + 5 = 18.
        EXPECT_EQ (c.firstInk + 6 + 5, ink.getEnd());     // V starts 6 after A (8 less the kerning of 2)
    }

    // Disabled, the text is drawn at half opacity.
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEnabled (false);
    // The sample lies one column inside the first ink, at half the label's height. Black at half
    // opacity over white gives a brightness of 0.5.
    auto dimmed = snapshot (label).getPixelAt (left + 3, 12);
    EXPECT_NEAR (0.5f, dimmed.getBrightness(), 0.05f);

    // Without the fonts the framework's text is drawn instead.
    look.setLabelFont (nullptr);
    label.setEnabled (true);
    label.setText ("mmmmmmmm", juce::dontSendNotification);
    // The fallback font depends on the machine, so no position is checked, just that there is ink:
    // inkColumns() gives -1 for a blank label.
    EXPECT_GE (inkColumns (snapshot (label)).getStart(), 0);

    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, EditorBackgroundAndOutline)
{
    OrvelantLookAndFeel main (&font);
    OrvelantLookAndFeelSearch search (&font);

    juce::BMFTextEditor bmfEditor ("bmf", &font);
    juce::TextEditor textEditor ("plain");

    struct Case { juce::Component* editor; juce::LookAndFeel* look; juce::Colour inside, atOneOne, corner; };
    // The main look draws a grey outline that starts one pixel in and leaves the corner white; the
    // search look shows one colour at all the sampled points, so no outline is visible there. Both
    // kinds of editor must give the same result.
    const Case cases[] =
    {
        { &bmfEditor,  &main,   OrvelantLookAndFeel::white,     OrvelantLookAndFeel::grey,      OrvelantLookAndFeel::white },
        { &bmfEditor,  &search, OrvelantLookAndFeel::panelGrey, OrvelantLookAndFeel::panelGrey, OrvelantLookAndFeel::panelGrey },
        { &textEditor, &main,   OrvelantLookAndFeel::white,     OrvelantLookAndFeel::grey,      OrvelantLookAndFeel::white },
        { &textEditor, &search, OrvelantLookAndFeel::panelGrey, OrvelantLookAndFeel::panelGrey, OrvelantLookAndFeel::panelGrey },
    };

    for (auto& c : cases)
    {
        c.editor->setLookAndFeel (c.look);
        c.editor->setBounds (0, 0, 80, 22);
        auto image = snapshot (*c.editor);

        // This point is well away from the edges and from the left side, where text would start.
        EXPECT_EQ (c.inside, image.getPixelAt (60, 12)) << c.editor->getName();
        EXPECT_EQ (c.atOneOne, image.getPixelAt (1, 1)) << c.editor->getName();
        // In an 80 by 22 editor this is the last column but one and the very last row, so the
        // outline is inset at the right but reaches the bottom edge.
        EXPECT_EQ (c.atOneOne, image.getPixelAt (78, 21)) << c.editor->getName();
        EXPECT_EQ (c.corner, image.getPixelAt (0, 0)) << c.editor->getName();

        c.editor->setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, ButtonsTogglesAndMenus)
{
    OrvelantLookAndFeel look (&font);

    juce::TextButton button ("OK");
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 60, 24);

    for (auto over : { false, true })
    {
        // The image needs an alpha channel and starts out transparent: alpha 0 at the corner then
        // proves that the background left it unpainted.
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        juce::Graphics g (image);
        // Calling the drawing method directly lets the test choose the mouse-over state without a
        // real mouse.
        look.drawButtonBackground (g, button, {}, over, false);

        EXPECT_EQ (over ? OrvelantLookAndFeel::grey : OrvelantLookAndFeel::lightGrey, image.getPixelAt (30, 3));
        EXPECT_EQ (0, image.getPixelAt (0, 0).getAlpha()) << "rounded corner";
    }

    button.setLookAndFeel (nullptr);

    struct Case { bool separator; int standardHeight, width, height; };
    // A separator is half the standard height, 24 giving 12, and falls back to 10 when the
    // standard height is 0.
    const Case cases[] = { { true, 24, 50, 12 }, { true, 0, 50, 10 } };

    for (auto& c : cases)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ({}, c.separator, c.standardHeight, w, h);
        EXPECT_EQ (c.width, w);
        EXPECT_EQ (c.height, h);
    }

    // The tick box side is 0.75 of the height, at most 15.
    juce::ToggleButton toggle ("Remember me");
    toggle.setLookAndFeel (&look);

    for (auto height : { 16, 40 })
    {
        toggle.setBounds (0, 0, 150, height);
        auto image = snapshot (toggle);
        // Height 16 gives a side of 12, under the limit; height 40 would give 30 and is cut to 15.
        // The second sample below is then at x = 4 + 12 + 2 = 18 or 4 + 15 + 2 = 21, just right of
        // a box that starts at 4.
        auto side = juce::jmin (0.75f * (float) height, 15.0f);
        auto centreY = height / 2;

        EXPECT_EQ (OrvelantLookAndFeel::lightGrey, image.getPixelAt (6, centreY)) << height;
        EXPECT_NE (OrvelantLookAndFeel::lightGrey, image.getPixelAt (4 + (int) side + 2, centreY)) << height;
    }

    toggle.setLookAndFeel (nullptr);
}
