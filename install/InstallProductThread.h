#pragma once

#include "JobThread.h"

/** Installs one product (Session::installProduct); the result becomes the install error text. */
class InstallProductThread  : public JobThread
{
public:
    /** Starts at once. The starter is the job channel of the object that started it. */
    InstallProductThread (JobHost& host, const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                          juce::ActionBroadcaster& starter, int listenerKind);
    ~InstallProductThread() override;

private:
    juce::String runOperation (Session&, const juce::String& userName, const juce::String& password) override;
    juce::String& getErrorText() override;

    const juce::String itemId;
    const int grantMaskNum, targetMaskNum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallProductThread)
};
