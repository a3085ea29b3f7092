#pragma once

#include <juce_events/juce_events.h>
#include "server/Session.h"
#include "settings/SettingsBlock.h"
#include <mutex>

class JobHost;

/**
    What every job's worker thread shares: on its thread it makes a Session of its own, wires it
    to the object that started the job, runs one operation, keeps its result and deletes the
    Session. The result becomes the host's error text of that kind on the message thread,
    through applyResult, once the thread has ended: the worker itself never writes the
    host's state.

    Everything the job needs from the host is copied when the thread is made, on the message
    thread: the settings block (the job works on its own copy; what it changes there, such as the
    system folders or a renewed token, is copied back by applySettingsChanges once it has ended),
    the job-kind flags, the batch index and the server address.

    The Session reaches the message thread only through action messages: its log lines go to the
    host (JobHost::postJobLog), its questions (framed with the job's number, see JobMessage) and
    progress events to the message context, the starter's job channel. Every job has a number
    of its own; an answer is handed to the job with that number only while it waits for one.

    Subclasses start the thread at the end of their construction and stop it, waiting, in their
    destructor.
*/
class JobThread  : public juce::Thread
{
public:
    /** Listener kinds: who receives the job's questions and progress events. */
    enum ListenerKind
    {
        purchasedStrip  = 0,
        updatesStrip    = 1,
        actionBox       = 2,
        mainController  = 4
    };

    /** @param messageContext  where questions and progress events go; must outlive the thread.
                               A job of listener kind 4 gets no progress events. */
    JobThread (const juce::String& threadName, JobHost& host,
               juce::ActionBroadcaster& messageContext, int listenerKind, bool withProductKind);
    ~JobThread() override;

    void run() override;

    /** The message callback of a job's Session: the framed question to the context. */
    static void sendMessage (void* messageContext, Session& session, const juce::String& text);

    /** The progress callback of a job's downloads: a progress event to the context (never for
        listener kind 4). */
    static void sendProgress (int phase, void* messageContext, void* session, const juce::String& destinationPath,
                              float downloaded, float totalSize, double elapsed, double bytesPerSecond);

    int getListenerKind() const noexcept        { return listenerKind; }
    int getJobNumber() const noexcept           { return jobNumber; }

    /** Asks the job to end at its next check and wakes it from a wait for an answer; returns at
        once (the thread is joined when it is deleted). */
    void requestStop();

    /** Hands the pressed button's code to the job with that number, if it still exists, is not
        stopping and waits for an answer. Returns false when nobody waits for it. */
    static bool answerQuestion (int jobNumber, int buttonCode);

    /** True while the job with that number exists, is not stopping and waits for an answer. */
    static bool isWaitingForAnswer (int jobNumber);

    /** Copies what the job changed in its settings (system folders, token, hash) into the
        host's block. Call on the message thread once the thread has ended. */
    void applySettingsChanges (SettingsBlock& target) const;

    /** Sets the host's error text of this job's kind to the result of the operation.
        Call on the message thread once the thread has ended. */
    void applyResult();

    /** The result of the operation, once the thread has ended. */
    juce::String getResult() const              { return result; }

protected:
    /** Runs the job's operation with the Session (on the worker thread). */
    virtual juce::String runOperation (Session& session, const juce::String& userName, const juce::String& password) = 0;

    /** The host's error text this job's result goes to. */
    virtual juce::String& getErrorText() = 0;

    JobHost& host;

private:
    static void sendLog (void* host, const juce::String& message);
    bool isWaiting() const;

    juce::ActionBroadcaster& messageContext;
    const int listenerKind;
    const bool withProductKind;
    const int jobNumber;
    const juce::String serverAddress, thumbnailsFolder;
    const int batchIndex;
    const bool s3, sorvex, s4, a14;
    const int s4Variant;
    const SettingsBlock originalSettings;
    SettingsBlock jobSettings;
    juce::String result;

    mutable std::mutex sessionLock;
    Session* runningSession = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobThread)
};
