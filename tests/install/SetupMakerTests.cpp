/*
 * Checks how a setup's identity gets into copies of the plug-in templates, first on bare memory
 * blocks, then on single binaries, then as a whole make. The pattern tests fix the replacement
 * rules that the binary tests rely on: texts are written over a placeholder in place, so sizes and
 * offsets stay valid. The patch tests write a binary below the fixture's root, patch it and
 * compare bytes at the recorded offsets. The make tests change the templates, unpack them into the
 * patches folder, and only then run the maker and read the results from the format folders.
 * Messages to the user and log lines are checked separately, since some failures are only logged.
 */
#include "SetupFixture.h"

#include "install/OrvelantSetupMaker.h"
#include "platform/WinePaths.h"
#include "settings/JXWrapper.h"

namespace
{
    // Measured with strlen, so the text ends at its first zero byte. Texts with a zero inside need
    // an explicit size, as the vendor placeholders below do.
    juce::MemoryBlock block (const char* text)     { return juce::MemoryBlock (text, std::strlen (text)); }
    // The size is passed because a memory block has no terminating zero.
    juce::String asText (const juce::MemoryBlock& b) { return juce::String::fromUTF8 (static_cast<const char*> (b.getData()), (int) b.getSize()); }
}

//==============================================================================
TEST (SetupMakerPatterns, ReplaceAllSearchesAgainFromTheStartAndNeverGrowsTheBuffer)
{
    struct Case
    {
        const char* buffer;
        const char* pattern;
        const char* replacement;
        // nullptr where the replacement is refused; the bytes are then not compared, only the
        // size.
        const char* expected;
        // The number of replacements, or -1 for a replacement that is refused because the search
        // could not end or there is nothing to write.
        int count;
    };

    // In the first row MAGIC is one byte longer than S406, so each replacement also takes the byte
    // behind it: "S406y" becomes "MAGIC". In the fourth, the match at offset 2 turns "S4S406" into
    // "S406ZZ"; searching on from there would miss the new match at offset 0, which gives "06ZZZZ"
    // and a count of 2. Writing "S4" over "S406" would leave "S406" standing, hence -1.
    const Case cases[] = {
        { "xxS406yyS406zz", "S406", "MAGIC",  "xxMAGICyMAGICz", 2 },  // every occurrence, written over what follows
        { "xxS406yy",       "S406", "AB",     "xxAB06yy",       1 },  // a shorter text leaves the rest of the pattern
        { "xxxxxS406",      "S406", "MAGIC1", "xxxxxMAGI",      1 },  // cut off at the end of the buffer
        { "S4S406",         "S406", "06ZZ",   "06ZZZZ",         2 },  // a replacement that makes an earlier occurrence
        { "nothing here",   "S406", "MAGIC",  "nothing here",   0 },
        { "S40",            "S406", "MAGIC",  "S40",            0 },  // pattern longer than the buffer
        { "xxS406yy",       "S406", "S406X",  nullptr,         -1 },  // begins with the pattern: it would never end
        { "xxS406yy",       "S406", "S4",     nullptr,         -1 },  // a beginning of the pattern: likewise
        { "xxS406yy",       "S406", "",       nullptr,         -1 },
    };

    for (auto& c : cases)
    {
        auto buffer = block (c.buffer);
        // Taken before the call, because the block is changed in place.
        auto size = buffer.getSize();
        EXPECT_EQ (SetupMaker::replaceAll (buffer, block (c.pattern), block (c.replacement)), c.count) << c.buffer << " / " << c.replacement;
        EXPECT_EQ (buffer.getSize(), size);

        if (c.expected != nullptr)
            EXPECT_EQ (asText (buffer), c.expected) << c.buffer << " / " << c.replacement;
    }

    auto buffer = block ("aXaXa");
    EXPECT_EQ (SetupMaker::replaceFirst (buffer, block ("X"), block ("Y")), 1);
    EXPECT_EQ (asText (buffer), "aYaXa");
    EXPECT_EQ (SetupMaker::replaceFirst (buffer, block ("Z"), block ("Y")), 0);
}

