#pragma once

#include "JobThread.h"

/** Moves an installed product to another release (Session::installProductUpdate); the result
    becomes the update error text. */
class InstallUpdateThread  : public JobThread
{
public:
    /** Starts at once. */
    InstallUpdateThread (JobHost& host, const juce::String& releaseId, const juce::String& historyPath,
                         juce::ActionBroadcaster& starter, int listenerKind);
    ~InstallUpdateThread() override;

private:
    juce::String runOperation (Session&, const juce::String& userName, const juce::String& password) override;
    juce::String& getErrorText() override;

    const juce::String releaseId, historyPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallUpdateThread)
};
