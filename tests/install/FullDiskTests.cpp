#include "InstallFixture.h"
#include "support/SmallDisk.h"
#include "platform/WinePaths.h"

/**
    A full disk, a real one: a tmpfs mounted where the job writes, filled up before the job.
    The write that meets the full disk must leave the old file whole, ask the copy question with
    the system's own text, and succeed when the user frees room and answers Retry. A destination
    that can't hold the archive's files at all is refused before anything is written, with the
    folder, what is needed and what is free; after room is made the same update succeeds.
*/
class FullDiskTest  : public InstallFixture
{
protected:
    void TearDown() override
    {
        disk.unmount();
        InstallFixture::TearDown();
    }

    juce::String update()
    {
        return runJob ([this] { return session->installProductUpdate (userName, password, "2.0", wrenHistory); });
    }

    SmallDisk disk;
    static constexpr const char* wrenHistory = "c:\\VST3\\VELTA_WREN.orv";
};

TEST_F (FullDiskTest, EachWriteOnAFullDiskKeepsTheOldFileAsksAndRetries)
{
    struct Case
    {
        const char* write;
        const char* mountAt;        // the small filesystem, mounted before 1.0 is installed
        int pagesLeft;              // free 4 KiB pages when the update starts
        const char* questionEnd;    // the names the copy question ends with; empty: refused up front
    };

    // The update 1.0 -> 2.0 replaces four files and adds one (Docs/Notes 2.0.txt) in the VST3
    // folder, then replaces the history; its work folder gets the six files of the archive and
    // the history's backup (the package folder holds the work folder).
    const Case cases[] = {
        { "plug-in folder", "c:\\VST3",                     0, "" },
        { "history file",   "c:\\VST3",                     1, ";VELTA_WREN.orv;VELTA_WREN.orv" },
        { "history backup", "c:\\Stage\\VELTA\\VELTA-WREN", 6, ";VELTA_WREN.orv;VELTA_WREN.orv_bck" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.write);

        for (auto* folder : { "VST3", "Stage", "Presets" })
            WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

        if (auto refused = disk.mount (host (c.mountAt), 256); refused.isNotEmpty())
            GTEST_SKIP() << "Full-disk tests skipped: " << refused;

        // 2.0, the newest, then down to 1.0: the release the full disk meets
        ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "")
            << logText();
        ASSERT_EQ (runJob ([this] { return session->installProductUpdate (userName, password, "1.0", wrenHistory); }), "")
            << logText();

        juce::MemoryBlock oldHistory;
        ASSERT_TRUE (host (wrenHistory).loadFileAsData (oldHistory));
        ASSERT_TRUE (disk.fill (c.pagesLeft));

        questions.clear();
        bool oldIntact = false;
        answerer = [&] (const juce::String& text)
        {
            if (! text.startsWith ("MSG001;"))
                return (int) Session::answerCancel;

            // While the question is open, the product is the old release, whole.
            juce::MemoryBlock history;
            host (wrenHistory).loadFileAsData (history);
            oldIntact = history == oldHistory && Session::readHistoryReleaseId (wrenHistory) == "1.0"
                         && (juce::String (c.write) != "plug-in file"
                              || (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString() == "descriptor 1.0"
                                   && host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString() == "binary 1.0"));

            disk.makeRoom();
            return (int) Session::answerRetry;
        };

        if (juce::String (c.questionEnd).isEmpty())
        {
            // The sizes don't fit: nothing is written, the user is told, the product is as it was.
            auto refused = update();
            EXPECT_TRUE (refused.startsWith ("ASTATUS101 Not enough disk space in c:\\VST3")) << refused;
            EXPECT_TRUE (questions.isEmpty()) << questions.joinIntoString ("\n");
            juce::MemoryBlock history;
            host (wrenHistory).loadFileAsData (history);
            EXPECT_TRUE (history == oldHistory);
            EXPECT_EQ (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString(), "descriptor 1.0");
            EXPECT_EQ (host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString(), "binary 1.0");

            disk.makeRoom();
            ASSERT_EQ (update(), "") << logText();
        }
        else
        {
            ASSERT_EQ (update(), "") << logText();

            ASSERT_EQ (questions.size(), 1) << questions.joinIntoString ("\n") << logText();
            EXPECT_TRUE (questions[0].startsWith ("MSG001;No space left on device;")) << questions[0];
            EXPECT_TRUE (questions[0].endsWith (c.questionEnd)) << questions[0];
            EXPECT_TRUE (oldIntact);
        }

        // Retry after room was made: the new release, whole, and no temporary file anywhere.
        EXPECT_EQ (Session::readHistoryReleaseId (wrenHistory), "2.0");
        EXPECT_EQ (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString(), "descriptor 2.0");
        EXPECT_EQ (host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString(), "binary 2.0");
        EXPECT_EQ (host ("c:\\VST3\\Docs\\Notes 2.0.txt").loadFileAsString(), "notes");

        for (auto& file : host ("c:\\VST3").findChildFiles (juce::File::findFiles, true, "*.temp"))
            ADD_FAILURE() << "left behind: " << file.getFullPathName();

        disk.unmount();
        answerer = nullptr;
    }
}