TEST (SetupMakerPatterns, VendorPlaceholdersAre32Bytes)
{
    // The explicit 32 is needed because the text holds a zero byte. The two patterns differ only
    // in their first nine bytes: "Brenholt" and its zero written over "VENDOR in" leaves "fo
    // reserved space".
    EXPECT_EQ (SetupMaker::makerVendorPattern(), juce::MemoryBlock ("Brenholt\0fo reserved space      ", 32));
    EXPECT_EQ (SetupMaker::neutralVendorPattern(), juce::MemoryBlock ("VENDOR info reserved space      ", 32));
}

//==============================================================================
class SetupMakerTest  : public SetupFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it prepares the session that the maker is constructed with below.
        SetupFixture::SetUp();
        description.name = "S4Foo";
        description.magic = "FOO-0101";
        description.vendor = "Acme Audio";
        description.genericDescriptorName = "S4_GENERIC.S2S";
        // The bits as the tests use them: 1 for VST2, 2 for VST3, 4 for AAX.
        description.formatMask = 1 | 2 | 4;
        maker = std::make_unique<OrvelantSetupMaker> (*session, description);
    }

    /** A binary written to the folder under the name, from the bytes given. */
    juce::String writeBinary (const juce::String& name, const juce::MemoryBlock& data)
    {
        // The name may contain folders, which are created below. An existing file is overwritten,
        // so a test can write the same name again to start from fresh bytes.
        auto path = root + name;
        auto file = host (path);
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which doesn't
        // compile in a function that returns a string.
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return path;
    }

    JXWrapper readConfig (const juce::String& path)
    {
        return JXWrapper (host (path));
    }

    // One test clears patchBinaries after SetUp and expects the maker to follow, so the maker has
    // to see later changes to this member. Keep it declared before the maker, so that it is
    // destroyed after it.
    SetupDescription description;
    std::unique_ptr<OrvelantSetupMaker> maker;
};

TEST_F (SetupMakerTest, PatchVST2PutsMagicAndVendorEverywhereAndReportsTheCounts)
{
    auto path = writeBinary ("S4Foo.dll", templates["S4.dll"]);
    const auto size = templates["S4.dll"].getSize();

    ASSERT_TRUE (maker->patchVST2 (path, "S406", "FOO-0101", "Acme Audio"));

    auto patched = load (path);
    EXPECT_EQ (patched.getSize(), size);
    // Eight bytes go over a placeholder of four, so the four filler bytes behind it are
    // overwritten as well. The patterns in a test binary need that much room between them.
    EXPECT_TRUE (holdsAt (patched, vst2Offsets[0], bytes ("FOO-0101")));
    // The reversed placeholder has four bytes and takes only the first four of the magic,
    // backwards: "FOO-" becomes "-OOF".
    EXPECT_TRUE (holdsAt (patched, vst2Offsets[1], bytes ("-OOF")));
    // "Acme Audio" and its zero byte are 11 bytes and cover "Brenholt", its zero and "fo"; the
    // other 21 of the 32 bytes remain.
    EXPECT_TRUE (holdsAt (patched, vst2Offsets[2], bytes ("Acme Audio\0 reserved space      ", 32)))
        << "the vendor and its zero byte go over the start of the placeholder, the rest stays";
    EXPECT_TRUE (holdsAt (patched, vst2Offsets[3], bytes ("FOO-0101")));
    // StringArray::contains compares whole lines, so the trailing space counts. The checks on
    // logText() look for a part of the text instead.
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST2() - SIGNATURE pattern replaced 2 time(s) - "
                                  "reversed SIGNATURE pattern replaced 1 time(s) - VENDOR pattern replaced 1 time(s) - "
                                  "plug-in successfully synced! "));

    // a second run finds nothing, says so, and still completes
    logged.clear();
    // Unlike patchVST3, which fails when the signature is missing, patchVST2 still succeeds with
    // three counts of zero.
    ASSERT_TRUE (maker->patchVST2 (path, "S406", "FOO-0101", "Acme Audio"));
    EXPECT_EQ (load (path), patched);
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST2() - Can't find REVERSED S4 SIGNATURE data - maybe this plug-in has already been synced ? "));
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST2() - Can't find VENDOR S4 data - maybe this plug-in has already been synced ? "));
    EXPECT_TRUE (logText().contains ("SIGNATURE pattern replaced 0 time(s) - reversed SIGNATURE pattern replaced 0 time(s) - VENDOR pattern replaced 0 time(s)"));
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (SetupMakerTest, TheMakersOwnVendorLeavesTheVendorPlaceholder)
{
    auto vst2 = writeBinary ("S4Foo.dll", templates["S4.dll"]);
    auto vst3 = writeBinary ("S4Foo.vst3", templates["S4.vst3/Contents/x64/S4.vst3"]);

    ASSERT_TRUE (maker->patchVST2 (vst2, "S406", "FOO-0101", "Brenholt"));
    ASSERT_TRUE (maker->patchVST3 (vst3, "S406", "S4", "FOO-0101", "Brenholt"));

    EXPECT_TRUE (holdsAt (load (vst2), vst2Offsets[2], makerVendor));
    EXPECT_TRUE (holdsAt (load (vst3), vst3Offsets[3], makerVendor));
    EXPECT_TRUE (logText().contains ("VENDOR pattern replaced 0 time(s) - plug-in successfully synced!"));
    // A count of zero alone could also mean a failed search. The missing complaint shows that the
    // vendor step was left out on purpose.
    EXPECT_FALSE (logText().contains ("VENDOR S4 data"));
    EXPECT_FALSE (logText().contains ("Can't find VENDOR data"));
}

