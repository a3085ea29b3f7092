#pragma once

#include <juce_core/juce_core.h>

#include "settings/SettingsBlock.h"
#include "settings/ServerList.h"

class Session;

/**
    Which server the client talks to, in three layers: the built-in default, the configured
    address (URL in the settings file, changed only by the user's choice from the server list)
    and the effective address used for requests in this run, which a redirect from the server
    may replace for this run only.

    This is the data side of the server choice; the menu itself belongs to the support dialog,
    which shows getMenuItems() and passes the picked item to chooseServer().
*/
class ServerChoice
{
public:
    /** @param settings             the settings block; its url is the configured address
        @param servers              the server list read from the servers file
        @param firstRetiredAddress  the first retired address, which redirects like the default */
    ServerChoice (SettingsBlock& settings, const ServerList& servers,
                  const juce::String& firstRetiredAddress);

    /** The same, with the build's first retired address. */
    ServerChoice (SettingsBlock& settings, const ServerList& servers);

    juce::String getConfiguredAddress() const                { return settings.url; }
    juce::String getEffectiveAddress() const                 { return effectiveAddress; }

    /** Makes the configured address the effective one again (after the settings were read). */
    void resetEffectiveAddress();

    /** When the effective address is the default or the first retired address, asks the server
        for the address to use and, when it names another one, makes that the effective address
        and hands it to the session; the configured address stays as it is. Returns true when
        the address was changed. */
    bool checkServerRedirect (Session& session);

    /** One entry of the server menu: identifiers count from 1 in list order. */
    struct MenuItem
    {
        int itemId = 0;
        juce::String text;
        bool ticked = false;   /**< the entry's url is the configured address */
    };

    /** The menu the support dialog shows; empty when there is nothing to choose. */
    juce::Array<MenuItem> getMenuItems() const;

    /** Applies a menu result: 0 (dismissed) or an unknown identifier changes nothing and returns
        false; otherwise both addresses become the entry's url, the session gets it and the
        server-changed flag is set. */
    bool chooseServer (int itemId, Session& session);

    bool isServerChanged() const noexcept                    { return serverChanged; }

    /** Called once the settings (and so the new URL) have been saved after the change. */
    void clearServerChanged() noexcept                       { serverChanged = false; }

    /** True for the default and the first retired address, the two that may be redirected. */
    bool isRedirectable (const juce::String& address) const;

private:
    SettingsBlock& settings;
    const ServerList& servers;
    const juce::String firstRetiredAddress;
    juce::String effectiveAddress;
    bool serverChanged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerChoice)
};
