#pragma once

#include <juce_core/juce_core.h>

/**
    Text helpers for the JSON bodies that the client writes by concatenation and for the log
    lines that show them.

    escape() makes a typed value (user name, password, search text) safe to put between two
    quotes of a body. maskSecrets() hides the values of the secret members (password, token,
    hash) of a body or an answer before it reaches the log.
*/
class JsonText
{
public:
    /** The value written as the inside of a JSON string: \b \t \n \f \r, a backslash before
        the quote, the slash and the backslash, \u00xx (lower-case hex) for any other character
        below 32; everything else unchanged. */
    static juce::String escape (const juce::String& value);

    /** The text with the string value of every member named "password", "token" or "hash"
        replaced by as many "*" as the value has characters in the text. Works on single-line
        bodies and on multi-line JSON alike; text that isn't JSON passes through unchanged
        apart from such members. */
    static juce::String maskSecrets (const juce::String& text);

    /** Like maskSecrets, for the given member names. */
    static juce::String maskMembers (const juce::String& text, const juce::StringArray& memberNames);

private:
    JsonText() = delete;
};
