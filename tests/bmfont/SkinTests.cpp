/*
 * Checks the skin files on disk: the listed images must decode and fit the layout's numbers, and
 * five bitmap fonts must load with the size, strength and colour given in a table. The first two
 * tests read straight from the skin folder and share nothing but the tables at the top. The last
 * one loads the fonts again, paints them on a sheet together with two editors and a label, and
 * saves a snapshot as a PNG. A single pixel of that snapshot is tested; the rest is for the eye.
 */
#include "support/TestEnvironment.h"
#include "bmfont/BMFTextEditor.h"
#include "ui/OrvelantLookAndFeel.h"
#include "ui/OrvelantLookAndFeelSearch.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File skinFolder (ORVELANT_SKIN_DIR);

    const char* const imageNames[] =
    {
        "header.png", "header_loop.png", "info_green.png", "update.png", "update_all.png",
        "install_all.png", "downgrade.png", "uninstall.png", "install.png", "stop.png",
        "waiting.png", "line_loop.png", "settings.png", "purge.png", "home.png", "home_on.png",
        "purchased.png", "purchased_on.png", "search.png", "search_on.png", "updates.png",
        "updates_on.png", "search_box.png", "HelperToolMessage.png", "goto.png", "more.png"
    };

    // The opacity is the alpha expected of the page's strongest pixel, so 0.9 means about 230 of
    // 255. Each row has to agree with the font file it names.
    struct FontCase { const char* file; int size; float opacity; bool blue; };
    const FontCase fontCases[] =
    {
        { "Verdana 13 T90.fnt",      13, 0.9f, false },
        { "Verdana 20 T70.fnt",      20, 0.7f, false },
        { "Verdana 13 T50.fnt",      13, 0.5f, false },
        { "Verdana 13 T50 Blue.fnt", 13, 0.5f, true },
        { "Verdana 20 T50.fnt",      20, 0.5f, false },
    };

    // The strongest pixel of a page image.
    juce::Colour darkestPixel (const juce::Image& image)
    {
        // Starting from full transparency lets the first pixel with any ink take over. Alpha alone
        // decides, ties keep the earlier pixel in row order, and a page without ink gives
        // transparent black.
        juce::Colour strongest (0x00000000);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        return strongest;
    }
}

TEST (Skin, EveryImageLoads)
{
    for (auto* name : imageNames)
    {
        // A missing or undecodable file gives a null image, not an exception. EXPECT keeps the
        // loop going, so one run names every bad image.
        auto image = juce::ImageFileFormat::loadFrom (skinFolder.getChildFile (name));
        EXPECT_TRUE (image.isValid()) << name;
    }

    // The images that layouts are measured from.
    auto header = juce::ImageFileFormat::loadFrom (skinFolder.getChildFile ("header.png"));
    auto loop = juce::ImageFileFormat::loadFrom (skinFolder.getChildFile ("header_loop.png"));
    auto box = juce::ImageFileFormat::loadFrom (skinFolder.getChildFile ("search_box.png"));
    auto install = juce::ImageFileFormat::loadFrom (skinFolder.getChildFile ("install.png"));

    EXPECT_LE (header.getWidth(), 246);     // the vendor label starts at x 246
    EXPECT_GE (header.getWidth(), 240);     // the logo area ends at x 240
    // The loop picture is tiled to the right of the header, so a different height would show as a
    // step.
    EXPECT_EQ (header.getHeight(), loop.getHeight());
    // The search editor is laid out 68 narrower than the box, as in the screenshot test, so a box
    // of 68 or less would leave no room for text.
    EXPECT_GT (box.getWidth(), 68);
    EXPECT_GE (box.getHeight(), 25);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (skinFolder.getChildFile ("stop.png")).getBounds(), install.getBounds());
}

TEST (Skin, AllFiveFontsLoadWithTheirSizesAndColours)
{
    for (auto& c : fontCases)
    {
        juce::BitmapFont font;
        // The later checks all read this font, so a failed load ends the test here and the
        // remaining rows are not tried.
        ASSERT_TRUE (font.load (skinFolder.getChildFile (c.file))) << c.file;

        EXPECT_EQ (c.size, font.getSize()) << c.file;
        // 95 is the number of printable ASCII characters, 32 to 126; the other 90 must come from
        // beyond them, such as the 0xe9 looked up below.
        EXPECT_GE (font.getNumGlyphs(), 95 + 90) << c.file;
        // Page 0 is dereferenced next and again for the colour check, so its existence has to be
        // settled first.
        ASSERT_EQ (1, font.getNumPages()) << c.file;
        ASSERT_TRUE (font.getPage (0)->image.isValid()) << c.file;
        EXPECT_NE (nullptr, font.findGlyph (0xe9)) << c.file;

        // Kerning pairs came along: A and V sit closer than their advances.
        EXPECT_LT (font.getKerning ('A', 'V'), 0) << c.file;
        // The single letters have no pair to kern, so the joined width is smaller only if
        // getStringWidth applies the kerning. With advances of 9 and 9 and a kerning of -1, for
        // instance, 17 is compared with 18.
        EXPECT_LT (font.getStringWidth ("AV"), font.getStringWidth ("A") + font.getStringWidth ("V")) << c.file;

        auto strongest = darkestPixel (font.getPage (0)->image);
        // The tolerance is about five steps of an 8-bit alpha, enough for rounding: 0.9 stored as
        // 230 reads back as 0.902.
        EXPECT_NEAR (c.opacity, strongest.getFloatAlpha(), 0.02f) << c.file;

        // The channels are promoted to int before the sum, so adding 100 cannot wrap at 255. For
        // the black fonts a sum of 0 means that all three channels are 0, as none can be negative.
        if (c.blue)
            EXPECT_GT (strongest.getBlue(), strongest.getRed() + 100) << c.file;
        else
            EXPECT_EQ (0, strongest.getRed() + strongest.getGreen() + strongest.getBlue()) << c.file;
    }
}

