#pragma once

#include <juce_core/juce_core.h>

/**
    Turns a result text (a server "STATUS…" code, a client "ASTATUS…" code or a plain message)
    into the message shown to the user.
*/
class StatusTable
{
public:
    /** The description of the first table row whose code starts the text; for "ASTATUS101"
        the message that follows the code and its blank; any other non-empty text unchanged;
        "Error description not available (unknown error)" for an empty text. */
    static juce::String getStatusDescription (const juce::String& code);

    /** The help-desk portal's new-ticket page, shown at the end of two messages. */
    static constexpr const char* helpDeskAddress = "https://help.brenholt-audio.com/tickets/new";

    /** The maker's web site, shown at the end of the verify-e-mail message. */
    static constexpr const char* webSiteAddress = "https://www.brenholt-audio.com";

    static constexpr const char* unknownErrorText = "Error description not available (unknown error)";

private:
    StatusTable() = delete;
};

/** Shorthand for StatusTable::getStatusDescription. */
inline juce::String getStatusDescription (const juce::String& code)
{
    return StatusTable::getStatusDescription (code);
}
