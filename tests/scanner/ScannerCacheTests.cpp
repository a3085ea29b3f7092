/*
 * Drives the scanner's product cache end to end: a scan writes it, a later scan or updateCache
 * reads it, and each test checks the product list, the log lines and the file on disk. A cache is
 * taken up when caching is on, the file matches the digest in settings.chunkDescriptor and no
 * rescan is forced; its deciphered text must then hold a list between two markers. Tests damage
 * one of these conditions at a time and expect a walk of the folders instead. File and digest have
 * to change together, so any test that plants its own content must also set the digest.
 */
#include "ScannerFixture.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    const juce::String disabledLine = "Scanner::loadCache() - cache is disabled or can't load cache file";
    const juce::String usedLine     = "Scanner::loadCache() - cache file found - scanning skipped";
    const juce::String invalidLine  = "Scanner::loadCache() - ERROR - invalid cache file";
    const juce::String forcedLine   = "Scanner::loadCache() - forcing scan";
}

// Both products have a binary beside their .S2S file, Alpha a .dll and beta a .vst3, because with
// the filters on a lone .S2S is ignored. The search path is recursive and user defined, so
// removeUserSearchPaths() can empty the scanner again.
class ScannerCacheTest   : public ScannerFixture
{
protected:
    void SetUp() override
    {
        ScannerFixture::SetUp();
        makeFile ("vst/Alpha.S2S");
        makeFile ("vst/Alpha.dll");
        makeFile ("vst/beta.S2S");
        makeFile ("vst/beta.vst3");
        scanner->addSearchPath (win ("vst"), true, UserDefined, true, 0);
    }

    /** Scans and tells whether the folders were walked. */
    bool scanWalks()
    {
        // Lines of earlier scans have to go first, or a walk logged before would make this scan
        // look as if it had walked too. The checks that follow a call therefore see the lines of
        // that one scan only.
        logs.clear();
        scanner->scan();
        return logs.containsPrefix ("Scanner::findS2SFiles() - scanning ");
    }

    juce::StringArray both() const    { return { win ("vst/Alpha.S2S"), win ("vst/beta.S2S") }; }
};

TEST_F (ScannerCacheTest, AScanWritesTheCacheAndTheNextScanUsesIt)
{
    EXPECT_TRUE (scanWalks());
    // With no cache file yet, the scanner logs the same line as for a cache that is switched off.
    EXPECT_TRUE (logs.contains (disabledLine));

    ASSERT_TRUE (cacheHostFile().existsAsFile());
    EXPECT_FALSE (root.getChildFile ("resources/orvelant.tempcache").exists());
    // The digest covers the file as it lies on disk, that is the Base64 text, and not the
    // deciphered list.
    EXPECT_EQ (settings.chunkDescriptor, juce::MD5 (cacheHostFile()).toHexString());
    EXPECT_EQ (settings.chunkDescriptor.length(), 32);
    // Entries are joined by a plain line feed and none follows the end marker, so the comparison
    // is exact to the byte.
    EXPECT_EQ (readCacheText(), "[OrvCacheStart]\n" + both().joinIntoString ("\n") + "\n[OrvCacheEnd]");
    EXPECT_FALSE (cacheHostFile().loadFileAsString().containsAnyOf ("\r\n"));

    // A product installed behind the scanner's back is not seen while the cache is used.
    makeFile ("vst/Gamma.S2S");
    makeFile ("vst/Gamma.dll");

    // Gamma is complete, with its .dll, so a walk would have listed it. Its absence below proves
    // that the list came from the cache.
    EXPECT_FALSE (scanWalks());
    EXPECT_TRUE (logs.contains (usedLine));
    EXPECT_TRUE (logs.contains ("Cached file: " + win ("vst/Alpha.S2S")));
    EXPECT_EQ (scanner->getProductFiles(), both());
    EXPECT_TRUE (logs.contains ("Scanner::saveCache()"));   // written again all the same
    EXPECT_EQ (readCacheText(), "[OrvCacheStart]\n" + both().joinIntoString ("\n") + "\n[OrvCacheEnd]");
    EXPECT_EQ (settings.chunkDescriptor, juce::MD5 (cacheHostFile()).toHexString());
    EXPECT_FALSE (scanWalks());
}

