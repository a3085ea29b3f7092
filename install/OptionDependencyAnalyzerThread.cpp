/*
 * Runs the dependency analysis for an install or an update as a job of its own. The constructor
 * chosen fixes the mode, and the mode then selects both the Session call and the host error text
 * that receives the result.
 */
#include "OptionDependencyAnalyzerThread.h"
#include "JobHost.h"

OptionDependencyAnalyzerThread::OptionDependencyAnalyzerThread (JobHost& c, const juce::String& item, int grantMask,
                                                                int targetMask, const juce::String& master,
                                                                juce::ActionBroadcaster& questions)
    : JobThread ("orvelant_" + item + "_install_analyze", c, questions, mainController, true),
      masterId (master), itemId (item), grantMaskNum (grantMask), targetMaskNum (targetMask), mode (installMode)
{
    // Must come last: run() calls the virtual runOperation, which needs this class's part of the
    // object and its fields complete.
    startThread();
}

// The item id, master id and masks keep their empty or zero defaults here; update mode does not
// read them.
OptionDependencyAnalyzerThread::OptionDependencyAnalyzerThread (JobHost& c, const juce::String& release,
                                                                const juce::String& history,
                                                                juce::ActionBroadcaster& questions)
    : JobThread ("orvelant_" + release + "_update_analyze", c, questions, mainController, true),
      releaseId (release), historyPath (history), mode (updateMode)
{
    startThread();
}

OptionDependencyAnalyzerThread::~OptionDependencyAnalyzerThread()
{
    // Waits without a time limit, and has to do so here: once this destructor ends, the fields and
    // the override the worker uses are gone.
    stopThread (-1);
}

juce::String OptionDependencyAnalyzerThread::runOperation (Session& session, const juce::String& userName,
                                                           const juce::String& password)
{
    if (mode == installMode)
        return session.analyzeOptionDependencies (userName, password, itemId, grantMaskNum, targetMaskNum, masterId);

    return session.analyzeOptionDependencies (userName, password, releaseId, historyPath);
}

juce::String& OptionDependencyAnalyzerThread::getErrorText()
{
    return mode == installMode ? host.installError : host.updateError;
}
