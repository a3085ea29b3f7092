/*
 * Checks the strings with which a running job talks to whoever started it. Progress is a line of
 * JSON that ProgressEvent makes and parses; an error or question is a code with
 * semicolon-separated fields that JobMessage turns into display lines and buttons. Both travel
 * over one ActionBroadcaster as plain strings, so a question is framed with "ASK:" and a job
 * number to tell it from progress. Delivery there is asynchronous, so the test that sends through
 * it has to run the message loop. The masks for the format choices are checked here too.
 */
#include <gtest/gtest.h>

#include "app/Orvelant.h"
#include "install/JobMessage.h"
#include "install/JobThread.h"
#include "install/ProgressEvent.h"

TEST (ProgressEventTest, IsOneLineOfJsonWithForwardSlashesAndReadsBack)
{
    // The text is compared whole, so the key order and whole numbers without a fraction are part
    // of the format.
    auto text = ProgressEvent::make (1, "c:\\Stage\\VELTA\\Raven 1.9.zip", 5242880.0f, 10485760.0f, 0.0);
    EXPECT_EQ (text, "{\"phase\":1,\"filename\":\"c:/Stage/VELTA/Raven 1.9.zip\",\"size\":5242880,"
                     "\"totalsize\":10485760,\"elapsed\":0,\"rate\":0}");

    ProgressEvent event;
    ASSERT_TRUE (ProgressEvent::parse (text, event));
    EXPECT_EQ (event.phase, 1);
    EXPECT_EQ (event.filename, "c:/Stage/VELTA/Raven 1.9.zip");
    // 5242880 of 10485760 bytes is one half; at 1048576 bytes to the MB the same event reads 5 of
    // 10.
    EXPECT_DOUBLE_EQ (event.getPercent(), 50.0);
    EXPECT_EQ (event.getSizeText(), "5 of 10 MB");

    // a finished download keeps its elapsed time; an odd name stays valid JSON
    ASSERT_TRUE (ProgressEvent::parse (ProgressEvent::make (2, "c:\\a\"b.zip", 3.0f, 0.0f, 1250.5), event));
    EXPECT_EQ (event.filename, "c:/a\"b.zip");
    EXPECT_DOUBLE_EQ (event.elapsed, 1250.5);
    EXPECT_DOUBLE_EQ (event.getPercent(), 0.0) << "an unknown total gives no percentage";

    for (auto* notAnEvent : { "MSG001;x;y;z", "{not json", "{\"size\":1}" })
        EXPECT_FALSE (ProgressEvent::parse (notAnEvent, event)) << notAnEvent;
}

TEST (ProgressEventTest, TheLineNamesThePartAndSmallArchivesCountInKilobytes)
{
    struct Case { double size, total; const char* sizes; };
    // The total picks the unit when it is known, the size otherwise: 307200 bytes is under
    // 1048576, so both numbers are in KB (12288 / 1024 = 12). A total of 700 bytes shows as 1 KB,
    // not 0.
    const Case cases[] = {
        { 5242880.0, 10485760.0, "5 of 10 MB" },
        { 0.0, 1048576.0, "0 of 1 MB" },
        { 12288.0, 307200.0, "12 of 300 KB" },     // used to read "0 of 0 MB"
        { 0.0, 700.0, "0 of 1 KB" },
        { 12288.0, 0.0, "12 KB" },                 // the total not known
        { 3145728.0, 0.0, "3 MB" } };

    for (auto& c : cases)
        EXPECT_EQ (ProgressEvent::formatSizes (c.size, c.total), c.sizes) << c.size << " of " << c.total;

    // the part travels with the event (quoted as JSON) and leads the line
    ProgressEvent event;
    ASSERT_TRUE (ProgressEvent::parse (ProgressEvent::make (1, "c:\\Stage\\e.zip", 4194304.0f, 6291456.0f, 0.0, 0.0,
                                                            "Engine \"S4\" 2.3.1"), event));
    EXPECT_EQ (event.part, "Engine \"S4\" 2.3.1");
    EXPECT_EQ (event.getProgressLine(), "Engine \"S4\" 2.3.1 - 4 of 6 MB");
    EXPECT_EQ (event.getSizeText(), "4 of 6 MB") << "the installation log keeps its line";

    // The event still holds the part from the parse above, so text made without one has to reset
    // it; the dash before the sizes goes too.
    ASSERT_TRUE (ProgressEvent::parse (ProgressEvent::make (1, "c:\\Stage\\e.zip", 1.0f, 2.0f, 0.0), event));
    EXPECT_EQ (event.part, "");
    EXPECT_EQ (event.getProgressLine(), "0 of 1 KB") << "a few bytes are no empty download";
}

