/*
 * Builds small archives in memory with JUCE's own zip builder, writes them to a temporary folder
 * and checks what ArchiveUnpacker makes of them. One test damages the data of a chosen entry and
 * expects an error, the entry's name and no file in its place, while the intact archive must give
 * back the exact bytes. The other checks that names beginning with a tilde end up inside the work
 * folder.
 */
#include <gtest/gtest.h>

#include "install/ArchiveUnpacker.h"
#include "store/ArchiveDamage.h"
#include "support/TestEnvironment.h"

namespace
{
    /** A stored binary and a deflated text, each spanning several pieces of the reader. */
    struct Fixture
    {
        // The first two are the expected contents as well as the builder's input, so they must
        // stay unchanged after construction.
        juce::MemoryBlock binary, text, archive;

        Fixture()
        {
            juce::Random random (42);
            binary.setSize (600000);
            random.fillBitsRandomly (binary.getData(), binary.getSize());

            juce::MemoryOutputStream words (text, false);

            while (words.getDataSize() < 1000000)
                words << juce::String::toHexString (random.nextInt()) << (random.nextInt (8) == 0 ? "\n" : " ");

            // The stream lets its block grow ahead of the data, and flushing trims it to the size
            // written. Without this the spare bytes would be packed as part of the text.
            words.flush();

            juce::ZipFile::Builder builder;
            // Level 0 stores the binary and level 9 deflates the text, which gives each kind of
            // damage an entry to work on. The streams don't copy their blocks, so these have to
            // live until writeToStream has read them.
            builder.addEntry (new juce::MemoryInputStream (binary, false), 0, "Bin/Plugin.dll", juce::Time::getCurrentTime());
            builder.addEntry (new juce::MemoryInputStream (text, false), 9, "Docs/readme.txt", juce::Time::getCurrentTime());
            juce::MemoryOutputStream out (archive, false);
            builder.writeToStream (out, nullptr);
        }
    };
}

TEST (ArchiveUnpacker, EveryEntryIsCheckedAsItIsWrittenAndADamagedOneLeavesNoFile)
{
    Fixture fixture;
    auto folder = TestEnvironment::makeTempFolder ("unpack");

    struct Case { const char* what; bool damaged; ArchiveDamage::Kind kind; juce::String failingEntry; };
    const Case cases[] = {
        { "intact",                          false, {},                                    {} },
        { "a flipped byte in stored data",   true,  ArchiveDamage::Kind::flipStoredByte,   "Bin/Plugin.dll" },
        { "a flipped byte in deflated data", true,  ArchiveDamage::Kind::flipDeflatedByte, "Docs/readme.txt" },
        { "a deflate stream cut short",      true,  ArchiveDamage::Kind::cutDeflateStream, "Docs/readme.txt" }
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts as a copy for each row, so damage never carries over to the next one and the
        // intact row uses the bytes as they are.
        juce::MemoryBlock bytes (fixture.archive);

        if (c.damaged)
            ASSERT_TRUE (ArchiveDamage::apply (fixture.archive, c.kind, bytes));

        auto archive = folder.getChildFile ("archive.zip");
        ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));

        // a file left by an earlier pass must not survive as if it were the new one
        auto work = folder.getChildFile ("work");
        work.deleteRecursively();
        ASSERT_TRUE (work.getChildFile ("Docs/readme.txt").create().wasOk());
        ASSERT_TRUE (work.getChildFile ("Docs/readme.txt").replaceWithText ("older"));

        ArchiveUnpacker unpacker (archive.getFullPathName());
        // The damage touches only an entry's data, so opening must succeed and the error has to
        // come from the extraction.
        ASSERT_TRUE (unpacker.isValid()) << "the directory stays readable";

        juce::String failed;
        auto error = unpacker.extractPrefix ({}, work.getFullPathName(), failed);

        if (! c.damaged)
        {
            EXPECT_EQ (error, "");
            juce::MemoryBlock binary, text;
            work.getChildFile ("Bin/Plugin.dll").loadFileAsData (binary);
            work.getChildFile ("Docs/readme.txt").loadFileAsData (text);
            EXPECT_TRUE (binary == fixture.binary);
            EXPECT_TRUE (text == fixture.text);
            continue;
        }

        EXPECT_NE (error, "");
        EXPECT_EQ (failed, c.failingEntry);
        // For the text entry this covers the "older" file as well as a partly written new one:
        // neither may remain under that name.
        EXPECT_FALSE (work.getChildFile (c.failingEntry).exists());

        // the single-entry path refuses it the same way
        EXPECT_NE (unpacker.extractEntry (c.failingEntry, work.getFullPathName()), "");
        EXPECT_FALSE (work.getChildFile (c.failingEntry).exists());
    }
}

TEST (ArchiveUnpacker, EntryNamesStartingWithATildeStayNamesInTheFolder)
{
    // JUCE's getChildFile takes "~root" for root's home folder, and a long "~name" of no user
    // for a relative path on which its isAChildOf recursed until the stack ran out.
    const juce::String longName ("~" + juce::String::repeatedString ("x", 200));
    juce::MemoryBlock archiveBytes;

    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("home", 4, false), 9, "~root/x.txt", juce::Time::getCurrentTime());
        // With its tilde the name has 201 bytes, below the 255 that Linux file systems commonly
        // allow, so its length is no reason for the write to fail.
        builder.addEntry (new juce::MemoryInputStream ("long", 4, false), 9, longName, juce::Time::getCurrentTime());
        // The enclosing block ends the stream's life before the bytes are used, and its destructor
        // trims archiveBytes to the data written.
        juce::MemoryOutputStream out (archiveBytes, false);
        builder.writeToStream (out, nullptr);
    }

    auto folder = TestEnvironment::makeTempFolder ("unpack-tilde");
    auto archive = folder.getChildFile ("archive.zip");
    ASSERT_TRUE (archive.replaceWithData (archiveBytes.getData(), archiveBytes.getSize()));
    auto work = folder.getChildFile ("work");

    ArchiveUnpacker unpacker (archive.getFullPathName());
    juce::String failed;
    EXPECT_EQ (unpacker.extractPrefix ({}, work.getFullPathName(), failed), "");
    // The path is joined as text because getChildFile would expand the tilde here too; a path that
    // begins with a slash is taken as it stands.
    EXPECT_EQ (juce::File (work.getFullPathName() + "/~root/x.txt").loadFileAsString(), "home");
    EXPECT_EQ (juce::File (work.getFullPathName() + "/" + longName).loadFileAsString(), "long");
}
