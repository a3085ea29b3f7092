#pragma once

#include "JobThread.h"

/** Removes an installed product (Session::uninstall); the result becomes the uninstall error
    text. Its questions go to the updates strip that started it; no product-kind flags are set. */
class UninstallThread  : public JobThread
{
public:
    /** Starts at once. */
    UninstallThread (JobHost& host, const juce::String& historyPath, juce::ActionBroadcaster& starter);
    ~UninstallThread() override;

private:
    juce::String runOperation (Session&, const juce::String& userName, const juce::String& password) override;
    juce::String& getErrorText() override;

    const juce::String historyPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallThread)
};
