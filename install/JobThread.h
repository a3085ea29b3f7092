#pragma once

#include <juce_events/juce_events.h>
#include "server/Session.h"

class Orvelant;

/**
    What every job's worker thread shares: on its thread it makes a Session of its own, wires it
    to the controller and to the object that started the job, runs one operation, stores the
    result as the controller's error text of that kind and deletes the Session.

    The Session reaches the message thread only through action messages: its log lines go to the
    controller as "MSG:" + text, its questions and progress events to the message context, an
    ActionBroadcaster (the starter's job channel, or the controller itself for listener kind 4).

    Subclasses start the thread at the end of their construction and stop it, waiting without a
    time limit, in their destructor.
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

    /** @param messageContext  where questions and progress events go; must outlive the thread */
    JobThread (const juce::String& threadName, Orvelant& controller,
               juce::ActionBroadcaster& messageContext, int listenerKind, bool withProductKind);
    ~JobThread() override;

    void run() override;

    /** The message callback of a job's Session: the text as an action message to the context. */
    static void sendMessage (void* messageContext, Session& session, const juce::String& text);

    /** The progress callback of a job's downloads: a progress event to the context (never for
        listener kind 4). */
    static void sendProgress (int phase, void* messageContext, void* session, const juce::String& destinationPath,
                              float downloaded, float totalSize, double elapsed);

    int getListenerKind() const noexcept        { return listenerKind; }

protected:
    /** Runs the job's operation with the Session (on the worker thread). */
    virtual juce::String runOperation (Session& session, const juce::String& userName, const juce::String& password) = 0;

    /** The controller's error text this job's result goes to. */
    virtual juce::String& getErrorText() = 0;

    Orvelant& controller;

private:
    static void sendLog (void* controller, const juce::String& message);

    juce::ActionBroadcaster& messageContext;
    const int listenerKind;
    const bool withProductKind;
    const juce::String serverAddress, thumbnailsFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobThread)
};
