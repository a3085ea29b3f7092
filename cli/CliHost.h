#pragma once

#include <juce_events/juce_events.h>
#include "install/JobHost.h"
#include "install/JobQueue.h"
#include "settings/LogFile.h"
#include "settings/ServerList.h"

class CliTerminal;
class ServerChoice;

/**
    The command line's side of the jobs and of the program's state: the settings block read from
    the same settings file as the window, the log, the Session, the scanner with the product
    cache, and the server choice (the settings file's server, or the one given with --server).

    As a JobHost it prints instead of showing: status lines and failures go to standard error,
    and a job's questions are asked on the terminal or answered by the --yes/--no policy. A
    timer on the message thread passes Ctrl-C on to the running jobs as the window's Stop.
*/
class CliHost  : public JobHost,
                 private juce::ActionListener,
                 private juce::Timer
{
public:
    explicit CliHost (CliTerminal& terminal);
    ~CliHost() override;

    /** Prepares the folders and reads the settings file (as the window does), then picks the
        server: the address given, or the settings file's. Returns a failure or an empty text. */
    juce::String prepare (const juce::String& programFolder, const juce::String& serverAddress);

    /** Writes the settings block to the settings file. */
    bool saveSettings();

    /** How a job's question is answered. */
    enum class Answers { ask, yes, no };
    void setAnswers (Answers policy) noexcept           { answers = policy; }

    /** What Ctrl-C does besides stopping the jobs (a scan cancels itself). */
    std::function<void()> onInterrupt;

    /** The questions asked and the answers given, "question text" -> "yes"/"no". */
    const juce::StringPairArray& getQuestions() const noexcept   { return questions; }

    /** The failures shown by the jobs, in order. */
    const juce::StringArray& getMessages() const noexcept        { return messages; }
    void clearMessages()                                          { messages.clear(); questions.clear(); }

    /** True once Ctrl-C was passed on to the jobs. */
    bool wasInterrupted() const noexcept                { return interrupted; }

    CliTerminal& getTerminal() noexcept                 { return terminal; }
    SettingsBlock settings;

    //==============================================================================
    SettingsBlock& getJobSettings() override            { return settings; }
    Session& getSession() override                      { return *session; }
    Scanner& getScanner() override                      { return *scanner; }
    void log (const juce::String& message) override;
    void postJobLog (const juce::String& line) override;
    void showStatus (const juce::String& text) override;
    void hideStatus() override;
    void showTransferRate (const juce::String&) override    {}   // the progress bar shows it
    void showMessage (const juce::String& text) override;
    int answerJobMessage (const juce::String& text) override;
    void dismissJobQuestion() override                  {}
    void refreshViews() override                        {}
    void postUpdateStripsRefresh() override             {}
    bool isClosing() const noexcept override            { return false; }
    bool isEnding() const noexcept override             { return ending; }
    void addJobStarter (JobStarter& starter) override   { starters.addIfNotAlreadyThere (&starter); }
    void removeJobStarter (JobStarter& starter) override { starters.removeAllInstancesOf (&starter); }
    JobQueue& getJobQueue() noexcept override           { return jobQueue; }
    void jobEnded (JobStarter& starter, bool purchasedInstall) override;
    void jobCompleted (JobStarter& starter, int jobType) override;

private:
    void actionListenerCallback (const juce::String& line) override;
    void timerCallback() override;

    CliTerminal& terminal;
    LogFile logFile { settings.logFile };
    std::unique_ptr<Session> session;
    std::unique_ptr<Scanner> scanner;
    ServerList serverList;
    std::unique_ptr<ServerChoice> serverChoice;
    JobQueue jobQueue;
    juce::Array<JobStarter*> starters;
    juce::ActionBroadcaster jobLines;
    Answers answers = Answers::ask;
    juce::StringPairArray questions;
    juce::StringArray messages;
    juce::String shownStatus;
    bool interrupted = false, ending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliHost)
};