TEST_F (ScannerCacheTest, EmptyResultGivesTheTwoMarkersOnly)
{
    // Takes away the only search path, so the scan has nothing to look in and saves an empty list.
    scanner->removeUserSearchPaths();
    scanner->scan();

    EXPECT_TRUE (scanner->getProductFiles().isEmpty());
    EXPECT_EQ (readCacheText(), "[OrvCacheStart]\n[OrvCacheEnd]");
}

TEST_F (ScannerCacheTest, AnEditedCacheIsWalkedAgainWithoutAnError)
{
    scanner->scan();
    auto text = cacheHostFile().loadFileAsString();
    // Swaps the sixth character for another one, "B" if it was 'A' and "A" otherwise, so the text
    // is sure to differ. Both letters belong to the Base64 alphabet and the length stays the same,
    // which leaves the digest as the thing that no longer matches.
    auto changed = text.substring (0, 5) + (text[5] == 'A' ? "B" : "A") + text.substring (6);
    cacheHostFile().replaceWithText (changed);

    EXPECT_TRUE (scanWalks());
    // A digest mismatch is passed over silently: none of the three lines appears, unlike bad
    // content behind a matching digest, which logs an error. After the walk, file and digest agree
    // again.
    EXPECT_FALSE (logs.contains (usedLine));
    EXPECT_FALSE (logs.contains (invalidLine));
    EXPECT_FALSE (logs.contains (disabledLine));
    EXPECT_EQ (scanner->getProductFiles(), both());
    EXPECT_EQ (settings.chunkDescriptor, juce::MD5 (cacheHostFile()).toHexString());
}