TEST_F (SetupMakerTest, PatchVST3NamesTheBinaryAfterItsFileAndChangesOnlyTheFirstVendor)
{
    juce::Array<size_t> offsets;
    // The offsets follow this order: signatures at 0 and 4, names at 1 and 6, the reversed
    // signature at 2, vendors at 3 and 5.
    auto original = makeBinary ({ signature, vst3Name, reversedSignature, makerVendor, signature, makerVendor, vst3Name }, offsets);
    auto path = writeBinary ("S4Foo.vst3", original);

    ASSERT_TRUE (maker->patchVST3 (path, "S406", "S4", "FOO-0101", "Acme Audio"));

    auto patched = load (path);
    EXPECT_EQ (patched.getSize(), original.getSize());
    EXPECT_TRUE (holdsAt (patched, offsets[0], bytes ("FOO-0101")));
    // The literal is in two parts because "\04" would be read as a single octal escape. The name
    // comes from the file name without its extension; the five bytes after its zero are left over
    // from the placeholder.
    EXPECT_TRUE (holdsAt (patched, offsets[1], bytes ("S4Foo\0" "4VST3", 11)));
    EXPECT_TRUE (holdsAt (patched, offsets[2], bytes ("-OOF")));
    EXPECT_TRUE (holdsAt (patched, offsets[3], bytes ("Acme Audio\0", 11)));
    EXPECT_TRUE (holdsAt (patched, offsets[5], makerVendor)) << "only the first vendor placeholder";
    EXPECT_TRUE (holdsAt (patched, offsets[6], bytes ("S4Foo\0", 6)));
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST3() - SIGNATURE pattern replaced 2 time(s) - "
                                  "reversed SIGNATURE pattern replaced 1 time(s) - NAME pattern replaced 2 time(s) - "
                                  "VENDOR pattern replaced 1 time(s) - plug-in successfully synced! "));

    // patched already: the signature is missing, the user is told and the file stays as it is
    ASSERT_FALSE (maker->patchVST3 (path, "S406", "S4", "FOO-0101", "Acme Audio"));
    EXPECT_EQ (load (path), patched);
    EXPECT_EQ (messages, juce::StringArray ({ "Setup Maker: Missing VST3 SIGNATURE data" }));
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST3() - Can't find SIGNATURE data - maybe this plug-in has already been synced ? "));
}

