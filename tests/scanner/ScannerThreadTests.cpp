/*
 * Runs the scanner on its own thread and checks a full scan, two ways of stopping one, and the
 * mapping of the priority setting. The tests themselves play the message thread: a log handler
 * holds the scanner at its first find, the test then asks for an end, and the scan goes on once it
 * sees the request. An exit signal lets the current folder finish, while deleting the thread stops
 * the walk inside it.
 */
#include "ScannerFixture.h"

#include "scanner/ScannerThread.h"

#include <juce_events/juce_events.h>

namespace
{
    /** Runs the message loop until the thread has ended (or a generous limit has passed). */
    bool runUntilEnded (juce::Thread& thread)
    {
        // 15000 rounds of 2 ms allow about 30 seconds. Messages have to be dispatched meanwhile,
        // because the thread's timer passes an exit request on from here.
        for (int i = 0; i < 15000 && thread.isThreadRunning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        return ! thread.isThreadRunning();
    }
}

class ScannerThreadTest   : public ScannerFixture
{
protected:
    void SetUp() override
    {
        ScannerFixture::SetUp();
        // With the filters off, the .S2S files count without a binary beside them. Two folders of
        // three files make six products.
        settings.mapFilters = false;

        for (auto folder : { "first", "second" })
        {
            for (int i = 0; i < 3; ++i)
                makeFile (juce::String (folder) + "/sub" + juce::String (i) + "/P" + juce::String (i) + ".S2S");

            scanner->addSearchPath (win (folder), true, UserDefined, true, 0);
        }
    }

    /** Holds the scanner thread at its first find until the test lets it go on. */
    void holdAtFirstFind (std::function<bool()> release)
    {
        logs.onLine = [this, release] (const juce::String& line)
        {
            // The exchange lets only the first find block; later ones see true and pass. The flag
            // is not reset, so one test can hold a scan once.
            if (line.startsWith ("Product added ") && ! held.exchange (true))
            {
                reachedFirstFind.signal();

                while (! release())
                    juce::Thread::sleep (1);
            }
        };
    }

    std::atomic<bool> held { false };
    juce::WaitableEvent reachedFirstFind;
};

TEST_F (ScannerThreadTest, ScansOnAThreadNamedScanner)
{
    ScannerThread thread (*scanner);
    EXPECT_EQ (thread.getThreadName(), "scanner");

    thread.startThread (ScannerThread::priorityFromSetting (settings.scannerThreadPriority));
    ASSERT_TRUE (runUntilEnded (thread));

    EXPECT_EQ (scanner->getProductFiles().size(), 6);
    EXPECT_TRUE (cacheHostFile().existsAsFile());
}

TEST_F (ScannerThreadTest, ACancelDuringTheFirstFolderFinishesItAndWritesNoCache)
{
    auto thread = std::make_unique<ScannerThread> (*scanner);
    // Must be set before the thread starts, or the first find could slip by. The scanner resumes
    // only when the cancel has reached it, so the outcome doesn't depend on timing.
    holdAtFirstFind ([this] { return scanner->isCancelRequested(); });

    thread->startThread();
    ASSERT_TRUE (reachedFirstFind.wait (10000));

    // The exit request reaches the scan through the thread's timer on this (the message) thread.
    thread->signalThreadShouldExit();
    ASSERT_TRUE (runUntilEnded (*thread));

    juce::StringArray expected;

    for (int i = 0; i < 3; ++i)
        expected.add (win ("first/sub" + juce::String (i) + "/P" + juce::String (i) + ".S2S"));

    auto found = scanner->getProductFiles();
    // The order of the walk is not part of the check, so the paths are sorted, ignoring case.
    found.sort (true);
    EXPECT_EQ (found, expected);
    EXPECT_FALSE (logs.containsPrefix ("Scanner::findS2SFiles() - scanning " + win ("second")));
    EXPECT_FALSE (logs.contains ("Scanner::scan() - scanning statistics:"));
    EXPECT_FALSE (cacheHostFile().exists());
    thread.reset();
}

TEST_F (ScannerThreadTest, DeletingTheThreadStopsTheWalkInsideAFolder)
{
    auto thread = std::make_unique<ScannerThread> (*scanner);
    holdAtFirstFind ([this] { return scanner->isCancelRequested(); });

    thread->startThread();
    ASSERT_TRUE (reachedFirstFind.wait (10000));
    thread.reset();   // waits for the scan to end

    // No message loop runs in this step, so the cancel comes out of the deletion itself. It takes
    // effect at once: one product, against three when the folder is finished.
    EXPECT_EQ (scanner->getProductFiles().size(), 1);
    EXPECT_FALSE (logs.contains ("Scanner::scan() - scanning statistics:"));
    EXPECT_FALSE (cacheHostFile().exists());

    // The next thread scans in full again.
    logs.onLine = nullptr;
    ScannerThread next (*scanner);
    next.startThread();
    ASSERT_TRUE (runUntilEnded (next));
    EXPECT_EQ (scanner->getProductFiles().size(), 6);
}

TEST (ScannerThreadPriorityTest, SettingMapsOntoThreadPriorities)
{
    using P = juce::Thread::Priority;
    // Values beyond the ends fall in with them: 99 gives the same as 10, and -3 the same as 1.
    const std::pair<int, P> cases[] = { { 10, P::highest }, { 99, P::highest }, { 9, P::high }, { 5, P::normal },
                                        { 4, P::low }, { 1, P::background }, { -3, P::background } };

    for (auto& [setting, expected] : cases)
        EXPECT_EQ (ScannerThread::priorityFromSetting (setting), expected) << setting;
}
