/*
 * Checks the log file: one file per run, a banner at its top and a time stamp on each entry. A
 * LogFile follows the caller's flag, so switching the flag takes effect at once, but writing also
 * needs an openLog call made while the flag is on.
 */
#include <gtest/gtest.h>

#include "platform/WinePaths.h"
#include "settings/LogFile.h"

using juce::String;

TEST (LogFile, StampsTheTimeOfDay)
{
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, so stamps
    // line up and sort as text.
    EXPECT_EQ (LogFile::makeStamp (juce::Time (2024, 2, 5, 9, 5, 3, 7, true)), "09:05:03.007\t");
    EXPECT_EQ (LogFile::makeStamp (juce::Time (2024, 2, 5, 23, 59, 59, 999, true)), "23:59:59.999\t");
}

TEST (LogFile, WritesNothingWhileSwitchedOff)
{
    // The flag must outlive the log, which sees later changes to it.
    bool enabled = false;
    LogFile log (enabled);
    log.openLog();
    log.log ("dropped");
    EXPECT_EQ (log.getFile(), juce::File());

    // Switched on without openLog: still dropped.
    enabled = true;
    log.log ("dropped too");
    EXPECT_EQ (log.getFile(), juce::File());
}

TEST (LogFile, OneFilePerRunWithBannerAndStampedLines)
{
    bool enabled = true;
    LogFile first (enabled), second (enabled);
    first.openLog();
    second.openLog();

    auto file = first.getFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), WinePaths::toHost (LogFile::getLogFolder()));
    EXPECT_TRUE (file.getFileName().startsWith ("Orvelant_"));
    EXPECT_EQ (file.getFileExtension(), ".log");
    EXPECT_NE (second.getFile(), file);    // two starts within one second: two files

    first.log ("abc");
    enabled = false;
    first.log ("while off");
    enabled = true;
    // Opening again continues the file instead of starting a new one.
    first.openLog();                        // on again in the same run: same file
    EXPECT_EQ (first.getFile(), file);
    first.log ("two\nlines");

    auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("\r\n" + String::repeatedString ("*", 58) + "\r\nOrvelant Desktop log file (2.6.037)\r\nLog started: "));
    EXPECT_FALSE (text.contains ("while off"));

    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    // The banner gives at least three lines and the two entries three more. Entries are counted
    // from the end, so the banner's length doesn't matter.
    ASSERT_GE (lines.size(), 5);
    EXPECT_TRUE (lines[lines.size() - 3].endsWith ("\tabc"));
    EXPECT_TRUE (lines[lines.size() - 3].matchesWildcard ("??:??:??.???\tabc", false));
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("\ttwo"));
    // A line break inside a message gets no second stamp; only the entry's first line carries one.
    EXPECT_EQ (lines[lines.size() - 1], "lines");
    EXPECT_TRUE (text.endsWith ("lines\r\n"));
}