TEST (JobMessageTest, CodesChooseTextAndButtons)
{
    struct Case { const char* text; const char* firstLine; const char* lastLine; int buttons; };
    // MSG001 carries the system error, source and destination; MSG003 has no system error, only
    // the archive and the entry in it. Text without a known code is kept as the single line with
    // an OK button, so its first and last lines are the same.
    const Case cases[] = {
        { "MSG001;Access denied;c:\\Stage\\x\\a.dll;c:\\VST3\\a.dll",
          "COPY ERROR: file is corrupted, missing or used/locked by another program", "Destination file: c:\\VST3\\a.dll",
          JobMessage::retry | JobMessage::cancel },
        { "MSG002", "WARNING: framework files were not installed - they might be used by",
          "programs like your DAW or other software that runs plugins.", JobMessage::ok },
        { "MSG003;c:\\Stage\\a.zip;Docs/readme.txt", "UNZIP ERROR: downloaded file is corrupted",
          "File to extract: Docs/readme.txt", JobMessage::timedRetry | JobMessage::cancel },
        { "MSG004;Busy;c:\\VST3\\a.dll", "DELETE ERROR: file missing or used/locked by another program",
          "Source file: c:\\VST3\\a.dll", JobMessage::retry | JobMessage::cancel },
        { "History file c:\\VST3\\A.orv is damaged", "History file c:\\VST3\\A.orv is damaged",
          "History file c:\\VST3\\A.orv is damaged", JobMessage::ok },
        { "msg001;lower case is not a code", "msg001;lower case is not a code", "msg001;lower case is not a code", JobMessage::ok },
    };

    for (auto& c : cases)
    {
        auto message = JobMessage::fromText (c.text);
        EXPECT_EQ (message.lines[0], c.firstLine) << c.text;
        EXPECT_EQ (message.lines[message.lines.size() - 1], c.lastLine) << c.text;
        EXPECT_EQ (message.buttons, c.buttons) << c.text;
    }

    auto copy = JobMessage::fromText ("MSG001;Access denied;c:\\s\\a.dll;c:\\d\\a.dll").lines;
    EXPECT_EQ (copy, juce::StringArray ({ "COPY ERROR: file is corrupted, missing or used/locked by another program", "",
                                          "Please make sure you have closed any running programs like your DAW",
                                          "or other software that runs plugins.", "",
                                          "System error: Access denied", "Source file: c:\\s\\a.dll",
                                          "Destination file: c:\\d\\a.dll" }));
}

TEST (TargetMaskTest, FormatChoicesGiveTheirMasks)
{
    struct Case { int choice; bool legacy; bool sorvex; int mask; };
    // Of the choices tried with the legacy flag (1, 2 and 14) only 1 reacts, going from 0x4405 to
    // 0x4805, and sorvex cancels that. Choices 9, 12 and 14 give the mask of choice 2; 0 and 15
    // fall back to 0x405.
    const Case cases[] = {
        { 1, false, false, 0x4405 }, { 1, true, false, 0x4805 }, { 1, true, true, 0x4405 },
        { 2, false, false, 0x4406 }, { 2, true, false, 0x4406 }, { 3, false, false, 0x8405 },
        { 4, false, false, 0x8406 }, { 5, false, false, 0x20405 }, { 6, false, false, 0x20406 },
        { 7, false, false, 0x10405 }, { 8, false, false, 0x10406 },
        { 9, false, false, 0x4406 }, { 12, false, false, 0x4406 }, { 14, true, false, 0x4406 },
        { 0, false, false, 0x405 }, { 15, false, false, 0x405 },
    };

    for (auto& c : cases)
        EXPECT_EQ (Orvelant::targetMaskForFormat (c.choice, c.legacy, c.sorvex), c.mask) << "choice " << c.choice;
}

