/*
 * Checks the strips of the product list and the helpers they share: date and heading texts,
 * margins, word wrapping, the format choices and the download bar. Pure functions are tested
 * through tables of cases. Strips that need the skin use StripBaseTest, which builds a controller
 * over a private copy of it, and are judged by their sizes and by the pixels of a snapshot.
 * Choices that depend on installed files are tested by creating those files step by step in a
 * repository folder.
 */
#include <gtest/gtest.h>

#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"
#include "server/CatalogueEntry.h"
#include "settings/SettingsBlock.h"
#include "ui/DoubleLabelStrip.h"
#include "ui/FormatChoices.h"
#include "ui/LongDescription.h"
#include "bmfont/FixtureFont.h"
#include "ui/LabelStrip.h"
#include "ui/LineSeparator.h"
#include "ui/OrvelantDownloadProgressBar.h"
#include "ui/UpdateAllStrip.h"
#include "ui/UpdatesProductStrip.h"

using juce::File;
using juce::String;
using juce::StringArray;

namespace
{
    /** A controller whose program folder holds a copy of the built skin. */
    struct StripBaseTest : public ::testing::Test
    {
        // GoogleTest makes a new fixture object for each test, so each one gets its own folder and
        // controller.
        File programFolder = TestEnvironment::makeTempFolder ("program");
        std::unique_ptr<Orvelant> controller;

        // The skin is copied before the controller is made, because the fonts are expected to be
        // loaded as soon as its constructor returns. A failed ASSERT here also keeps the test body
        // from running, so the tests can use controller without a null check.
        void SetUp() override
        {
            auto builtSkin = File::getSpecialLocation (File::currentExecutableFile).getSiblingFile ("Resources/Skin");
            ASSERT_TRUE (builtSkin.isDirectory()) << "the build places the skin beside the programs";
            ASSERT_TRUE (builtSkin.copyDirectoryTo (programFolder.getChildFile ("Resources/Skin")));
            controller = std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));
            ASSERT_TRUE (controller->areFontsLoaded());
        }

        static juce::Image snapshot (juce::Component& c)
        {
            // Unclipped and at scale 1, so the image is as large as the component and a pixel's
            // position equals the component's coordinates.
            return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
        }
    };
}

TEST (StripBase, ReleaseDates)
{
    struct Case { const char* given; const char* shown; };

    // A date is reformatted only if it is eight digits naming a real month and day; other text
    // comes back unchanged rather than blank. The day loses its leading zero here: "05" becomes
    // "5".
    const Case cases[] = {
        { "20190305", "5 Mar 2019" },
        { "20201231", "31 Dec 2020" },
        { "20000110", "10 Jan 2000" },
        { "",         "" },               // nothing to show
        { "2019-03-05", "2019-03-05" },   // not eight digits: shown as given
        { "20191305", "20191305" },       // no month 13
        { "20190300", "20190300" } };

    for (auto& c : cases)
        EXPECT_EQ (OrvelantStrip::formatReleaseDate (c.given), String (c.shown)) << c.given;
}

TEST (StripBase, TheUpdatesHeadingCountsInTheRightNumber)
{
    // Only 1 takes the singular. The trailing space belongs to the expected text.
    EXPECT_EQ (UpdateAllStrip::headingFor (1), "1 Update Available ");
    EXPECT_EQ (UpdateAllStrip::headingFor (3), "3 Updates Available ");
    EXPECT_EQ (UpdateAllStrip::headingFor (12), "12 Updates Available ");
}

TEST (StripBase, MarginsCentreTheCommonWidthOrFallBackTo30)
{
    struct Case { int contentWidth, commonWidth, left, right; };

    // The space left over is halved: 1101 - 900 = 201 gives 100 on the left and 101 on the right,
    // so both margins and the strips always add up to the content width. A content width below the
    // common one would give negative margins, so 30 is used instead. A common width of 0 leaves
    // the whole width to share: 1100 / 2 = 550.
    const Case cases[] = {
        { 0,    900, 30, 30 },     // not sized yet
        { 800,  900, 30, 30 },     // narrower than the strips
        { 900,  900, 0,  0 },
        { 1100, 900, 100, 100 },
        { 1101, 900, 100, 101 },   // the odd pixel goes right
        { 1100, 0,   550, 550 } };

    for (auto& c : cases)
    {
        auto m = OrvelantStrip::computeMargins (c.contentWidth, c.commonWidth);
        EXPECT_EQ (m.left, c.left) << c.contentWidth << " / " << c.commonWidth;
        EXPECT_EQ (m.right, c.right) << c.contentWidth << " / " << c.commonWidth;
    }
}

