/*
 * Checks that the files changed by an interrupted job can be put back. The tests announce their
 * changes to a JobJournal, make them in a temporary folder, then call the static rollBack with
 * only the journal's folder and a log callback, as a fresh start of the program would. Letting a
 * JobJournal go out of scope without finish() plays the killed program; finish() plays the
 * completed one, with nothing left to undo. The last test only compares folder paths.
 */
#include <gtest/gtest.h>

#include "install/JobJournal.h"
#include "support/TestEnvironment.h"

using juce::File;
using juce::String;

namespace
{
    struct Folders
    {
        File plugins = TestEnvironment::makeTempFolder ("journal-plugins");
        File journal = TestEnvironment::makeTempFolder ("journal-data").getChildFile ("Journal");

        File at (const char* relative) const    { return plugins.getChildFile (relative); }
    };

    void logNothing (void*, const String&) {}
}

TEST (JobJournal, AnUnfinishedJobIsRolledBackToTheOldFiles)
{
    Folders f;
    ASSERT_TRUE (f.at ("Wren.S2S").replaceWithText ("descriptor 1.0"));
    ASSERT_TRUE (f.at ("Wren.vst3/Contents/x64/Wren.vst3").create().wasOk());
    ASSERT_TRUE (f.at ("Wren.vst3/Contents/x64/Wren.vst3").replaceWithText ("binary 1.0"));
    ASSERT_TRUE (f.at ("Gone.txt").replaceWithText ("removed by the job"));

    {
        // The scope ends without finish(), so what rollBack needs, the product name included, has
        // to be on disk by then.
        JobJournal journal (f.journal);
        journal.setProduct ("Wren");

        // replaced, new in a new folder, deleted, a bundle replaced whole
        ASSERT_EQ (journal.noteChange (f.at ("Wren.S2S")), "");
        ASSERT_TRUE (f.at ("Wren.S2S").replaceWithText ("descriptor 2.0"));
        // Neither Docs nor Docs/Notes exists when the file is noted. The journal has to record
        // that now, since after create() they look like any old folder.
        ASSERT_EQ (journal.noteChange (f.at ("Docs/Notes/2.0.txt")), "");
        ASSERT_TRUE (f.at ("Docs/Notes/2.0.txt").create().wasOk());
        ASSERT_EQ (journal.noteChange (f.at ("Gone.txt")), "");
        ASSERT_TRUE (f.at ("Gone.txt").deleteFile());
        ASSERT_EQ (journal.noteChange (f.at ("Wren.vst3")), "");
        ASSERT_TRUE (f.at ("Wren.vst3").deleteRecursively());
        // create() leaves an empty file, so finding "binary 1.0" again shows that the bundle came
        // from its backup.
        ASSERT_TRUE (f.at ("Wren.vst3/Contents/x64/Wren.vst3").create().wasOk());

        // noted twice: the first backup stays the old file
        ASSERT_EQ (journal.noteChange (f.at ("Wren.S2S")), "");

        // a killed write's leftover
        ASSERT_TRUE (f.at ("Wren.S2S.orv.temp").replaceWithText ("half"));

        // the program is killed here: the journal is never finished; a torn last line
        f.journal.getChildFile (JobJournal::journalFileName).appendText ("{\"path\":\"/nowhere");
    }

    // The torn line must not keep the complete entries before it from being applied.
    EXPECT_EQ (JobJournal::rollBack (f.journal, LogCallback (&logNothing, nullptr)), "Wren");

    EXPECT_EQ (f.at ("Wren.S2S").loadFileAsString(), "descriptor 1.0");
    EXPECT_EQ (f.at ("Gone.txt").loadFileAsString(), "removed by the job");
    EXPECT_EQ (f.at ("Wren.vst3/Contents/x64/Wren.vst3").loadFileAsString(), "binary 1.0");
    EXPECT_FALSE (f.at ("Docs").exists()) << "the folders the job made go with its new files";
    // This file was not noted under its own name, yet it has to go along with the noted Wren.S2S.
    EXPECT_FALSE (f.at ("Wren.S2S.orv.temp").exists());
    EXPECT_FALSE (f.journal.exists());

    // told once: a second start finds nothing
    EXPECT_EQ (JobJournal::rollBack (f.journal, LogCallback (&logNothing, nullptr)), "");
}

TEST (JobJournal, ALibraryNotedInOneStepIsRolledBackWhole)
{
    // A library update: a thousand files replaced and a thousand new ones in new folders,
    // noted together before the first is placed (one noted alone before, some named twice).
    Folders f;
    juce::Array<File> targets;

    for (int i = 0; i < 1000; ++i)
    {
        auto old = f.at ("Library/Samples").getChildFile (String (i) + ".wav");
        ASSERT_TRUE (old.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (old.replaceWithText ("old " + String (i)));
        // For i = 250 this adds Library/Samples/250.wav, which exists, and Library/New/2/250.wav,
        // whose folders do not exist yet. Even indexes are old files, odd ones new.
        targets.add (old, f.at ("Library/New").getChildFile (String (i / 100)).getChildFile (String (i) + ".wav"));
    }

    targets.add (targets[0], targets[1]);

    {
        JobJournal journal (f.journal);
        journal.setProduct ("Library");
        ASSERT_EQ (journal.noteChange (targets[2]), "");
        ASSERT_EQ (journal.noteChanges (targets), "");

        for (auto& target : targets)
        {
            ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (target.replaceWithText ("new"));
        }
    }

    EXPECT_EQ (JobJournal::rollBack (f.journal, LogCallback (&logNothing, nullptr)), "Library");

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (f.at ("Library/Samples").getChildFile (String (i) + ".wav").loadFileAsString(), "old " + String (i)) << i;

    // The loop above would miss extra files, such as a stray backup; the count catches them.
    EXPECT_EQ (f.at ("Library/Samples").getNumberOfChildFiles (File::findFiles), 1000);
    EXPECT_FALSE (f.at ("Library/New").exists());
    EXPECT_FALSE (f.journal.exists());
}

TEST (JobJournal, AFinishedJobLeavesNothingToRollBack)
{
    Folders f;
    ASSERT_TRUE (f.at ("Wren.S2S").replaceWithText ("descriptor 1.0"));

    JobJournal journal (f.journal);
    journal.setProduct ("Wren");
    EXPECT_FALSE (journal.isOpen()) << "a job that changes nothing writes no journal";
    ASSERT_EQ (journal.noteChange (f.at ("Wren.S2S")), "");
    ASSERT_TRUE (f.at ("Wren.S2S").replaceWithText ("descriptor 2.0"));
    journal.finish();

    EXPECT_FALSE (f.journal.exists());
    // The JobJournal object still exists here: finish() clears the folder, not the destructor.
    EXPECT_EQ (JobJournal::rollBack (f.journal, LogCallback (&logNothing, nullptr)), "");
    EXPECT_EQ (f.at ("Wren.S2S").loadFileAsString(), "descriptor 2.0");
}

TEST (JobJournal, EachStageAreaHasAJournalOfItsOwn)
{
    File data ("/data");
    // Case, slash direction and a trailing separator make no new stage area. Otherwise a job left
    // unfinished under one spelling would not be found under the other.
    EXPECT_EQ (JobJournal::folderFor (data, "c:\\Stage\\"), JobJournal::folderFor (data, "C:/stage"));
    EXPECT_NE (JobJournal::folderFor (data, "c:\\Stage\\"), JobJournal::folderFor (data, "d:\\Stage\\"));
    EXPECT_TRUE (JobJournal::folderFor (data, "c:\\Stage\\").isAChildOf (data));
}