namespace
{
    struct Received  : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override   { messages.add (m); }
        juce::StringArray messages;
    };
}

TEST (JobChannelTest, ProgressGoesToTheStarterButNeverFromTheAnalysis)
{
    juce::ActionBroadcaster channel;
    Received received;
    channel.addActionListener (&received);
    Session session (nullptr, {});

    // Three of these four kinds let progress through, which with the one question makes the four
    // messages expected below.
    for (auto kind : { (int) JobThread::purchasedStrip, (int) JobThread::updatesStrip, (int) JobThread::actionBox,
                       (int) JobThread::mainController })
    {
        session.setMessageContext (&channel, kind);
        JobThread::sendProgress (1, &channel, &session, "c:\\Stage\\a.zip", 1.0f, 2.0f, 0.0, 0.0);
    }

    // questions go to the context whatever its kind, framed with the asking job's number
    JobThread::sendMessage (&channel, session, "MSG002");

    // delivered in the order sent: once the question is in, everything before it is too
    for (int i = 0; i < 2000 && ! received.messages.contains ("ASK:0:MSG002"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Comes before the ASSERT, which may return early: received is destroyed before channel, which
    // would otherwise keep a dangling pointer.
    channel.removeActionListener (&received);

    // The wait gives up after 2000 rounds of 5 ms, about 10 seconds, so a lost question fails here
    // instead of hanging.
    ASSERT_EQ (received.messages.size(), 4) << received.messages.joinIntoString ("\n");
    EXPECT_EQ (received.messages[0], "{\"phase\":1,\"filename\":\"c:/Stage/a.zip\",\"size\":1,\"totalsize\":2,\"elapsed\":0,\"rate\":0}");
    // No job was started on this session, so the number is 0.
    EXPECT_EQ (received.messages[3], "ASK:0:MSG002");
}

TEST (JobChannelTest, QuestionsKeepTheirTextAndTheirJob)
{
    struct Case { const char* message; bool isQuestion; int job; const char* text; };
    // The job number must be digits closed by a colon. Only that colon splits, so "ASK:3:a:b"
    // gives job 3 and the text "a:b"; an empty text is still a question, while "ASK:5" is not.
    const Case cases[] = {
        { "ASK:7:MSG001;Access denied;a;b", true, 7, "MSG001;Access denied;a;b" },
        { "ASK:12:{\"phase\":1}", true, 12, "{\"phase\":1}" },     // a question that looks like an event
        { "ASK:3:", true, 3, "" },
        { "ASK:3:a:b", true, 3, "a:b" },
        { "{\"phase\":1}", false, 0, "" },
        { "MSG002", false, 0, "" },
        { "ASK:x:MSG002", false, 0, "" },
        { "ASK::MSG002", false, 0, "" },
        { "ASK:5", false, 0, "" },
    };

    for (auto& c : cases)
    {
        int job = 0;
        juce::String text;
        EXPECT_EQ (JobMessage::unframeQuestion (c.message, job, text), c.isQuestion) << c.message;

        if (c.isQuestion)
        {
            EXPECT_EQ (job, c.job) << c.message;
            EXPECT_EQ (text, c.text) << c.message;
            // Framing the parts again must rebuild the message exactly, which keeps the two
            // functions inverse to each other.
            EXPECT_EQ (JobMessage::frameQuestion (c.job, c.text), c.message);
        }
    }
}
