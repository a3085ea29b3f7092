#include <gtest/gtest.h>

#include "platform/CheckedFile.h"
#include "platform/PlatformFiles.h"
#include "platform/StageAreaLock.h"
#include "platform/SyncGroup.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>

using juce::File;
using juce::String;

namespace
{
    mode_t modeOf (const File& file)
    {
        struct stat st {};
        lstat (file.getFullPathName().toRawUTF8(), &st);
        return st.st_mode & 07777;
    }
}

TEST (CheckedFile, PutsFilesInPlaceAndLeavesNoTemporaryFile)
{
    auto folder = TestEnvironment::makeTempFolder ("checked-place");
    auto source = folder.getChildFile ("source.bin");
    auto target = folder.getChildFile ("target.bin");

    // a source bigger than one write step, with every byte value
    juce::MemoryBlock data (700 * 1024 + 3);

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) (i * 7 + i / 1024);

    ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));
    chmod (source.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (target.replaceWithText ("old"));

    EXPECT_EQ (CheckedFile::copy (source, target), "");
    juce::MemoryBlock copied;
    ASSERT_TRUE (target.loadFileAsData (copied));
    EXPECT_TRUE (copied == data);
    EXPECT_EQ (modeOf (target), (mode_t) 0755) << "a program stays runnable";

    // a text, a block, an empty file; a history file's leftover of a killed write goes
    auto history = folder.getChildFile ("VELTA_WREN.orv");
    ASSERT_TRUE (folder.getChildFile ("VELTA_WREN.orv.temp").replaceWithText ("half"));
    EXPECT_EQ (CheckedFile::writeText (history, "{\"a\":1}"), "");
    EXPECT_EQ (history.loadFileAsString(), "{\"a\":1}");
    EXPECT_EQ (CheckedFile::write (folder.getChildFile ("empty"), nullptr, 0), "");
    EXPECT_EQ (folder.getChildFile ("empty").getSize(), 0);

    auto leftovers = folder.findChildFiles (File::findFiles, false, "*.temp");
    EXPECT_TRUE (leftovers.isEmpty()) << leftovers[0].getFullPathName();
    EXPECT_TRUE (CheckedFile::isTemporaryName (CheckedFile::temporaryFor (target).getFileName()));
}

TEST (CheckedFile, LinksAreReplacedNeverFollowed)
{
    auto folder = TestEnvironment::makeTempFolder ("checked-links");
    auto outside = folder.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("outside"));

    // a link at the target is replaced by the file; what it pointed to stays as it was
    auto target = folder.getChildFile ("plugin.dll");
    ASSERT_TRUE (outside.createSymbolicLink (target, true));
    EXPECT_EQ (CheckedFile::writeText (target, "new"), "");
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (outside.loadFileAsString(), "outside");

    // a link at the temporary name doesn't redirect the write
    auto second = folder.getChildFile ("second.dll");
    ASSERT_TRUE (outside.createSymbolicLink (CheckedFile::temporaryFor (second), true));
    EXPECT_EQ (CheckedFile::writeText (second, "second"), "");
    EXPECT_EQ (outside.loadFileAsString(), "outside");

    // a link as the source of a copy is refused
    auto link = folder.getChildFile ("link.dll");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    EXPECT_NE (CheckedFile::copy (link, folder.getChildFile ("copy.dll")), "");
    EXPECT_FALSE (folder.getChildFile ("copy.dll").exists());
}

TEST (CheckedFile, AFailedWriteLeavesTheTargetAndNoTemporaryFile)
{
    auto folder = TestEnvironment::makeTempFolder ("checked-fail");
    auto source = folder.getChildFile ("source.bin");
    ASSERT_TRUE (source.replaceWithText (String::repeatedString ("x", 10000)));

    struct Case { const char* name; std::function<String (const File&)> write; };
    const Case cases[] = {
        { "copy",  [&] (const File& t) { return CheckedFile::copy (source, t); } },
        { "text",  [&] (const File& t) { return CheckedFile::writeText (t, String::repeatedString ("y", 10000)); } },
    };

    // Alone, and among many files whose syncs are left to a group: each write is still checked.
    for (const bool grouped : { false, true })
    for (auto& c : cases)
    {
        SCOPED_TRACE (String (c.name) + (grouped ? " in a group" : ""));
        std::unique_ptr<SyncGroup> group (grouped ? new SyncGroup() : nullptr);
        auto target = folder.getChildFile (String ("target-") + c.name);
        ASSERT_TRUE (target.replaceWithText ("old release"));

        // the disk fills up half way through
        PlatformFiles::simulateDiskSpace (folder, 5000);
        auto error = c.write (target);
        PlatformFiles::simulateDiskSpace (folder, -1);

        EXPECT_EQ (error, "No space left on device");
        EXPECT_EQ (target.loadFileAsString(), "old release");
        EXPECT_FALSE (CheckedFile::temporaryFor (target).exists());

        // a missing source, a folder as the target
        EXPECT_EQ (CheckedFile::copy (folder.getChildFile ("missing"), target), "No such file or directory");
        EXPECT_NE (c.write (folder), "");
        EXPECT_EQ (target.loadFileAsString(), "old release");

        // and then room again: the new file is in place at once, the group syncs it
        EXPECT_EQ (c.write (target), "");
        EXPECT_EQ (target.getSize(), 10000);

        if (group != nullptr)
        {
            EXPECT_EQ (group->size(), 1);
            EXPECT_EQ (group->sync(), "");
            EXPECT_EQ (group->size(), 0);
        }
    }
}

TEST (StageAreaLock, OneHolderAtATime)
{
    auto stage = TestEnvironment::makeTempFolder ("lock-stage");
    StageAreaLock first, second;

    ASSERT_TRUE (first.tryAcquire (stage));
    EXPECT_TRUE (first.tryAcquire (stage)) << "a holder asking again keeps it";
    EXPECT_FALSE (second.tryAcquire (stage));
    EXPECT_TRUE (second.isHeldElsewhere());

    first.release();
    EXPECT_TRUE (second.tryAcquire (stage));
    EXPECT_FALSE (first.tryAcquire (stage));

    StageAreaLock third;
    EXPECT_FALSE (third.tryAcquire (stage.getChildFile ("missing"))) << "no lock file can be made there";
    EXPECT_FALSE (third.isHeldElsewhere());
}