TEST (StripBase, DownloadBarPaintsFrameAndBarToThePercentage)
{
    struct Case { double percent; bool highlighted; juce::Colour bar; };

    const Case cases[] = {
        { 50.0,  true,  juce::Colour (173, 216, 230) },
        { 50.0,  false, juce::Colour (206, 206, 206) },
        { 250.0, true,  juce::Colour (173, 216, 230) } };   // limited to 100

    for (auto& c : cases)
    {
        OrvelantDownloadProgressBar bar;
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 150, 15));
        bar.setPercent (c.percent);
        bar.setHighlighted (c.highlighted);

        auto image = bar.createComponentSnapshot (bar.getLocalBounds(), false, 1.0f);
        // The bar starts at x = 4 and is 142 pixels long when full. At 50 percent it ends at 4 +
        // 71 = 75, so x = 71 must be coloured and x = 79 white. The 4 pixels either way keep the
        // checks off the edge itself.
        auto filledTo = 4 + (int) (142.0 * juce::jmin (100.0, c.percent) / 100.0);

        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (232, 230, 230));     // panel grey around the frame
        EXPECT_EQ (image.getPixelAt (10, 7), c.bar) << c.percent;
        EXPECT_EQ (image.getPixelAt (filledTo - 4, 7), c.bar) << c.percent;

        // At 100 percent the end is 4 + 142 = 146, and 4 pixels further is x = 150, already
        // outside the 150-pixel image.
        if (c.percent < 100.0)
            EXPECT_EQ (image.getPixelAt (filledTo + 4, 7), juce::Colours::white) << c.percent;
    }
}

TEST_F (StripBaseTest, SeparatorTilesTheLineImageOverItsWidth)
{
    auto line = controller->getSkinImage ("line_loop.png");
    ASSERT_TRUE (line.isValid());

    LineSeparator separator (controller.get());
    EXPECT_EQ (separator.stripKind, StripKind::Separator);
    EXPECT_EQ (separator.getPreferredHeight(), line.getHeight());

    // Three whole tiles and 5 pixels more, so the last tile has to be cut off.
    separator.setSize (line.getWidth() * 3 + 5, separator.getPreferredHeight());
    auto image = snapshot (separator);

    // One column in the first tile, one in the second and the very last one, in the cut tile. The
    // modulo finds the matching column of the source image, so a stretched image or a wrong tile
    // offset would show.
    for (int x : { 0, line.getWidth() + 1, separator.getWidth() - 1 })
        for (int y = 0; y < line.getHeight(); ++y)
            EXPECT_EQ (image.getPixelAt (x, y), line.getPixelAt (x % line.getWidth(), y).withAlpha (1.0f)) << x << ", " << y;
}

TEST_F (StripBaseTest, AHeadingsLettersBelowTheLineAreNotCutOff)
{
    // "p" and "y" reach below the font's size: the heading is as high as the font's line height,
    // so they lie inside it and a clipping parent cuts nothing.
    auto* font = &controller->getFont (Orvelant::largeFont);
    // Also keeps the pixel scan below from being empty: the heading is at least as high as the
    // ink, so there is at least one row from getSize() on.
    ASSERT_GT (OrvelantStrip::getInkHeight (font), font->getSize()) << "the skin's large font has descenders";

    LabelStrip heading (controller.get(), "Manual Updates Only");
    EXPECT_EQ (heading.getHeight(), juce::jmax (font->getLineHeight(), OrvelantStrip::getInkHeight (font)));
    EXPECT_GE (heading.getHeight(), OrvelantStrip::getInkHeight (font));

    auto image = snapshot (heading);
    bool inkInLastRows = false;

    // Starts at the row just below the font's size, where only descenders reach. Alpha is tested
    // too, because a fully transparent pixel can have brightness 0 and would otherwise pass for
    // dark ink.
    for (int y = font->getSize(); y < heading.getHeight(); ++y)
        for (int x = 0; x < heading.getWidth(); ++x)
            inkInLastRows = inkInLastRows || (image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() < 0.6f);

    EXPECT_TRUE (inkInLastRows) << "the descenders are drawn inside the strip";
}