TEST_F (SetupMakerTest, PatchVST3WithoutANamePlaceholderWritesNothing)
{
    juce::Array<size_t> offsets;
    auto original = makeBinary ({ signature, reversedSignature, makerVendor }, offsets);
    auto path = writeBinary ("S4Foo.vst3", original);

    EXPECT_FALSE (maker->patchVST3 (path, "S406", "S4", "FOO-0101", "Acme Audio"));
    // The signature was there to be replaced, so an unchanged file shows that nothing is saved
    // until the required patterns have been found.
    EXPECT_EQ (load (path), original);
    EXPECT_EQ (messages, juce::StringArray ({ "Setup Maker: Missing VST3 NAME data" }));
    EXPECT_TRUE (logged.contains ("SetupMaker - patchVST3() - Can't find NAME data - maybe this plug-in has already been synced ? "));
}

TEST_F (SetupMakerTest, EnginePatternsUseTheNeutralVendorEvenForTheMaker)
{
    juce::Array<size_t> offsets;
    auto neutral = SetupMaker::neutralVendorPattern();
    // Both vendor placeholders are present, so the test can tell which one is chosen. With the S4
    // patterns the vendor "Brenholt" would leave both alone; here it has to be written over the
    // neutral one.
    auto original = makeBinary ({ bytes ("qEl9"), bytes ("QELSORVEXVST3"), bytes ("9lEq"), neutral, makerVendor }, offsets);
    auto path = writeBinary ("VST3Resources\\Raven.vst3", original);

    ASSERT_TRUE (maker->patchVST3 (path, "qEl9", "QELSORVEXVST3", "RAV-0180", "Brenholt"));

    auto patched = load (path);
    EXPECT_TRUE (holdsAt (patched, offsets[0], bytes ("RAV-0180")));
    // "Raven" and its zero byte cover the first six bytes, "QELSOR", and the remaining seven,
    // "VEXVST3", stay.
    EXPECT_TRUE (holdsAt (patched, offsets[1], bytes ("Raven\0VEXVST3", 13)));
    EXPECT_TRUE (holdsAt (patched, offsets[2], bytes ("-VAR")));
    EXPECT_TRUE (holdsAt (patched, offsets[3], bytes ("Brenholt\0", 9)));
    EXPECT_TRUE (holdsAt (patched, offsets[4], makerVendor));
}

TEST_F (SetupMakerTest, TextsThatDoNotFitTheBinaryAreRefusedBeforeAnythingIsWritten)
{
    struct Case { const char* magic; const char* vendor; const char* file; };
    const Case cases[] = {
        { "",                 "Acme",                              "S4Foo.vst3" },
        { "MAGIC-0123456789", "Acme",                              "S4Foo.vst3" },   // 16 bytes
        { "FOO-0101",         "A vendor name of thirty-two bytes", "S4Foo.vst3" },
        { "FOO-0101",         "Acme", "S4A setup name of thirty-nine bytes long.vst3" },
    };

    for (auto& c : cases)
    {
        messages.clear();
        auto original = templates["S4.vst3/Contents/x64/S4.vst3"];
        // Written afresh for each case, so a file changed by one case can't affect the next.
        auto path = writeBinary (c.file, original);

        EXPECT_FALSE (maker->patchVST3 (path, "S406", "S4", c.magic, c.vendor)) << c.magic << " " << c.vendor;
        EXPECT_EQ (load (path), original);
        // One message per refusal: the first text that fails ends the call.
        EXPECT_EQ (messages.size(), 1);
    }

    auto original = templates["S4.dll"];
    auto path = writeBinary ("S4Foo.dll", original);
    EXPECT_FALSE (maker->patchVST2 (path, "S406", "MAGIC-0123456789", "Acme"));
    EXPECT_EQ (load (path), original);

    // the longest texts that fit
    path = writeBinary ("S4A setup name of thirty-eight bytes.vst3", templates["S4.vst3/Contents/x64/S4.vst3"]);
    // The magic has 15 bytes, one fewer than the refused one above. The vendor has 31, which with
    // the zero byte exactly fills its placeholder of 32.
    EXPECT_TRUE (maker->patchVST3 (path, "S406", "S4", "MAGIC-012345678", "A vendor of thirty-one bytes ok"));
}

