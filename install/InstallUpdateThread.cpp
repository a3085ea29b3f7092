/*
 * Runs one move to another release on its own thread, with the release id and history path copied
 * when the job is made.
 */
#include "InstallUpdateThread.h"
#include "JobHost.h"

InstallUpdateThread::InstallUpdateThread (JobHost& c, const juce::String& release, const juce::String& history,
                                          juce::ActionBroadcaster& starter, int kind)
    : JobThread ("orvelant_" + release + "_install_update", c, starter, kind, true),
      releaseId (release), historyPath (history)
{
    // Started after the members are set, since runOperation reads them from the new thread.
    startThread();
}

InstallUpdateThread::~InstallUpdateThread()
{
    // Waits as long as the operation takes; ending sooner would destroy members still in use.
    stopThread (-1);
}

juce::String InstallUpdateThread::runOperation (Session& session, const juce::String& userName, const juce::String& password)
{
    return session.installProductUpdate (userName, password, releaseId, historyPath);
}

juce::String& InstallUpdateThread::getErrorText()      { return host.updateError; }