TEST_F (StripBaseTest, HeadingsTakeTheirFontsLineHeights)
{
    auto large = controller->getFont (Orvelant::largeFont).getSize();
    auto light = controller->getFont (Orvelant::lightFont).getSize();

    auto largeLine = OrvelantStrip::getLineHeight (&controller->getFont (Orvelant::largeFont));
    auto lightLine = OrvelantStrip::getLineHeight (&controller->getFont (Orvelant::lightFont));
    EXPECT_GE (largeLine, controller->getFont (Orvelant::largeFont).getLineHeight());
    EXPECT_GT (largeLine, large) << "a 20-point font's lines are higher than 20";
    EXPECT_GT (lightLine, light);

    LabelStrip label (controller.get(), "VELTA");
    EXPECT_EQ (label.getHeight(), largeLine);
    EXPECT_EQ (label.getWidth(), controller->getFont (Orvelant::largeFont).getStringWidth ("VELTA"));

    // An empty text still takes a full line's height with no width, so it can serve as vertical
    // space between strips.
    LabelStrip spacer (controller.get(), {});
    EXPECT_EQ (spacer.getHeight(), largeLine);
    EXPECT_EQ (spacer.getWidth(), 0);

    DoubleLabelStrip heading (controller.get(), "New releases", "Fresh from the studio");
    EXPECT_EQ (heading.stripKind, StripKind::Header);
    // The title's line, a gap of 8 pixels and the subtitle's line. The subtitle starts right after
    // the gap, and the two ink checks below rely on the same sum.
    EXPECT_EQ (heading.getHeight(), largeLine + 8 + lightLine);
    EXPECT_EQ (heading.getSubtitleY(), largeLine + 8);

    // Both lines are drawn: dark pixels in the title's band and in the subtitle's band.
    auto image = snapshot (heading);
    // Looks for a dark, non-transparent pixel in the rows from top up to, but not including,
    // bottom. The bands passed below leave out the gap, so neither line can be mistaken for the
    // other.
    auto hasInk = [&] (int top, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() < 0.6f)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasInk (0, largeLine));
    EXPECT_TRUE (hasInk (largeLine + 8, heading.getHeight()));
}

//==============================================================================
namespace
{
    /** The combo box's entries as "id:text", separators as "-". */
    String entriesOf (juce::ComboBox& box)
    {
        StringArray entries;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            entries.add (it.getItem().isSeparator ? String ("-") : String (it.getItem().itemID) + ":" + it.getItem().text);

        return entries.joinIntoString (" ");
    }
}

TEST (StripBase, FormatChoicesFollowTheTargetMaskAndTheSettings)
{
    constexpr int vst2 = 1 << 14, vst3 = 1 << 15, aax = 1 << 17;

    struct Case
    {
        FormatChoices::List list;
        int targetMask;
        bool x86;
        int formatSetting;
        const char* entries;
        int selected;
    };

    // In the velta list the mask picks the formats and x86Enabled adds the x86 ids. The format
    // setting is selected if it is offered, otherwise the first entry: with x86 off, setting 5
    // becomes 2, and without VST2, setting 2 becomes 4. The other two lists offer their entries
    // even with a mask of 0 and select the first one whatever the setting: sorvex gets 2 although
    // 4 is set and offered.
    const Case cases[] = {
        { FormatChoices::List::velta, vst2 | vst3 | aax, false, 2, "2:VST2 x64 - 4:VST3 x64 - 6:AAX x64", 2 },
        { FormatChoices::List::velta, vst2 | vst3 | aax, true,  5, "1:VST2 x86 2:VST2 x64 - 4:VST3 x64 - 5:AAX x86 6:AAX x64", 5 },
        { FormatChoices::List::velta, vst2 | vst3 | aax, false, 5, "2:VST2 x64 - 4:VST3 x64 - 6:AAX x64", 2 },   // 5 is not offered
        { FormatChoices::List::velta, vst3 | aax,        false, 2, "4:VST3 x64 - 6:AAX x64", 4 },
        { FormatChoices::List::velta, aax | (1 << 23),   false, 2, "6:AAX x64", 6 },                            // bits above 21 don't count
        { FormatChoices::List::sorvex, 0,                false, 4, "2:S4 VST2 x64 - 4:S4 VST3 x64 - 6:S4 AAX x64", 2 },
        { FormatChoices::List::veltaLibrary, 0,          false, 2, "9:S4 x64 - 10:S4 VST2 x64 - 11:S4 VST3 x64 - 12:S4 AAX x64", 9 } };

    for (auto& c : cases)
    {
        SettingsBlock settings;
        settings.x86Enabled = c.x86;
        settings.format = c.formatSetting;
        // These two paths affect the entries. The test creates no engine files in this repository,
        // so the velta rows have no "14:S4". The VST2 folder lies outside it, so the library row
        // keeps "10:S4 VST2 x64".
        settings.s4RepositoryPath = "c:\\StripTestRepository\\";
        settings.vst2x64PluginPath = "c:\\Program Files\\Steinberg\\Vstplugins\\";

        CatalogueEntry entry;
        entry.targetMaskNum = c.targetMask;

        juce::ComboBox box;
        FormatChoices::fill (box, c.list, entry, settings);
        EXPECT_EQ (entriesOf (box), String (c.entries)) << c.targetMask;
        EXPECT_EQ (box.getSelectedId(), c.selected) << c.entries;
    }
}