TEST_F (ScannerCacheTest, BadContentIsReportedAndWalked)
{
    struct Case { const char* name; juce::String text; };

    const Case cases[] = {
        { "no end marker",   "[OrvCacheStart]\n" + win ("vst/Alpha.S2S") },
        { "no start marker", win ("vst/Alpha.S2S") + "\n[OrvCacheEnd]" },
        { "empty",           {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The helper also renews the digest, so the scanner gets past that check and judges the
        // content itself.
        writeCacheText (c.text);

        EXPECT_TRUE (scanWalks());
        auto lines = logs.getLines();
        auto error = lines.indexOf (invalidLine);
        // indexOf gives -1 for a missing line and the next check reads the line before, so the
        // index must be at least 1. The order is fixed: the cache is announced as used, found
        // invalid, and then treated like a disabled one before the walk.
        ASSERT_GE (error, 1);
        EXPECT_EQ (lines[error - 1], usedLine);
        EXPECT_EQ (lines[error + 1], disabledLine);
        EXPECT_EQ (scanner->getProductFiles(), both());
    }

    // Not Base64 at all (but with a matching digest): deciphers to nothing, fails the same way.
    cacheHostFile().replaceWithText ("%%% not base64 %%%");
    settings.chunkDescriptor = juce::MD5 (cacheHostFile()).toHexString();
    EXPECT_TRUE (scanWalks());
    EXPECT_TRUE (logs.contains (invalidLine));

    // A file of no bytes (its digest matching) holds no list: walked without deciphering it
    // (JUCE's MD5 of no bytes passes a null pointer to memcpy).
    cacheHostFile().replaceWithText ({});
    settings.chunkDescriptor = juce::MD5 (juce::CharPointer_UTF8 ("")).toHexString();
    EXPECT_TRUE (scanWalks());
    EXPECT_TRUE (logs.contains (disabledLine));
    EXPECT_FALSE (logs.contains (usedLine));
}

TEST_F (ScannerCacheTest, ContentThatIsNotTextIsRefusedBeforeItIsRead)
{
    // Each deciphers, with a matching digest, to the markers around bytes that aren't lines of
    // UTF-8 text; a lead byte at the very end would make the text layer read past the buffer.
    auto alpha = win ("vst/Alpha.S2S");
    struct Case { const char* name; std::string bytes; };
    // The bytes 0xf0 and 0xe2 announce sequences of four and three bytes, but only one and two are
    // there. The zero byte is built with std::string (1, '\0') because a literal would be cut at
    // it when turned into a string. The size is passed on explicitly, so the bytes behind the zero
    // reach the file as well.
    const Case cases[] = {
        { "lead byte at the end",   "[OrvCacheStart]\n" + alpha.toStdString() + "\n[OrvCacheEnd]\xf0" },
        { "cut sequence in a line", "[OrvCacheStart]\n" + alpha.toStdString() + "\xe2\x82\n[OrvCacheEnd]" },
        { "zero byte",              "[OrvCacheStart]\n" + alpha.toStdString() + std::string (1, '\0') + "x\n[OrvCacheEnd]" },
        { "control character",      "[OrvCacheStart]\n" + alpha.toStdString() + "\x01\n[OrvCacheEnd]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCacheBytes (juce::MemoryBlock (c.bytes.data(), c.bytes.size()));

        EXPECT_TRUE (scanWalks());
        EXPECT_TRUE (logs.contains (invalidLine));
        EXPECT_EQ (scanner->getProductFiles(), both());
    }
}

TEST_F (ScannerCacheTest, CachedFilesThatAreGoneAreDropped)
{
    // Markers are accepted in any case, here all lower and all upper, while the scanner writes
    // them back in its own spelling. Of the three entries, one matches the disk exactly, one
    // differs only in case and one has no file.
    writeCacheText ("[orvcachestart]\n" + win ("vst/Alpha.S2S") + "\n" + win ("VST/BETA.s2s") + "\n"
                     + win ("vst/Gone.S2S") + "\n[ORVCACHEEND]");

    EXPECT_FALSE (scanWalks());
    juce::StringArray expected { win ("vst/Alpha.S2S"), win ("VST/BETA.s2s") };   // another case still exists
    EXPECT_EQ (scanner->getProductFiles(), expected);
    EXPECT_TRUE (logs.contains ("Cached file does not exist anymore - ignored: " + win ("vst/Gone.S2S")));
    // The save after a cached scan writes the filtered list, so the missing file is reported once
    // and is gone from the cache by the next scan.
    EXPECT_EQ (readCacheText(), "[OrvCacheStart]\n" + expected.joinIntoString ("\n") + "\n[OrvCacheEnd]");
    EXPECT_FALSE (scanWalks());
}

TEST_F (ScannerCacheTest, CacheOffOrAForcedScanWalksButStillWrites)
{
    scanner->scan();
    auto digest = settings.chunkDescriptor;

    makeFile ("vst/Gamma.S2S");
    makeFile ("vst/Gamma.dll");

    // The scanner was given the address of this settings block, so a change here counts for the
    // next scan without building a new scanner.
    settings.cache = false;
    EXPECT_TRUE (scanWalks());
    EXPECT_TRUE (logs.contains (disabledLine));
    // Alpha, beta and the new Gamma. Switching the cache off stops it from being read but not from
    // being written, so the digest changes along with the list.
    EXPECT_EQ (scanner->getProductFiles().size(), 3);
    EXPECT_NE (settings.chunkDescriptor, digest);
    EXPECT_TRUE (readCacheText().contains (win ("vst/Gamma.S2S")));

    settings.cache = true;
    // A source that gives the same number on every draw makes the scanner force a scan, while the
    // fixture's alternating one does not.
    scanner->setRandomSource ([] { return 7; });
    root.getChildFile ("vst/Gamma.S2S").deleteFile();
    // Using the cache would drop the deleted Gamma as well, so the list alone proves nothing here.
    // The walk and the forced line show which way was taken.
    EXPECT_TRUE (scanWalks());
    EXPECT_TRUE (logs.contains (forcedLine));
    EXPECT_EQ (scanner->getProductFiles(), both());
    EXPECT_FALSE (readCacheText().contains (win ("vst/Gamma.S2S")));
}

TEST_F (ScannerCacheTest, AFailedWriteKeepsTheOldCacheAndDigest)
{
    scanner->scan();
    auto digest = settings.chunkDescriptor;
    auto before = cacheHostFile().loadFileAsString();

    // The temporary file's name is taken by a folder: the stream cannot be opened.
    auto blocker = root.getChildFile ("resources/orvelant.tempcache");
    // Creating the inner file also creates the folder above it, and a folder that isn't empty
    // can't be removed by a plain delete.
    blocker.getChildFile ("inside").create();

    makeFile ("vst/Gamma.S2S");
    makeFile ("vst/Gamma.dll");
    // Forces a walk that finds Gamma, so the list to be saved differs from the old one and a write
    // that went through would show.
    settings.cache = false;
    scanner->scan();

    EXPECT_TRUE (logs.contains ("Scanner::saveCache() - " + settings.cacheFile));
    EXPECT_TRUE (logs.contains ("Scanner::saveCache() - ERROR - can't create cache output stream"));
    // The digest may only move on together with the file. A new digest beside the old file would
    // make the next scan reject a cache that is still good.
    EXPECT_EQ (settings.chunkDescriptor, digest);
    EXPECT_EQ (cacheHostFile().loadFileAsString(), before);
}

//==============================================================================
using UpdateCacheTest = ScannerCacheTest;

// The suite name is an alias of ScannerCacheTest, so these tests start from the same two products
// and the same search path.
TEST_F (UpdateCacheTest, AddsDescriptorsDirectlyInASearchPathAndRemovesIgnoringCase)
{
    scanner->scan();

    makeFile ("vst/New.S2S");
    makeFile ("vst/New.dll");
    makeFile ("vst/sub/Deep.S2S");
    makeFile ("vst/sub/Deep.dll");
    makeFile ("vst/Bare.S2S");

    logs.clear();
    // A leading "+" adds and "-" removes; a second "-" is tolerated, and "?" changes nothing, so
    // beta stays. Deep is left out although the search path is recursive, because an addition must
    // lie directly in the search folder. Bare is refused for want of a binary, and removing
    // NotThere has no effect.
    scanner->updateCache ({ "+" + win ("VST/New.S2S"), "+" + win ("vst/sub/Deep.S2S"), "+" + win ("vst/Bare.S2S"),
                            "--" + win ("VST/ALPHA.s2s"), "-" + win ("vst/NotThere.S2S"), "?" + win ("vst/beta.S2S") });

    // Alpha goes although its case differs, beta keeps its place, and New is appended in the
    // spelling the caller gave.
    juce::StringArray expected { win ("vst/beta.S2S"), win ("VST/New.S2S") };
    EXPECT_EQ (scanner->getProductFiles(), expected);
    EXPECT_EQ (readCacheText(), "[OrvCacheStart]\n" + expected.joinIntoString ("\n") + "\n[OrvCacheEnd]");
    EXPECT_EQ (settings.chunkDescriptor, juce::MD5 (cacheHostFile()).toHexString());

    EXPECT_TRUE (logs.contains ("Scanner::updateCache() - cache will be updated with following files:"));
    // The log numbers the changes from 1 and shows each with its sign.
    EXPECT_TRUE (logs.contains (" 1. +" + win ("VST/New.S2S")));
    EXPECT_TRUE (logs.contains ("Scanner::updateCache() - product added to cache : " + win ("VST/New.S2S")));
    EXPECT_TRUE (logs.contains ("Scanner::updateCache() - product found and removed from cache : " + win ("VST/ALPHA.s2s")));
    EXPECT_TRUE (logs.contains ("Ignored " + win ("vst/Bare.S2S")));
}

TEST_F (UpdateCacheTest, WithoutFiltersAdditionsAreDroppedButTheCacheIsRewritten)
{
    scanner->scan();
    makeFile ("vst/New.S2S");
    makeFile ("vst/New.dll");
    // Months count from 0, so this is 1 January 2001. A file dated that far back shows by its year
    // alone whether it was written again.
    cacheHostFile().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));

    settings.mapFilters = false;
    logs.clear();
    scanner->updateCache ({ "+" + win ("vst/New.S2S"), "-" + win ("vst/beta.S2S") });

    // With the filters off New is not added, although its .dll is there, but the removal of beta
    // still takes effect.
    EXPECT_EQ (scanner->getProductFiles(), juce::StringArray (win ("vst/Alpha.S2S")));
    EXPECT_TRUE (logs.contains ("Scanner::saveCache()"));
    EXPECT_GT (cacheHostFile().getLastModificationTime().getYear(), 2001);
}

TEST_F (UpdateCacheTest, ACacheRefusedAtRandomGoesAndTheNextScanFindsTheChange)
{
    scanner->scan();
    makeFile ("vst/New.S2S");
    makeFile ("vst/New.dll");

    // The one-in-thirty refusal: the cache can't take the job's changes, and if it stayed its
    // digest would still vouch for it without them.
    scanner->setRandomSource ([] { return 3; });
    scanner->updateCache ({ "+" + win ("vst/New.S2S") });
    EXPECT_TRUE (logs.contains (forcedLine));
    EXPECT_FALSE (cacheHostFile().exists());

    // Back to alternating numbers, as in the fixture, so this scan is not forced. It walks because
    // the cache file is gone, and finds New that way.
    scanner->setRandomSource ([n = 0]() mutable { return n++ % 2; });
    scanner->scan();
    EXPECT_TRUE (scanner->getProductFiles().contains (win ("vst/New.S2S")));
}

TEST_F (UpdateCacheTest, AnUnusableCacheChangesNothing)
{
    scanner->scan();
    auto before = cacheHostFile().loadFileAsString();
    makeFile ("vst/New.S2S");
    makeFile ("vst/New.dll");

    // A cache changed outside the program: its digest no longer matches, so the next scan walks
    // the folders anyway.
    settings.chunkDescriptor = "0123";
    scanner->updateCache ({ "+" + win ("vst/New.S2S"), "-" + win ("vst/Alpha.S2S") });
    // Neither the addition nor the removal is applied, and the stale file stays as it was, byte
    // for byte.
    EXPECT_EQ (cacheHostFile().loadFileAsString(), before);

    // Without a cache file there is nothing to update and nothing is written.
    cacheHostFile().deleteFile();
    scanner->setRandomSource ({});
    scanner->updateCache ({ "+" + win ("vst/New.S2S") });
    EXPECT_FALSE (cacheHostFile().exists());
}

TEST_F (UpdateCacheTest, ChangesWithForwardSlashesMeetTheScannedEntries)
{
    scanner->scan();
    makeFile ("vst/New.S2S");
    makeFile ("vst/New.dll");

    // an install joins its folder and file with "/", a scan lists them with "\"
    scanner->updateCache ({ "+" + win ("vst/New.S2S").replaceCharacter ('\\', '/'),
                            "-" + win ("vst/Alpha.S2S").replaceCharacter ('\\', '/') });

    // The addition is stored with backslashes although it came with slashes, and the removal found
    // Alpha despite its slashes. Without one common form, the same file could be listed twice.
    juce::StringArray expected { win ("vst/beta.S2S"), win ("vst/New.S2S") };
    EXPECT_EQ (scanner->getProductFiles(), expected);

    // New is in the cache already, so adding it again leaves beta and New.
    scanner->updateCache ({ "+" + win ("vst/New.S2S") });
    EXPECT_EQ (scanner->getProductFiles().size(), 2) << "one file, one entry";
}
