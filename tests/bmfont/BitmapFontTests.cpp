/*
 * Loads BitmapFont from small files written at run time and checks parsing, measuring, drawing and
 * the lookup of a twin at double size. FixtureFont writes a description with its page image into a
 * temporary folder, and some tests alter the text or the image before loading. Results come back
 * as numbers, as pixels of an off-screen image, or as messages collected through a log callback.
 * The advances are known, so expected values can be worked out by hand: in the ASCII font A takes
 * 8 and a space 4, and V moves 2 to the left after A.
 */
#include "FixtureFont.h"
#include "support/TestEnvironment.h"
#include "bmfont/BitmapFont.h"

#include <gtest/gtest.h>

using juce::BitmapFont;

namespace
{
    // GoogleTest builds a new fixture object for each test, so a background colour or extra
    // spacing set on the font in one test cannot reach another.
    struct BitmapFontTest  : public ::testing::Test
    {
        juce::File folder = TestEnvironment::makeTempFolder ("bmfont");
        BitmapFont font;

        // Returns void because ASSERT_TRUE needs that. A failure ends this helper, and the test
        // that called it runs on.
        void loadAscii()   { ASSERT_TRUE (font.load (FixtureFont::writeAscii (folder))); }

        // Each drawn column: true when any pixel of it is dark.
        static std::vector<bool> inkColumns (const juce::Image& image)
        {
            std::vector<bool> ink;

            for (int x = 0; x < image.getWidth(); ++x)
            {
                bool any = false;

                for (int y = 0; y < image.getHeight(); ++y)
                    any = any || image.getPixelAt (x, y).getBrightness() < 0.5f;

                ink.push_back (any);
            }

            return ink;
        }

