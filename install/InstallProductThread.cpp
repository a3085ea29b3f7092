/*
 * Runs one product installation on its own thread, with the ids and masks copied when the job is
 * made.
 */
#include "InstallProductThread.h"
#include "JobHost.h"

InstallProductThread::InstallProductThread (JobHost& c, const juce::String& id, int grantMask, int targetMask,
                                            juce::ActionBroadcaster& starter, int kind)
    : JobThread ("orvelant_" + id + "_install_product", c, starter, kind, true),
      itemId (id), grantMaskNum (grantMask), targetMaskNum (targetMask)
{
    // This comes last because the new thread may call runOperation at once, which needs this
    // class's members set.
    startThread();
}

InstallProductThread::~InstallProductThread()
{
    // -1 waits without a limit, so the members outlive the operation that reads them.
    stopThread (-1);
}

juce::String InstallProductThread::runOperation (Session& session, const juce::String& userName, const juce::String& password)
{
    return session.installProduct (userName, password, itemId, grantMaskNum, targetMaskNum);
}

juce::String& InstallProductThread::getErrorText()     { return host.installError; }