TEST (StripBase, TheUsersEarlierChoiceIsKeptWhenOffered)
{
    SettingsBlock settings;
    settings.format = 2;
    CatalogueEntry velta;
    velta.targetMaskNum = (1 << 14) | (1 << 15) | (1 << 17);

    struct Case { int chosen, selected; };
    // 0 stands for no earlier choice, so the format setting, 2, decides. A choice that is offered
    // wins over the setting; one that isn't falls back to it.
    const Case cases[] = { { 0, 2 }, { 4, 4 }, { 6, 6 }, { 5, 2 } };    // 5 (AAX x86) is not offered

    for (auto& c : cases)
    {
        juce::ComboBox box;
        FormatChoices::fill (box, FormatChoices::List::velta, velta, settings, c.chosen);
        EXPECT_EQ (box.getSelectedId(), c.selected) << c.chosen;
    }
}

TEST (StripBase, EngineAndLibraryChoicesComeFromTheRepository)
{
    SettingsBlock settings;
    settings.s4RepositoryPath = "c:\\Engine Repository\\";
    // The settings hold Windows paths, while the test creates files on the host. Mapping the
    // drive's root and adding the folder gives the place that s4RepositoryPath refers to.
    auto repository = WinePaths::toHost ("c:\\");
    repository = repository.getChildFile ("Engine Repository");
    ASSERT_TRUE (repository.createDirectory());

    // create() also makes the parent folders, such as Programs. A failed ASSERT in here leaves
    // only the lambda, not the test.
    auto touch = [&] (const char* path) { ASSERT_TRUE (repository.getChildFile (path).create()); };

    // The order of the touches matters: the engine counts as installed only once all three files
    // exist, so the check is repeated before the last one is added.
    EXPECT_FALSE (FormatChoices::isEngineInstalled (settings.s4RepositoryPath));
    touch ("Programs/init.s2p");
    touch ("Vectors/init.s2v");
    EXPECT_FALSE (FormatChoices::isEngineInstalled (settings.s4RepositoryPath));   // no history file yet
    touch ("S4SUB.orv");
    EXPECT_TRUE (FormatChoices::isEngineInstalled (settings.s4RepositoryPath));

    CatalogueEntry velta;
    velta.targetMaskNum = 1 << 15;
    juce::ComboBox box;
    FormatChoices::fill (box, FormatChoices::List::velta, velta, settings);
    EXPECT_EQ (entriesOf (box), "4:VST3 x64 - 14:S4");

    // A product offered only as "S4" is installed as "S4", not as a format the box doesn't hold.
    velta.targetMaskNum = 0;
    // Filling the same box again must replace its old entries: the VST3 entry from the first call
    // has to be gone.
    FormatChoices::fill (box, FormatChoices::List::velta, velta, settings);
    EXPECT_EQ (entriesOf (box), "14:S4");
    EXPECT_EQ (box.getSelectedId(), 14);

    // Library setups need the patches file; "S4 VST2 x64" goes when the repository's plug-in
    // folder is the VST2 x64 folder (compared ignoring case and slashes).
    settings.veltaLibrarySetups = true;
    // The setting and the patches file are both needed. First the setting is on without the file,
    // then both are there, then the file remains but the setting is off.
    EXPECT_FALSE (FormatChoices::canMakeLibrarySetups (settings));
    touch ("Patches/orvelant.patches");
    EXPECT_TRUE (FormatChoices::canMakeLibrarySetups (settings));
    settings.veltaLibrarySetups = false;
    EXPECT_FALSE (FormatChoices::canMakeLibrarySetups (settings));

    // Differs from the repository's VeltaPlugins folder only in upper and lower case. The next
    // step writes the repository with forward slashes as well, and the two must still count as the
    // same folder.
    settings.vst2x64PluginPath = "C:\\ENGINE REPOSITORY\\VeltaPlugins\\";
    EXPECT_FALSE (FormatChoices::offersLibraryVst2 (settings));
    settings.s4RepositoryPath = "c:/Engine Repository/";
    EXPECT_FALSE (FormatChoices::offersLibraryVst2 (settings));
    settings.vst2x64PluginPath = "c:\\Plugins\\";
    EXPECT_TRUE (FormatChoices::offersLibraryVst2 (settings));
}

