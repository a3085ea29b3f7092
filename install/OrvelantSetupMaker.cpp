/*
 * Supplies the general setup maker with what depends on the job: folders from the session's
 * settings, and messages, log lines and change records sent to the session. Settings are fetched
 * anew on each call, and a null settings pointer gives an empty path. The template and setup
 * folders are derived from the repository folder.
 */
#include "OrvelantSetupMaker.h"
#include "server/Session.h"

OrvelantSetupMaker::OrvelantSetupMaker (Session& sessionToUse, const SetupDescription& descriptionToUse)
    : SetupMaker (descriptionToUse), session (sessionToUse)
{
}

OrvelantSetupMaker::~OrvelantSetupMaker() = default;

void OrvelantSetupMaker::showMessage (const juce::String& text)
{
    session.askUser ("Setup Maker: " + text);
}

void OrvelantSetupMaker::log (const juce::String& text)
{
    session.log (text + " ");
}

juce::String OrvelantSetupMaker::getRepositoryFolder() const
{
    auto* settings = session.getSettings();
    return settings != nullptr ? settings->s4RepositoryPath : juce::String();
}

// The name is appended directly, so the repository setting has to end with its separator:
// "C:/Repo/" gives "C:/Repo/Setups/".
juce::String OrvelantSetupMaker::getSetupsFolder()     { return getRepositoryFolder() + "Setups/"; }

juce::String OrvelantSetupMaker::getVST2Folder()
{
    auto* settings = session.getSettings();
    return settings != nullptr ? settings->vst2x64PluginPath : juce::String();
}

juce::String OrvelantSetupMaker::getVST3Folder()
{
    auto* settings = session.getSettings();
    return settings != nullptr ? settings->vst3x64PluginPath : juce::String();
}

juce::String OrvelantSetupMaker::getAAXFolder()
{
    auto* settings = session.getSettings();
    return settings != nullptr ? settings->aaxx64PluginPath : juce::String();
}

void OrvelantSetupMaker::adjustConfiguration (JXWrapper& document, const JXWrapper::Node& node)
{
    // VENDOR is written in every case, whereas DATAPATH is touched only if the document already
    // has one.
    document.replace (node, "VENDOR", getDescription().vendor);

    if (document.has ("DATAPATH"))
    {
        if (document.has ("REGISTRYKEY") && document.getString ("DATAPATH").isEmpty())
            document.remove ("DATAPATH");
        else
            document.replace (node, "DATAPATH", getRepositoryFolder());
    }
}

juce::String OrvelantSetupMaker::aboutToWrite (const juce::String& path)
{
    // The session's answer goes back to the caller unchanged.
    return session.noteChange (path);
}