// Renders every font and an editor with a selection, for a person to look at.
TEST (Skin, Screenshot)
{
    // Declared before everything that is given a font pointer or reference, so the fonts are
    // destroyed last.
    juce::OwnedArray<juce::BitmapFont> fonts;

    for (auto& c : fontCases)
    {
        auto* font = fonts.add (new juce::BitmapFont());
        ASSERT_TRUE (font->load (skinFolder.getChildFile (c.file)));
    }

    struct Sheet  : public juce::Component
    {
        juce::OwnedArray<juce::BitmapFont>& fonts;
        juce::Image header, loop, install, tab, tabOn, box;

        explicit Sheet (juce::OwnedArray<juce::BitmapFont>& f)  : fonts (f)
        {
            auto load = [] (const char* name) { return juce::ImageFileFormat::loadFrom (skinFolder.getChildFile (name)); };
            header = load ("header.png");
            loop = load ("header_loop.png");
            install = load ("install.png");
            tab = load ("purchased.png");
            tabOn = load ("purchased_on.png");
            box = load ("search_box.png");
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
            g.drawImageAt (header, 0, 0);

            // Tiling starts where the header ends. The last tile may reach past the right edge,
            // where it is clipped.
            for (int x = header.getWidth(); x < getWidth(); x += loop.getWidth())
                g.drawImageAt (loop, x, 0);

            fonts[0]->drawText (g, "Brenholt Audio", 246, 18);
            g.drawImageAt (tab, 300, 3);
            g.drawImageAt (tabOn, 401, 3);

            int y = header.getHeight() + 12;

            for (auto* font : fonts)
            {
                auto name = font->getDescriptionFile().getFileNameWithoutExtension();
                // The escapes are the UTF-8 bytes of e acute, so the line also shows glyphs
                // outside ASCII. "AV" and "WAVE" make the kerning visible.
                font->drawText (g, name + ": Velta Reverb (VST3 x64) - AV WAVE Type 12345 \xc3\xa9t\xc3\xa9", 10, y);
                // Each row takes the font's size plus 10, so the five fonts use 23 + 30 + 23 + 23
                // + 30 = 129 in height.
                y += font->getSize() + 10;
            }

            g.drawImageAt (install, 10, y);
            g.drawImageAt (box, 140, y - 2);
        }
    };

    Sheet sheet (fonts);
    sheet.setSize (640, 260);

    OrvelantLookAndFeel lookAndFeel (fonts[0]);
    OrvelantLookAndFeelSearch searchLook (fonts[0]);

    juce::BMFTextEditor editor ("editor", fonts[0]);
    editor.setLookAndFeel (&lookAndFeel);
    editor.setBounds (10, 225, 250, 22);
    // The sheet does not own its children. They are locals declared after it, so they are
    // destroyed first and take themselves out of it.
    sheet.addAndMakeVisible (editor);
    editor.setText ("someone@example.com", false);
    // Home puts the caret before the first character. From there seven shifted steps to the right
    // select exactly "someone". The keys go straight to the editor, so no window or keyboard focus
    // is needed.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));

    for (int i = 0; i < 7; ++i)
        editor.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));

    juce::BMFTextEditor searchEditor ("search", fonts[0]);
    searchEditor.setLookAndFeel (&searchLook);
    // Works out to x 175, y 198, width 232 and height 20.
    searchEditor.setBounds (140 + 35, 225 - 30 + 3, 300 - 68, 20);
    searchEditor.setText ("reverb", false);
    sheet.addAndMakeVisible (searchEditor);

    juce::Label label ("label", "A label in the bitmap font");
    label.setLookAndFeel (&lookAndFeel);
    label.setBounds (300, 225, 300, 22);
    sheet.addAndMakeVisible (label);

    auto shot = sheet.createComponentSnapshot (sheet.getLocalBounds());

    // The components let go of the look-and-feel objects while both sides are still alive.
    editor.setLookAndFeel (nullptr);
    searchEditor.setLookAndFeel (nullptr);
    label.setLookAndFeel (nullptr);

    juce::File folder (ORVELANT_SCREENSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile ("skin_fonts.png");
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    {
        // The inner block closes the stream, which flushes the picture to disk.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    // The selection is drawn in light grey behind the first seven characters.
    EXPECT_EQ (juce::Colour (211, 211, 211), shot.getPixelAt (10 + 1 + 4 + 2, 225 + 1 + 3 + 1));
}
