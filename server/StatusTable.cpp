/*
 * Maps a result text to the message for the user by comparing its start with a fixed table. Texts
 * without a row fall through to the special case "ASTATUS101", then to the text itself, and an
 * empty one ends at a fixed message.
 */
#include "StatusTable.h"

#include <vector>

namespace
{
    // The code is compared as a prefix, so text may follow it in the result.
    struct StatusRow
    {
        const char* code;
        juce::String description;
    };

    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. None of the codes starts another one; a shorter code such as "STATUS6" would have to
    // stand after the longer ones it covers.
    const std::vector<StatusRow>& getRows()
    {
        static const juce::String genericError =
            juce::String ("Generic error\n\nSomething seems to have gone wrong. The \"generic error\" \n"
                          "is not related to any particular error, if this error occurs\n"
                          "permanently we recommend you to create a new case\n"
                          "through our help-desk portal with the link:\n\n")
            + StatusTable::helpDeskAddress;

        static const juce::String cannotConnect =
            juce::String ("Can't connect to the server\n\nSomething seems to have gone wrong. The \"can't connect to server\" error\n"
                          "means that your Orvelant version is obsolete or that your internet\n"
                          "connection is not working.\n\n"
                          "Try first:\n"
                          "- download and install the latest Orvelant version from the Brenholt Audio web-site\n"
                          "- check your local internet connection\n"
                          "- restarting your router and your computer might help\n\n"
                          "If this error occurs permanently we recommend you to create a new case\n"
                          "through our help-desk portal with the link:\n\n")
            + StatusTable::helpDeskAddress;

        static const juce::String verifyEmail =
            juce::String ("You need to verify your email address to activate your account.\n\n"
                          "Haven't received a verification code in your email?\n"
                          "Log in to Brenholt web site (link below) to re-send the verification code.\n\n")
            + StatusTable::webSiteAddress;

        // In lookup order: the first row whose code starts the text wins.
        static const std::vector<StatusRow> rows {
            { "STATUS200",  "Unknown error - please retry" },
            { "STATUS500",  genericError },
            { "STATUS600",  "Bad password - if problem persists, try resetting your password" },
            { "STATUS602",  "Product not allowed" },
            { "STATUS603",  "Bad username" },
            { "STATUS700",  cannotConnect },
            { "ASTATUS102", "Download error" },
            { "ASTATUS100", "Installation stopped" },
            { "ASTATUS104", "DACL error" },
            { "ASTATUS105", "Login error" },
            { "STATUS604",  "Bad token" },
            { "ASTATUS106", "Can't write to stage area" },
            { "ASTATUS107", "Script failed" },
            { "ASTATUS108", "Helper Tool" },
            { "STATUS609",  verifyEmail }
        };

        return rows;
    }
}

juce::String StatusTable::getStatusDescription (const juce::String& code)
{
    // The comparison heeds letter case and begins at the first character, so "ASTATUS100" can't
    // match a "STATUS" row. "ASTATUS101" has no row and is handled below: its 10 characters and
    // the blank are cut, so "ASTATUS101 Disk full" gives "Disk full".
    for (auto& row : getRows())
        if (code.startsWith (row.code))
            return row.description;

    // "ASTATUS101", a blank, then the message.
    if (code.startsWith ("ASTATUS101"))
        return code.substring (11);

    // Plain messages pass through, and so does a code without a row, such as "STATUS999".
    if (code.isNotEmpty())
        return code;

    return unknownErrorText;
}
