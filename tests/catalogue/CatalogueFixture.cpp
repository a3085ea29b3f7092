/*
 * Prepares the store that the catalogue tests talk to. SetUp clears old descriptors, writes the
 * pictures, composes the catalogue as JSON values and starts the store with one user. Logging in
 * is a separate step that each test takes itself, so that its logs begin empty. The remaining
 * helpers place text files at Windows-form paths, which are mapped to a host folder first.
 */
#include "CatalogueFixture.h"
#include "platform/WinePaths.h"

namespace
{
    juce::var release (const char* id, int size, const char* date)
    {
        return StoreTestBase::object ({ { "releaseId", id }, { "releaseLongDesc", juce::String ("Version ") + id },
                         { "releaseSize", size }, { "releaseDate", date } });
    }

    // Type, target mask, category and developer are the same for every item, so a chart by
    // category has a single section. Anything an item has beyond these members is set on it
    // afterwards.
    juce::var item (const char* id, const char* name, const char* masterId, const char* thumbId,
                    juce::Array<juce::var> releases)
    {
        return StoreTestBase::object ({ { "itemId", id }, { "itemShortDesc", name }, { "itemLongDesc", juce::String (name) + " long" },
                         { "itemTypeFlag", "A" }, { "targetMaskNum", 49155 }, { "masterId", masterId },
                         { "catShortDesc", "Effects" }, { "developerDesc", "Brenholt" }, { "itemDeveloperId", "dev-7" },
                         { "thumbId", thumbId }, { "releases", releases } });
    }
}

void CatalogueFixture::SetUp()
{
    // the prefix lives as long as the test program: start every test without descriptors
    WinePaths::toHost (descriptorPath ({})).deleteRecursively();

    // Kept as a member so that a test can compare a downloaded thumbnail with it byte for byte.
    pictureData = makePng (3, 2, juce::Colours::blue);

    for (auto* name : { "products/beta.png", "products/synth.png", "gallery/synth-big.png" })
        writeCatalogueFile (juce::String ("media/") + name, pictureData);

    // The releases are in date order, which differs from numeric order: 9 and 10 come before 1.2.
    // Tests expect 1.10, the last one, to be offered.
    auto synth = item ("SYNTH-1", "Synth", "SynthMaster", "products\\synth.png",
                       { release ("9", 900, "20190909"), release ("10", 1010, "20201010"),
                         release ("1.2", 1000, "20220202"), release ("1.9", 2000, "20230909"),
                         release ("1.10", 12345, "20240110") });
    // A juce::var refers to a shared object, so these changes are still there when synth is copied
    // into the item list below.
    synth.getDynamicObject()->setProperty ("galleryId", "gallery\\synth-big.png");
    synth.getDynamicObject()->setProperty ("detailAddress", "https://example.com/synth");
    synth.getDynamicObject()->setProperty ("detailManual", "https://example.com/synth.pdf");
    synth.getDynamicObject()->setProperty ("detailLongDesc", "All about Synth");
    synth.getDynamicObject()->setProperty ("related", juce::Array<juce::var> { "BETA-1", "ALPHA-1" });

    // Unlisted but owned: it is missing from searches and from the optimized purchased view, yet
    // present in the full list.
    auto hidden = item ("HIDDEN-1", "Hidden", "HiddenMaster", "", { release ("1.0", 10, "20200101") });
    hidden.getDynamicObject()->setProperty ("listed", false);

    // The order matters, because tests compare answers with it. Items with an empty thumbnail id
    // need no picture file.
    juce::Array<juce::var> items {
        item ("BETA-1", "Beta", "BetaMaster", "products\\beta.png", { release ("2.0", 500, "20240101") }),
        item ("ALPHA-1", "alpha", "AlphaMaster", "", { release ("1.0", 100, "20240102") }),
        item ("ALPHA-2", "ALPHA", "AlphaTwoMaster", "", { release ("1.0", 100, "20240103") }),
        synth,
        item ("Mixed-Key", "Mixed One", "MixA", "", { release ("3.0", 300, "20240104") }),
        item ("MIXED-KEY", "Mixed Two", "MixB", "", { release ("3.0", 300, "20240105") }),
        hidden
    };

    // Five items are owned; the two that differ in letter case are not. Hence the purchased counts
    // of 5, or 4 without the unlisted item.
    juce::Array<juce::var> owned;

    for (auto* id : { "BETA-1", "ALPHA-1", "ALPHA-2", "SYNTH-1", "HIDDEN-1" })
        owned.add (object ({ { "itemId", id }, { "grantMaskNum", 7 } }));

    auto catalogue = object ({
        { "vendorLabel", "Catalogue Test Vendor" },
        { "users", juce::Array<juce::var> { user (userName, password, { { "owned", owned } }) } },
        { "items", items },
        { "chart", juce::Array<juce::var> {
              object ({ { "chartShortDesc", "Top" }, { "chartLongDesc", "Three favourites" },
                        { "items", juce::Array<juce::var> { "SYNTH-1", "BETA-1", "ALPHA-1" } } }),
              object ({ { "chartShortDesc", "Coming soon" }, { "chartLongDesc", "Nothing yet" },
                        { "items", juce::Array<juce::var>() } }) } }
    });

    startStore (catalogue, userName, password);
}

void CatalogueFixture::logIn()
{
    // The login has to come before the clearing, or its own request and log lines would be counted
    // by the test.
    logInWithPassword();
    store.clearRequestLog();
    clearLog();
}

juce::String CatalogueFixture::descriptorPath (const juce::String& fileName)
{
    // An empty name gives the folder itself, which is how SetUp finds what to delete.
    return "c:\\Program Files\\VstPlugins\\" + fileName;
}

void CatalogueFixture::writeWindowsFile (const juce::String& windowsPath, const juce::String& text)
{
    auto file = WinePaths::toHost (windowsPath);
    // Creating the file also creates its parent folders, which SetUp may just have removed. A
    // failed ASSERT leaves this helper only; the calling test is marked as failed but carries on.
    ASSERT_TRUE (file.create().wasOk()) << windowsPath;
    ASSERT_TRUE (file.replaceWithText (text)) << windowsPath;
}
