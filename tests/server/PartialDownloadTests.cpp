#include <gtest/gtest.h>
#include "server/PartialDownload.h"
#include "install/ProgressEvent.h"
#include "support/TestEnvironment.h"

namespace
{
    const juce::String address = "http://127.0.0.1:1/providers/primary/A.zip";

    /** A kept download of `kept` bytes of a 1000-byte file whose ETag is "v1". */
    juce::File keptDownload (juce::int64 kept)
    {
        auto folder = TestEnvironment::makeTempFolder ("partial");
        auto destination = folder.getChildFile ("A.zip");

        PartialDownload part (destination, address, {}, true);
        EXPECT_EQ (part.open(), "");
        EXPECT_EQ (part.accept (200, 1000, {}, "\"v1\"", {}), PartialDownload::Decision::write);
        juce::MemoryBlock bytes ((size_t) kept, true);
        EXPECT_TRUE (part.write (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        part.keep();
        return destination;
    }
}

TEST (PartialDownload, OnlyTheRestOfTheSameFileIsAppended)
{
    using D = PartialDownload::Decision;

    struct Case { const char* what; int status; juce::int64 declared; const char* range; const char* etag; D decision; juce::int64 from; };
    const Case cases[] = {
        { "the rest",                    206, 600,  "bytes 400-999/1000", "\"v1\"", D::write,     400 },
        { "the rest, without a validator", 206, 600, "bytes 400-999/1000", "",     D::write,     400 },
        { "a range from another byte",   206, 700,  "bytes 300-999/1000", "\"v1\"", D::startOver, 0 },
        { "a range short of the end",    206, 500,  "bytes 400-899/1000", "\"v1\"", D::startOver, 0 },
        { "another length",              206, 800,  "bytes 400-1199/1200", "\"v1\"", D::startOver, 0 },
        { "another validator",           206, 600,  "bytes 400-999/1000", "\"v2\"", D::startOver, 0 },
        { "no Content-Range",            206, 600,  "",                   "\"v1\"", D::startOver, 0 },
        { "a Content-Range of nonsense", 206, 600,  "bytes 400-x/1000",   "\"v1\"", D::startOver, 0 },
        { "a length that isn't the range's", 206, 599, "bytes 400-999/1000", "\"v1\"", D::startOver, 0 },
        { "the whole file",              200, 1000, "",                   "\"v1\"", D::write,     0 },
        { "an error page",               404, 20,   "",                   "",       D::refuse,    400 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto destination = keptDownload (400);
        PartialDownload part (destination, address, {}, true);
        ASSERT_EQ (part.open(), "");
        ASSERT_EQ (part.getOffset(), 400);
        EXPECT_EQ (part.getRequestHeaders(), "Range: bytes=400-\nIf-Range: \"v1\"");

        EXPECT_EQ (part.accept (c.status, c.declared, c.range, c.etag, {}), c.decision);
        EXPECT_EQ (part.getOffset(), c.from);
        EXPECT_EQ (part.getTemporaryFile().getSize(), c.from) << "nothing of a refused answer is kept";
    }
}

TEST (PartialDownload, AKeptFileIsContinuedOnlyFromTheSameFile)
{
    struct Case { const char* what; juce::String address; juce::StringArray sameFile; const char* record; juce::int64 from; };
    const Case cases[] = {
        { "the same address",          address, {}, nullptr, 400 },
        { "another provider of it",    "http://127.0.0.1:1/providers/mirror1/A.zip", { address }, nullptr, 400 },
        { "another address",           "http://127.0.0.1:1/providers/mirror1/A.zip", {}, nullptr, 0 },
        { "a record claiming more than the file holds",
          address, {}, R"({"address":"http://127.0.0.1:1/providers/primary/A.zip","length":1000,"validator":"\"v1\"","synced":900})", 0 },
        { "a record of a local file",
          "file:///etc/passwd", {}, R"({"address":"file:///etc/passwd","length":1000,"validator":"\"v1\"","synced":400})", 0 },
        { "a record that isn't one",   address, {}, "[1,2,3]", 0 },
        { "a validator that would add a header line",
          address, {}, R"({"address":"http://127.0.0.1:1/providers/primary/A.zip","length":1000,"validator":""v1"
X-Other: 1","synced":400})", 0 },
        { "a record without validator",
          address, {}, R"({"address":"http://127.0.0.1:1/providers/primary/A.zip","length":1000,"validator":"","synced":400})", 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto destination = keptDownload (400);

        if (c.record != nullptr)
            ASSERT_TRUE (PartialDownload::recordFileFor (destination.withFileExtension (".tmp")).replaceWithText (c.record));

        PartialDownload part (destination, c.address, c.sameFile, true);
        ASSERT_EQ (part.open(), "");
        EXPECT_EQ (part.getOffset(), c.from);
        EXPECT_EQ (part.getTemporaryFile().getSize(), c.from);
    }

    // a download that isn't resumable never leaves its file
    auto destination = keptDownload (400);
    {
        PartialDownload part (destination, address, {}, false);
        ASSERT_EQ (part.open(), "");
        EXPECT_EQ (part.getOffset(), 0);
        ASSERT_EQ (part.accept (200, 1000, {}, "\"v1\"", {}), PartialDownload::Decision::write);
        part.keep();
    }
    EXPECT_FALSE (destination.withFileExtension (".tmp").exists());
    EXPECT_FALSE (destination.withFileExtension (".resume").exists());
}

TEST (ProgressEvent, SpeedAndTimeLeftShowOnlyWhenKnown)
{
    struct Case { double size, total, rate; const char* text; };
    const Case cases[] = {
        { 12.0 * 1048576, 480.0 * 1048576, 4.0 * 1048576, "12 of 480 MB - 4.0 MB/s - 2 min left" },
        { 12.0 * 1048576, 480.0 * 1048576, 8.4 * 1048576, "12 of 480 MB - 8.4 MB/s - 56 s left" },
        { 12.0 * 1048576, 480.0 * 1048576, 0.0,           "12 of 480 MB" },
        { 470.0 * 1048576, 480.0 * 1048576, 300.0 * 1024, "470 of 480 MB - 300 KB/s - 35 s left" },
        { 0.0, 4096.0 * 1048576, 512.0 * 1024,            "0 of 4096 MB - 512 KB/s - 2 h 16 min left" },
    };

    for (auto& c : cases)
    {
        ProgressEvent event;
        ASSERT_TRUE (ProgressEvent::parse (ProgressEvent::make (1, "c:\\Stage\\A.zip", (float) c.size, (float) c.total, 0.0, c.rate), event));
        EXPECT_EQ (event.getProgressText(), c.text);
    }

    // an event of an earlier version, without a speed
    ProgressEvent old;
    ASSERT_TRUE (ProgressEvent::parse (R"({"phase":1,"filename":"c:/A.zip","size":1048576,"totalsize":2097152,"elapsed":0})", old));
    EXPECT_EQ (old.getProgressText(), "1 of 2 MB");
}