        // The ground is white because inkColumns tells ink by its darkness. Starting at x 2 leaves
        // two blank columns that would show a glyph drawn too far left.
        juce::Image draw (const juce::String& text)
        {
            juce::Image image (juce::Image::RGB, 120, 20, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            font.drawText (g, text, 2, 3);
            return image;
        }
    };
}

TEST_F (BitmapFontTest, ReadsTheDescriptionAndItsPage)
{
    loadAscii();

    EXPECT_EQ (FixtureFont::size, font.getSize());
    EXPECT_EQ (14, font.getLineHeight());
    EXPECT_EQ (juce::String ("Fixture"), font.getFace());
    // Codes 32 to 126 make 95 glyphs, counting the space, which has an advance but no ink.
    EXPECT_EQ (95, font.getNumGlyphs());
    ASSERT_EQ (1, font.getNumPages());
    EXPECT_TRUE (font.getPage (0)->image.isValid());
}

TEST_F (BitmapFontTest, CountMismatchesAndBadFilesFailTheLoad)
{
    // The counts match the two chars and the one kerning. No image called none.png is written, yet
    // the last case loads: a page image that cannot be found does not fail the load.
    auto xml = FixtureFont::makeXml ({ { 'a', 6, 8 }, { 'b', 6, 8 } }, { { 'a', 'b', -1 } }, "none.png");

    struct Case { const char* name; juce::String text; bool loads; };
    // The first two rows change one count each, so that it disagrees with the children present.
    // Well-formed XML with a foreign root element still counts as a successful load, while text
    // that is not XML fails.
    const Case cases[] =
    {
        { "chars count 3 with two children", xml.replace ("<chars count=\"2\">", "<chars count=\"3\">"), false },
        { "kernings count 0 with one child", xml.replace ("<kernings count=\"1\">", "<kernings count=\"0\">"), false },
        { "not XML",                          "this is not a font", false },
        { "a document of another kind",      "<?xml version=\"1.0\"?><glyphs/>", true },
        { "consistent counts",                xml, true },
    };

    for (auto& c : cases)
    {
        auto file = folder.getChildFile ("case.fnt");
        file.replaceWithText (c.text);

        juce::StringArray logged;
        BitmapFont f;
        // The lambda captures nothing and gets the array through the context pointer, so the array
        // must live as long as the font can log. It is declared before the font and therefore
        // destroyed after it.
        f.setLogCallback ({ [] (void* context, const juce::String& m) { static_cast<juce::StringArray*> (context)->add (m); }, &logged });

        EXPECT_EQ (c.loads, f.load (file)) << c.name;

        if (juce::String (c.name) == "not XML")
        {
            ASSERT_EQ (1, logged.size());
            EXPECT_TRUE (logged[0].startsWith ("BitmapFont::load(): ")) << logged[0];
        }
    }
}

TEST_F (BitmapFontTest, MetricsNoFontHasAreRefusedWithTheReason)
{
    auto xml = FixtureFont::makeXml ({ { 'a', 6, 8 }, { 'b', 6, 8 } }, { { 'a', 'b', -1 } }, "none.png");
    // Has to match the output of makeXml character for character, or the replacements would find
    // nothing.
    const juce::String firstChar ("<char id=\"97\" x=\"0\" y=\"0\" width=\"6\" height=\"12\" xoffset=\"0\" yoffset=\"0\" xadvance=\"8\" page=\"0\"");
    ASSERT_TRUE (xml.contains (firstChar));

    // Edits the element on its own and then puts it back into the document. Glyph b has the same
    // width and advance, so a replacement over the whole text would change both glyphs.
    auto withFirstChar = [&] (const char* from, const char* to) { return xml.replace (firstChar, firstChar.replace (from, to)); };

    struct Case { const char* name; juce::String text; const char* reason; };
    // Values such as 2147483647 and -2147483648 still fit an int, so it is the range check that
    // must refuse them. The last two rows also disagree with the number of children, yet the
    // expected reason is the size of the count: that limit has to be applied before the children
    // are compared.
    const Case cases[] =
    {
        { "huge advance",        withFirstChar ("xadvance=\"8\"", "xadvance=\"2147483647\""), "glyph 97: offset or advance out of range" },
        { "huge width",          withFirstChar ("width=\"6\"", "width=\"2147483647\""),       "glyph 97: source rectangle out of range" },
        { "negative x",          withFirstChar ("x=\"0\"", "x=\"-5\""),                       "glyph 97: source rectangle out of range" },
        { "page that is absent", withFirstChar ("page=\"0\"", "page=\"3\""),                  "glyph 97: page 3 does not exist" },
        { "page ids out of order", xml.replace ("<page id=\"0\"", "<page id=\"1\""),          "page id 1 where 0 belongs" },
        { "page count disagrees", xml.replace ("pages=\"1\"", "pages=\"2\""),                 "common pages=2 but 1 page elements" },
        { "huge size",           xml.replace ("size=\"12\"", "size=\"99999999\""),            "size 99999999 out of range" },
        { "huge kerning",        xml.replace ("amount=\"-1\"", "amount=\"-2147483648\""),     "kerning amount -2147483648 out of range" },
        { "absurd kerning count", xml.replace ("<kernings count=\"1\">", "<kernings count=\"100000\">"), "too many kernings (100000)" },
        { "absurd glyph count",  xml.replace ("<chars count=\"2\">", "<chars count=\"2000000000\">"), "too many glyphs (2000000000)" },
    };

    for (auto& c : cases)
    {
        // A replacement that matched nothing would leave the valid document, and the case would
        // then test the wrong input.
        ASSERT_NE (c.text, xml) << c.name;
        auto file = folder.getChildFile ("hostile.fnt");
        file.replaceWithText (c.text);

        juce::StringArray logged;
        BitmapFont f;
        f.setLogCallback ({ [] (void* context, const juce::String& m) { static_cast<juce::StringArray*> (context)->add (m); }, &logged });

        EXPECT_FALSE (f.load (file)) << c.name;
        ASSERT_EQ (1, logged.size()) << c.name;
        EXPECT_EQ (logged[0], "BitmapFont::load(): " + file.getFullPathName() + ": " + c.reason) << c.name;
    }
}

TEST_F (BitmapFontTest, ADamagedPageImageLeavesThePageEmptyAndIsLogged)
{
    auto description = FixtureFont::writeAscii (folder);
    auto pageFile = folder.getChildFile ("ascii_0.png");
    juce::MemoryBlock whole;
    ASSERT_TRUE (pageFile.loadFileAsData (whole));
    // The first half keeps the PNG signature, so the image is still recognised as PNG and it is
    // the truncated data that must be rejected.
    ASSERT_TRUE (pageFile.replaceWithData (whole.getData(), whole.getSize() / 2));

    juce::StringArray logged;
    BitmapFont f;
    f.setLogCallback ({ [] (void* context, const juce::String& m) { static_cast<juce::StringArray*> (context)->add (m); }, &logged });

    ASSERT_TRUE (f.load (description));
    // The page entry itself exists, so its pointer can be followed; the invalid image is what
    // marks the page as empty.
    EXPECT_FALSE (f.getPage (0)->image.isValid());
    ASSERT_EQ (logged.size(), 1);
    EXPECT_TRUE (logged[0].startsWith ("BitmapFont::load(): page ")) << logged[0];

    // drawing with the empty page draws nothing and still advances
    juce::Image image (juce::Image::RGB, 40, 20, true);
    juce::Graphics g (image);
    f.drawText (g, "abc", 0, 0);
    // Widths come from the description and not from the image, so they survive the loss of the
    // page.
    EXPECT_GT (f.getStringWidth ("abc"), 0);
}

TEST_F (BitmapFontTest, VeryLongTextsMeasureAndHighlightWithinReach)
{
    // The largest advance a font may have, over enough characters to pass the range of int.
    ASSERT_TRUE (font.load (FixtureFont::write (folder, { { 'w', 6, 16384 } })));
    // The sum is 200000 * 16384 = 3276800000, past the int limit of 2147483647. The measured width
    // stops at 1 << 30, which 65536 of these characters already reach, while a prefix of two stays
    // exact at 32768.
    auto text = juce::String::repeatedString ("w", 200000);

    EXPECT_EQ (font.getStringWidth (text), 1 << 30);
    EXPECT_EQ (font.getPrefixWidth (text, 2), 2 * 16384);

    juce::Image image (juce::Image::RGB, 40, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        font.setBackgroundColour (juce::Colours::red);
        font.drawText (g, text, 5, 0);
        font.drawText (g, text, 5, 0, juce::Colours::blue, 0, text.length());
    }

    // The fills start at x 5, so column 4 stays white. The last column is blue because the
    // highlight covers the red background; a width wrapped to a negative number would leave it
    // unfilled.
    EXPECT_EQ (juce::Colours::white, image.getPixelAt (4, 5));
    EXPECT_EQ (juce::Colours::blue, image.getPixelAt (39, 5));
}

TEST_F (BitmapFontTest, KerningIsStoredWithTheRightHandGlyph)
{
    loadAscii();

    // Both advances are 8, and the pair A, V takes off 2. Order counts: V before A is no pair in
    // this font, and AVA contains the pair once.
    EXPECT_EQ (16 - 2, font.getStringWidth ("AV"));
    EXPECT_EQ (16, font.getStringWidth ("VA"));
    EXPECT_EQ (24 - 2, font.getStringWidth ("AVA"));
    EXPECT_EQ (0, font.getStringWidth (""));

    font.setExtraSpacing (1);
    // Extra spacing is added for both glyphs, the last one included: 14 + 2 * 1 = 16.
    EXPECT_EQ (16, font.getStringWidth ("AV"));
}

TEST_F (BitmapFontTest, MissingGlyphMeasuresAndDrawsAsASpace)
{
    loadAscii();

    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape before it.
    auto accented = juce::String::fromUTF8 ("A\xc3\xa9" "A");

    EXPECT_EQ (font.getStringWidth ("A A"), font.getStringWidth (accented));
    EXPECT_EQ (inkColumns (draw ("A A")), inkColumns (draw (accented)));

    // Without a space glyph either, the character takes no room at all.
    BitmapFont noSpace;
    ASSERT_TRUE (noSpace.load (FixtureFont::write (folder, { { 'a', 6, 8 } }, {}, "nospace")));
    EXPECT_EQ (16, noSpace.getStringWidth (juce::String::fromUTF8 ("a\xc3\xa9" "a")));
}

TEST_F (BitmapFontTest, DrawsGlyphsAtThePenPositions)
{
    loadAscii();

    // Without the kerning V would start at 10 and leave columns 8 and 9 white, so an unbroken run
    // shows that drawing applies the pair as measuring does.
    auto ink = inkColumns (draw ("AV"));

    // A covers 2..7; V starts at 2 + 8 - 2 = 8 and covers 8..13.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ (x >= 2 && x < 14, (bool) ink[(size_t) x]) << "column " << x;
}

TEST_F (BitmapFontTest, BackgroundAndHighlightFills)
{
    loadAscii();

    juce::Image image (juce::Image::RGB, 60, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        font.setBackgroundColour (juce::Colours::red);
        font.drawText (g, "  ", 10, 2);    // two spaces: only the background shows
    }

    // Two spaces of 4 fill columns 10 to 17. The fill covers rows 2 to 13, a height of 12 that
    // equals the font size and not the line height of 14. The white checks lie just outside those
    // edges.
    EXPECT_EQ (juce::Colours::red, image.getPixelAt (10, 2));
    EXPECT_EQ (juce::Colours::red, image.getPixelAt (17, 13));
    EXPECT_EQ (juce::Colours::white, image.getPixelAt (18, 2));
    EXPECT_EQ (juce::Colours::white, image.getPixelAt (10, 14));

    // The background fill leaves the caller's opacity to the glyphs.
    juce::Image faded (juce::Image::RGB, 60, 20, true);
    {
        juce::Graphics g (faded);
        g.fillAll (juce::Colours::white);
        font.setBackgroundColour (juce::Colours::white);
        g.setOpacity (0.5f);
        font.drawText (g, "A", 0, 0);
    }

    // Black at half opacity over white gives about 0.5. Had the fill left full opacity behind, the
    // glyph would be solid black and read 0.
    EXPECT_NEAR (0.5f, faded.getPixelAt (2, 5).getBrightness(), 0.02f);

    juce::Image highlighted (juce::Image::RGB, 60, 20, true);
    {
        juce::Graphics g (highlighted);
        g.fillAll (juce::Colours::white);
        font.drawText (g, "a b", 0, 0, juce::Colours::blue, 1, 2);   // the space highlighted
    }

    // The letter a advances by 8, so the space takes columns 8 to 11. It has no ink, which leaves
    // the highlight colour unmixed.
    EXPECT_EQ (juce::Colours::blue, highlighted.getPixelAt (8, 5));
    EXPECT_EQ (juce::Colours::blue, highlighted.getPixelAt (11, 5));
    EXPECT_EQ (juce::Colours::white, highlighted.getPixelAt (7, 15));
}

TEST_F (BitmapFontTest, IndexAtX)
{
    ASSERT_TRUE (font.load (FixtureFont::write (folder, { { 'x', 10, 10 }, { ' ', 0, 4 } }, {}, "ten")));

    struct Case { const char* text; int x; int index; };
    // With an advance of 10 the middle is at 5: position 4 stays in front of the character and 5
    // goes behind it. In xx the second middle is at 10 + 5 = 15. A position left of the text gives
    // 0, and one beyond its end gives the length.
    const Case cases[] =
    {
        { "x", -20, 0 }, { "x", 0, 0 }, { "x", 4, 0 }, { "x", 5, 1 }, { "x", 9, 1 }, { "x", 300, 1 },
        { "xx", 14, 1 }, { "xx", 15, 2 }, { "xxx", 1000, 3 }, { "", 7, 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.index, font.getIndexAtX (c.text, c.x)) << c.text << " at " << c.x;
}

TEST_F (BitmapFontTest, PrefixesAndWords)
{
    loadAscii();

    const juce::String text ("Hello big world");
    // This is 8 * 8 + 4 = 68, and the whole text is 116, as the w takes 12.
    auto helloBig = font.getStringWidth ("Hello big");
    auto whole = font.getStringWidth (text);

    EXPECT_EQ (font.getStringWidth ("Hel"), font.getPrefixWidth (text, 3));
    EXPECT_EQ (whole, font.getPrefixWidth (text, 100));
    EXPECT_EQ (0, font.getPrefixWidth (text, 0));

    EXPECT_EQ (juce::String (""), font.fitPrefix (text, 7));
    EXPECT_EQ (juce::String ("H"), font.fitPrefix (text, 8));
    // The 3 pixels left over are too few for the next space, which needs 4.
    EXPECT_EQ (juce::String ("Hello big"), font.fitPrefix (text, helloBig + 3));
    EXPECT_EQ (text, font.fitPrefix (text, whole));

    // The result ends with a whole word and without the space after it: at 115, one short of the
    // full width, both world and the space before it are dropped.
    for (auto max : { helloBig, helloBig + 2, whole - 1 })
        EXPECT_EQ (juce::String ("Hello big"), font.fitWords (text, max)) << max;

    EXPECT_EQ (juce::String ("Hello"), font.fitWords (text, helloBig - 1));
    EXPECT_EQ (text, font.fitWords (text, whole));
    // A first word that does not fit gives an empty text, not a part of the word.
    EXPECT_EQ (juce::String (""), font.fitWords ("Unbroken", 20));
}

TEST_F (BitmapFontTest, TheTwinIsUsedOnlyWhenItIsTheFontAtTwiceTheSize)
{
    // The twin is read when first asked for; one of the wrong size is refused then, and logged.
    struct Case { const char* name; int twinSize; bool used; };

    for (auto c : { Case { "twice the size", 24, true }, Case { "the same size", 12, false } })
    {
        // Each case has its own folder, so neither can pick up the other's twin.
        auto caseFolder = folder.getChildFile (c.name);
        caseFolder.createDirectory();
        auto file = FixtureFont::writeAscii (caseFolder);
        // The size attribute is the one thing that differs; the glyph metrics stay as they are.
        // Acceptance therefore depends on the declared size.
        auto twinXml = file.loadFileAsString().replace ("size=\"12\"", "size=\"" + juce::String (c.twinSize) + "\"");
        ASSERT_TRUE (twinXml.contains ("size=\"" + juce::String (c.twinSize) + "\""));
        ASSERT_TRUE (caseFolder.getChildFile ("ascii@2x.fnt").replaceWithText (twinXml));

        juce::StringArray logged;
        BitmapFont caseFont;
        caseFont.setLogCallback (LogCallback ([] (void* target, const juce::String& m) { static_cast<juce::StringArray*> (target)->add (m); }, &logged));
        ASSERT_TRUE (caseFont.load (file)) << c.name;

        // Has to come before the log is checked, because a refusal is logged here and not during
        // load, which succeeds in both cases.
        auto* twin = caseFont.getHiResFont();
        EXPECT_EQ (c.used, twin != nullptr) << c.name;
        EXPECT_EQ (c.used, logged.joinIntoString ("\n").contains ("twice the size") == false) << c.name;

        if (twin != nullptr)
            EXPECT_EQ (24, twin->getSize());
    }
}
