#pragma once

#include "SetupMaker.h"

class Session;

/**
    The setup maker of an install job: folders and names from the job's settings (the S4
    repository's "Patches/" templates, the 64-bit plug-in folders), messages through the job's
    Session, which waits on the worker thread until the user has answered.

    The engine placement uses one with an empty description to patch the engine's own VST3
    binary (patchVST3 with the engine's signature and name pattern).
*/
class OrvelantSetupMaker  : public SetupMaker
{
public:
    /** @param session      the job's Session; must outlive this object
        @param description  what to make; must outlive this object */
    OrvelantSetupMaker (Session& session, const SetupDescription& description);
    ~OrvelantSetupMaker() override;

    void showMessage (const juce::String& text) override;
    void log (const juce::String& text) override;

    juce::String getSetupsFolder() override;
    juce::String getSignature() override                    { return "S406"; }
    juce::String getTemplatePrefix() override               { return "S4"; }
    juce::String getNamePrefix() override                   { return "S4"; }

    juce::String getVST2TemplateFolder() override           { return getPatchesFolder(); }
    juce::String getVST2Folder() override;
    juce::String getVST3TemplateFolder() override           { return getPatchesFolder(); }
    juce::String getVST3Folder() override;
    juce::String getAAXTemplateFolder() override            { return getPatchesFolder(); }
    juce::String getAAXFolder() override;

    /** Sets VENDOR to the description's vendor; DATAPATH becomes the S4 repository folder, or
        goes when it is empty and the document names a REGISTRYKEY. */
    void adjustConfiguration (JXWrapper& document, const JXWrapper::Node& node) override;

    /** Records the file in the job's journal, so a job that never ends can be undone. */
    juce::String aboutToWrite (const juce::String& path) override;

private:
    juce::String getRepositoryFolder() const;
    juce::String getPatchesFolder() const                   { return getRepositoryFolder() + "Patches/"; }

    Session& session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantSetupMaker)
};
