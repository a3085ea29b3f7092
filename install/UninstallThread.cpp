/*
 * Runs one uninstall on a job thread that starts in the constructor, with the host's
 * uninstallError as the place for its error text.
 */
#include "UninstallThread.h"
#include "JobHost.h"

UninstallThread::UninstallThread (JobHost& c, const juce::String& history, juce::ActionBroadcaster& starter)
    : JobThread ("orvelant_uninstall", c, starter, updatesStrip, false),
      historyPath (history)
{
    startThread();
}

UninstallThread::~UninstallThread()
{
    // Waits without a time limit, so that historyPath outlives the uninstall that reads it.
    stopThread (-1);
}

juce::String UninstallThread::runOperation (Session& session, const juce::String& userName, const juce::String& password)
{
    return session.uninstall (userName, password, historyPath);
}

juce::String& UninstallThread::getErrorText()          { return host.uninstallError; }