//==============================================================================
TEST (StripBase, LongDescriptionWrapsAndCutsWithMore)
{
    // Fixture font: letters 8 wide, the space 4, size 12 (line pitch 14).
    juce::BitmapFont font;
    ASSERT_TRUE (font.load (FixtureFont::writeAscii (TestEnvironment::makeTempFolder ("longdescription"))));
    const String text = "aaaa bbbb cccc dddd eeee";

    // "aaaa bbbb" is 4 * 8 + 4 + 4 * 8 = 68 pixels and fits 70; a third word would make it 104.
    // The three lines need at least 3 * 14 = 42 pixels of height.
    LongDescription whole (&font, text, 70);
    EXPECT_EQ (whole.getLines(), StringArray ({ "aaaa bbbb", "cccc dddd", "eeee" }));
    EXPECT_FALSE (whole.isCut());
    EXPECT_FALSE (whole.getMoreButton().isVisible());
    EXPECT_GE (whole.getHeight(), 3 * 14);

    // One line allowed: the line gives up words until it, " ... " and "More" fit.
    LongDescription cut (&font, text, 150, 14);
    ASSERT_TRUE (cut.isCut());
    EXPECT_EQ (cut.getLines(), StringArray ("aaaa bbbb ... "));
    auto& more = cut.getMoreButton();
    EXPECT_TRUE (more.isVisible());
    EXPECT_EQ (more.getX(), font.getStringWidth ("aaaa bbbb ... "));
    EXPECT_LE (more.getRight(), 150);

    struct Listener  : public juce::ActionListener
    {
        StringArray received;
        void actionListenerCallback (const String& m) override   { received.add (m); }
    } listener;

    cut.addActionListener (&listener);
    more.triggerClick();
    // Both the triggered click and the action message are delivered through the message loop, so
    // nothing has arrived until it runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (listener.received, StringArray ("More"));
    // The listener is declared after cut and so is destroyed before it; without this call cut
    // would be left with a dangling pointer.
    cut.removeActionListener (&listener);

    // A word wider than the line is broken inside; line breaks of the text stay.
    auto lines = LongDescription::wrap (&font, "abcdefghijkl\nxy", 40);
    EXPECT_EQ (lines, StringArray ({ "abcde", "fghij", "kl", "xy" }));
}

TEST (StripBase, ReleaseDescriptionsWrapWhereTheKernedLineEnds)
{
    // Kerning at the joins: "AA VB" is 8 + 8 + (4 - 3) + (8 - 2) + 8 = 31 pixels wide, less than
    // its words and space (36); "VB AV" is 8 + 8 + 4 + 8 + (8 - 2) = 34, "AA VB AV" 49.
    auto folder = TestEnvironment::makeTempFolder ("wrap-font");
    juce::BitmapFont font;
    ASSERT_TRUE (font.load (FixtureFont::write (folder, { { 'A', 6, 8 }, { 'V', 6, 8 }, { 'B', 6, 8 }, { ' ', 0, 4 } },
                                                { { 'A', ' ', -3 }, { ' ', 'V', -2 }, { 'A', 'V', -2 } })));
    // Fixes the two widths that the cases depend on. If the font or its kerning changes, the test
    // stops here and not with puzzling line breaks further down.
    ASSERT_EQ (font.getStringWidth ("AA VB"), 31);
    ASSERT_EQ (font.getStringWidth ("AA VB AV"), 49);

    struct Case { int width, maxLines; StringArray lines; };

    // A maxLines of 0 means no limit. With a limit, the remaining words are dropped without dots:
    // width 30 and one line leave just "AA". At width 10 even "AA", 16 pixels wide, stays whole,
    // unlike in LongDescription::wrap, which breaks such words.
    const Case cases[] = {
        { 49, 0, { "AA VB AV" } },
        { 48, 0, { "AA VB", "AV" } },
        { 34, 0, { "AA VB", "AV" } },
        { 31, 0, { "AA VB", "AV" } },         // the join's kerning lets "VB" in
        { 30, 0, { "AA", "VB", "AV" } },      // one pixel short: "VB" goes to the next line
        { 34, 2, { "AA VB", "AV" } },
        { 30, 1, { "AA" } },                  // only as many lines as asked for
        { 10, 0, { "AA", "VB", "AV" } },      // a word wider than the line stays whole
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdatesProductStrip::wrapLines ("AA  VB AV", &font, c.width, c.maxLines), c.lines) << c.width;
}