TEST_F (SetupMakerTest, AMagicThatReproducesTheSignatureLeavesTheBinaryAlone)
{
    auto original = templates["S4.dll"];
    auto path = writeBinary ("S4Foo.dll", original);

    // "S406-2" begins with the pattern, the case for which replaceAll gives -1 in the first test.
    // The patch has to fail before the file is written.
    EXPECT_FALSE (maker->patchVST2 (path, "S406", "S406-2", "Acme"));
    EXPECT_EQ (load (path), original);
    EXPECT_TRUE (logText().contains ("reproduces the SIGNATURE pattern"));
}

//==============================================================================
TEST_F (SetupMakerTest, MakeWritesConfigurationsAndPluginsForEveryFormat)
{
    unpackTemplates();

    // The mask is 0, yet all three formats are expected: they come from the description's
    // formatMask. The second argument selects templates with a format suffix, such as S4_VST2.xml.
    ASSERT_TRUE (maker->make (0, true)) << logText();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // VST2: XML template with SCANBOOT and an empty DATAPATH next to a REGISTRYKEY
    {
        auto config = readConfig (vst2Folder + "S4Foo.xml");
        ASSERT_EQ (config.getNotation(), JXWrapper::xml);
        EXPECT_EQ (config.rootName(), "MASTER");
        EXPECT_EQ (config.getString ("MAGIC"), "FOO-0101");
        EXPECT_EQ (config.getString ("SETUPROMNAME"), "S4Foo.xml");
        EXPECT_EQ (config.getString ("SKINBODYNAME"), "S4_GENERIC.S2S");
        EXPECT_EQ (config.getString ("SCANBOOT"), "0");
        EXPECT_EQ (config.getString ("SETUPS"), "0");
        EXPECT_EQ (config.getString ("VENDOR"), "Acme Audio");
        EXPECT_FALSE (config.has ("DATAPATH"));
        EXPECT_EQ (config.count ("MAGIC"), -1) << "replaced, not added";
        // Read as raw text because getString gives the value without the spaces that the file has
        // around it.
        EXPECT_TRUE (host (vst2Folder + "S4Foo.xml").loadFileAsString().contains ("<MAGIC> FOO-0101 </MAGIC>"));
    }

    // VST3: no SCANBOOT in the template, none in the result; a DATAPATH becomes the repository
    {
        auto config = readConfig (vst3Folder + "S4Foo.xml");
        EXPECT_FALSE (config.has ("SCANBOOT"));
        EXPECT_EQ (config.getString ("DATAPATH"), repository);
        EXPECT_EQ (config.getString ("VENDOR"), "Acme Audio");
    }

    // AAX: JSON stays JSON
    {
        auto config = readConfig (aaxFolder + "S4Foo.xml");
        // The file is named .xml but holds JSON, so the notation can't be told from the extension.
        ASSERT_EQ (config.getNotation(), JXWrapper::json);
        // In JSON, MASTER is a member that has to be entered first; in the XML files above it is
        // the root, and values are read directly.
        config.enter ("MASTER");
        EXPECT_EQ (config.getString ("MAGIC"), "FOO-0101");
        EXPECT_EQ (config.getString ("SCANBOOT"), "0");
        EXPECT_EQ (config.getString ("VENDOR"), "Acme Audio");
        EXPECT_FALSE (config.has ("DATAPATH"));
        EXPECT_EQ (config.getString ("REGISTRYKEY"), "SOFTWARE\\Brenholt Audio\\S4");
    }

    auto vst2 = load (vst2Folder + "S4Foo.dll");
    EXPECT_TRUE (holdsAt (vst2, vst2Offsets[0], bytes ("FOO-0101")));
    EXPECT_TRUE (holdsAt (vst2, vst2Offsets[2], bytes ("Acme Audio\0", 11)));

    auto vst3 = load (vst3Folder + "S4Foo.vst3/Contents/x64/S4Foo.vst3");
    EXPECT_TRUE (holdsAt (vst3, vst3Offsets[0], bytes ("FOO-0101")));
    EXPECT_TRUE (holdsAt (vst3, vst3Offsets[1], bytes ("S4Foo\0", 6)));
    // The bundle folder and the binary inside it are both renamed, so no copy may remain under the
    // template's name.
    EXPECT_FALSE (host (vst3Folder + "S4Foo.vst3/Contents/x64/S4.vst3").exists());
    EXPECT_TRUE (host (vst3Folder + "S4Foo.vst3/Contents/Resources/moduleinfo.json").existsAsFile());

    EXPECT_EQ (load (aaxFolder + "S4Foo.aaxplugin/Contents/x64/S4Foo.aaxplugin"),
               templates["S4.aaxplugin/Contents/x64/S4.aaxplugin"]) << "AAX binaries are only renamed";

    // the templates themselves are untouched
    EXPECT_EQ (load (patchesFolder + "S4.dll"), templates["S4.dll"]);

    EXPECT_TRUE (logged.contains ("SetupMaker - SetupEditor::createDestConfig() - source configuration:" + patchesFolder + "S4_VST2.xml "));
    EXPECT_TRUE (logged.contains ("SetupMaker - SetupEditor::createDestPlugin() - destination plugin: " + vst3Folder + "S4Foo.vst3 "));
}

