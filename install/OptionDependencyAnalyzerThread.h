#pragma once

#include "JobThread.h"

/** Works out the installation queue of an install or an update (Session::analyzeOptionDependencies)
    before it runs. It counts as the host's job (listener kind 4, no progress events); its
    questions go to the starter's job channel, where they are answered. The result
    becomes the install error text (install mode) or the update error text (update mode). */
class OptionDependencyAnalyzerThread  : public JobThread
{
public:
    enum Mode
    {
        installMode = 0,
        updateMode  = 1
    };

    /** Install mode; starts at once. */
    OptionDependencyAnalyzerThread (JobHost& host, const juce::String& itemId, int grantMaskNum,
                                    int targetMaskNum, const juce::String& masterId,
                                    juce::ActionBroadcaster& questionChannel);

    /** Update mode; starts at once. */
    OptionDependencyAnalyzerThread (JobHost& host, const juce::String& releaseId, const juce::String& historyPath,
                                    juce::ActionBroadcaster& questionChannel);

    ~OptionDependencyAnalyzerThread() override;

    int getMode() const noexcept        { return mode; }

private:
    juce::String runOperation (Session&, const juce::String& userName, const juce::String& password) override;
    juce::String& getErrorText() override;

    const juce::String releaseId, masterId, historyPath, itemId;
    const int grantMaskNum = 0, targetMaskNum = 0;
    const int mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionDependencyAnalyzerThread)
};
