/*
 * Runs the making of setups against the template archive of the demo catalogue instead of the
 * small templates built by the base fixture. SetUp places that archive in the test's repository,
 * makeSetups produces two setups from it, and the test searches the resulting binaries and
 * configuration files for replaced and left-over text.
 */
#include "SetupFixture.h"

#include "install/ArchiveUnpacker.h"
#include "install/SetupItem.h"
#include "platform/WinePaths.h"
#include "settings/JXWrapper.h"

/**
    Setups made from the templates that the demo catalogue's Sorvex S4 brings, as a library
    install finds them in the S4 repository.
*/
class DemoSetupsTest  : public SetupFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, since it sets the repository path and creates the session used below.
        SetupFixture::SetUp();

        auto archive = juce::File (ORVELANT_DEMO_CATALOGUE).getChildFile ("archives/SORVEX-S4-4.1.0.zip");
        ASSERT_TRUE (archive.existsAsFile()) << archive.getFullPathName();

        host (repository).createDirectory();
        // Only the packed templates are put in place; unpacking them is left to makeSetups.
        ASSERT_EQ (ArchiveUnpacker (archive.getFullPathName()).extractEntry ("Patches/orvelant.patches", repository), "");
    }
};

TEST_F (DemoSetupsTest, TheSorvexTemplatesMakeEveryFormat)
{
    juce::Array<SetupItem> items;
    items.add ({ "GRP-0102", "GrandPiano", "" });
    // The first item has no vendor and the second has one, so both the kept and the replaced
    // vendor text are covered.
    items.add ({ "STR-0102", "Strings", "Orchid Sounds" });

    auto result = session->makeSetups (items);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << logText();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    const auto magic = bytes ("GRP-0102");

    auto vst2 = load (vst2Folder + "S4GrandPiano.dll");
    EXPECT_TRUE (contains (vst2, magic));
    // The template's own mark must be gone in both byte orders, or the setup would still carry the
    // template's identity.
    EXPECT_FALSE (contains (vst2, signature));
    EXPECT_FALSE (contains (vst2, reversedSignature));

    auto vst3 = load (vst3Folder + "S4GrandPiano.vst3/Contents/x64/S4GrandPiano.vst3");
    EXPECT_TRUE (contains (vst3, magic));
    // The length is given because the pattern includes the closing null: twelve characters and one
    // more. It proves that the name ends there, with no rest of a longer text behind it.
    EXPECT_TRUE (contains (vst3, bytes ("S4GrandPiano\0", 13)));
    EXPECT_FALSE (contains (vst3, signature));
    EXPECT_FALSE (contains (vst3, vst3Name));

    EXPECT_TRUE (contains (load (vst3Folder + "S4Strings.vst3/Contents/x64/S4Strings.vst3"), bytes ("Orchid Sounds\0", 14)));
    EXPECT_TRUE (contains (load (vst2Folder + "S4Strings.dll"), bytes ("Orchid Sounds\0", 14)));
    EXPECT_TRUE (host (aaxFolder + "S4GrandPiano.aaxplugin/Contents/x64/S4GrandPiano.aaxplugin").existsAsFile());

    JXWrapper vst3Config (host (vst3Folder + "S4GrandPiano.xml"));
    EXPECT_EQ (vst3Config.getString ("MAGIC"), "GRP-0102");
    EXPECT_EQ (vst3Config.getString ("SETUPROMNAME"), "S4GrandPiano.xml");
    EXPECT_EQ (vst3Config.getString ("DATAPATH"), repository);

    JXWrapper aaxConfig (host (aaxFolder + "S4GrandPiano.xml"));
    // This configuration is JSON with its values inside a MASTER object, so that has to be entered
    // before reading. The XML one above is read without this step.
    ASSERT_EQ (aaxConfig.getNotation(), JXWrapper::json);
    aaxConfig.enter ("MASTER");
    // The item named no vendor, so the template's stays.
    EXPECT_EQ (aaxConfig.getString ("VENDOR"), "Brenholt");
    EXPECT_FALSE (aaxConfig.has ("DATAPATH"));

    EXPECT_TRUE (host (repository + "Setups/S4GrandPiano.xml").existsAsFile());
    EXPECT_TRUE (host (repository + "Setups/S4Strings.xml").existsAsFile());

    // The search goes into sub-folders, so any template unpacked for the work and not removed
    // again would be listed.
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (host (patchesFolder), true, "*", juce::File::findFilesAndDirectories))
        left.add (entry.getFile().getFileName());
    EXPECT_EQ (left, juce::StringArray ({ "orvelant.patches" }));
}