TEST_F (SetupMakerTest, MakeReplacesAnEarlierBundleAndFindsTheX86_64Layout)
{
    templates.erase ("S4.vst3/Contents/x64/S4.vst3");
    // This binary has no vendor placeholder, and the make below still has to succeed: for VST3 the
    // signature and the name are required, the vendor isn't. The offsets are replaced too, so the
    // checks below use this layout.
    templates["S4.vst3/Contents/x86_64-win/S4.vst3"] = makeBinary ({ signature, vst3Name, reversedSignature }, vst3Offsets);
    unpackTemplates();

    // Put in x64 while the template uses x86_64-win. Copying over the old bundle would leave this
    // file behind, so its absence proves that the old bundle was removed first.
    auto stale = host (vst3Folder + "S4Foo.vst3/Contents/x64/S4Foo.vst3");
    ASSERT_TRUE (stale.getParentDirectory().createDirectory());
    ASSERT_TRUE (stale.replaceWithText ("from an earlier setup"));

    ASSERT_TRUE (maker->make (2, true)) << logText();

    EXPECT_FALSE (stale.exists()) << "the bundle is made afresh";
    auto binary = load (vst3Folder + "S4Foo.vst3/Contents/x86_64-win/S4Foo.vst3");
    EXPECT_TRUE (holdsAt (binary, vst3Offsets[0], bytes ("FOO-0101")));
    EXPECT_TRUE (holdsAt (binary, vst3Offsets[1], bytes ("S4Foo\0", 6)));
    EXPECT_FALSE (host (vst2Folder + "S4Foo.dll").exists()) << "only the formats of the mask";
    EXPECT_FALSE (host (aaxFolder + "S4Foo.xml").exists());
}

TEST_F (SetupMakerTest, UnpatchedTemplatesAreCopiedAsTheyAre)
{
    unpackTemplates();
    // Set after the maker was constructed; it takes effect because the maker reads the description
    // when it runs.
    description.patchBinaries = false;

    ASSERT_TRUE (maker->make (1 | 2, true));

    EXPECT_EQ (load (vst2Folder + "S4Foo.dll"), templates["S4.dll"]);
    EXPECT_EQ (load (vst3Folder + "S4Foo.vst3/Contents/x64/S4Foo.vst3"), templates["S4.vst3/Contents/x64/S4.vst3"]);
    EXPECT_TRUE (logged.contains ("Patching of VST2 setup skipped (S4 version >= 2.5.x) "));
    EXPECT_TRUE (logged.contains ("Patching of VST3 setup skipped (S4 version >= 2.5.x) "));
    EXPECT_EQ (readConfig (vst2Folder + "S4Foo.xml").getString ("MAGIC"), "FOO-0101") << "the configuration carries the identity";
}

TEST_F (SetupMakerTest, WithoutTheFormatSuffixTheCommonTemplateIsUsed)
{
    templates.erase ("S4_VST2.xml");
    templates["S4.xml"] = bytes ("<MASTER><MAGIC>S406</MAGIC><VENDOR>Brenholt</VENDOR></MASTER>");
    unpackTemplates();

    // With the suffix asked for, S4.xml is no fallback, although it is there.
    EXPECT_FALSE (maker->make (1, true)) << "no S4_VST2.xml";
    EXPECT_TRUE (messages.isEmpty()) << "a missing configuration template is no message";

    ASSERT_TRUE (maker->make (1, false));
    EXPECT_EQ (readConfig (vst2Folder + "S4Foo.xml").getString ("MAGIC"), "FOO-0101");
}

TEST_F (SetupMakerTest, FailuresStopTheMake)
{
    // a configuration of another kind of document
    templates["S4_VST2.xml"] = bytes ("<SETTINGS><MAGIC>S406</MAGIC></SETTINGS>");
    unpackTemplates();
    EXPECT_FALSE (maker->make (1, true));
    // The root element is SETTINGS where MASTER is expected. The reason is kept in the maker; the
    // user gets no message.
    EXPECT_EQ (maker->getConfigurationError(), "JXWrapper - invalid document element");
    EXPECT_FALSE (host (vst2Folder + "S4Foo.xml").exists());
    EXPECT_TRUE (messages.isEmpty());

    // a missing plug-in template: told, and nothing after it is made
    host (patchesFolder + "S4_VST2.xml").replaceWithText (templates["S4_VST3.xml"].toString());
    // The VST3 configuration template is still valid, so the run gets as far as the plug-in and
    // fails there. AAX comes after VST3 and its templates are complete, so a missing AAX plug-in
    // shows that the make stopped.
    host (patchesFolder + "S4.vst3").deleteRecursively();
    EXPECT_FALSE (maker->make (2 | 4, true));
    EXPECT_EQ (messages, juce::StringArray ({ "Setup Maker: Error creating VST3 setup plugin file" }));
    EXPECT_FALSE (host (vst3Folder + "S4Foo.vst3").exists());
    EXPECT_FALSE (host (aaxFolder + "S4Foo.aaxplugin").exists());

    messages.clear();
    // The VST2 configuration was replaced by a valid one above; otherwise the run would end there,
    // without a message, before reaching the binary.
    host (patchesFolder + "S4.dll").deleteFile();
    EXPECT_FALSE (maker->make (1, true));
    EXPECT_EQ (messages, juce::StringArray ({ "Setup Maker: Error creating VST setup plugin file" }));

    // a destination that can't be written
    messages.clear();
    // This also brings back the invalid VST2 configuration, which doesn't matter because only AAX
    // is made below.
    unpackTemplates();
    host (aaxFolder).deleteRecursively();
    host (aaxFolder).getParentDirectory().createDirectory();
    // The folder path ends in a backslash; without it, the path names a file in the folder's
    // place, so the folder can't be created.
    host (aaxFolder.dropLastCharacters (1)).replaceWithText ("a file where the folder should be");
    EXPECT_FALSE (maker->make (4, true));
    // The message names the configuration, not the plug-in, because the configuration is written
    // first.
    EXPECT_EQ (messages, juce::StringArray ({ "Setup Maker: Error creating AAX setup configuration file" }));
}
