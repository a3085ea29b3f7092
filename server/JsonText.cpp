/*
 * Escapes strings for JSON and blanks out the values of chosen members in a text. Masking is a
 * single scan from string to string rather than a parse, so it also copes with text that isn't
 * complete JSON. The work is done on arrays of whole characters, which can be indexed and
 * overwritten in place.
 */
#include "JsonText.h"

namespace
{
    using CharArray = juce::Array<juce::juce_wchar>;

    CharArray toChars (const juce::String& text)
    {
        CharArray chars;
        chars.ensureStorageAllocated (text.length() + 1);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.add (p.getAndAdvance());

        return chars;
    }

    juce::String fromChars (CharArray chars)
    {
        // CharPointer_UTF32 reads up to a zero, so the array needs one; toChars() reserves room
        // for it.
        chars.add (0);
        return juce::String (juce::CharPointer_UTF32 (chars.getRawDataPointer()));
    }

    void appendAscii (CharArray& chars, const char* text)
    {
        while (*text != 0)
            chars.add ((juce::juce_wchar) *text++);
    }
}

juce::String JsonText::escape (const juce::String& value)
{
    CharArray result;
    result.ensureStorageAllocated (value.length() + 8);

    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        switch (c)
        {
            case '\b':  appendAscii (result, "\\b"); break;
            case '\t':  appendAscii (result, "\\t"); break;
            case '\n':  appendAscii (result, "\\n"); break;
            case '\f':  appendAscii (result, "\\f"); break;
            case '\r':  appendAscii (result, "\\r"); break;
            case '"':   appendAscii (result, "\\\""); break;
            case '/':   appendAscii (result, "\\/"); break;
            case '\\':  appendAscii (result, "\\\\"); break;

            default:
                if (c < 32)
                    appendAscii (result, ("\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4)).toRawUTF8());
                else
                    result.add (c);
                break;
        }
    }

    return fromChars (std::move (result));
}

juce::String JsonText::maskSecrets (const juce::String& text)
{
    static const juce::StringArray secretMembers { "password", "token", "hash" };
    return maskMembers (text, secretMembers);
}

namespace
{
    /** Index just past the closing quote of the string that opens at 'start', or the length of
        the text when it never closes. */
    int endOfString (const juce::Array<juce::juce_wchar>& chars, int start)
    {
        // Skipping the character after a backslash keeps an escaped quote from ending the string.
        // For "a\"b" opening at 0, the backslash at 2 skips 3, and the quote at 5 gives 6.
        for (int i = start + 1; i < chars.size(); ++i)
        {
            if (chars.getUnchecked (i) == '\\')
                ++i;
            else if (chars.getUnchecked (i) == '"')
                return i + 1;
        }

        return chars.size();
    }

    int skipBlanks (const juce::Array<juce::juce_wchar>& chars, int i)
    {
        while (i < chars.size() && juce::CharacterFunctions::isWhitespace (chars.getUnchecked (i)))
            ++i;

        return i;
    }
}

juce::String JsonText::maskMembers (const juce::String& text, const juce::StringArray& memberNames)
{
    bool mentioned = false;

    // A text that contains none of the quoted names is returned below without being converted.
    for (auto& name : memberNames)
        mentioned = mentioned || text.contains ("\"" + name + "\"");

    if (! mentioned)
        return text;

    auto chars = toChars (text);
    bool changed = false;
    int i = 0;

    while (i < chars.size())
    {
        if (chars.getUnchecked (i) != '"')
        {
            ++i;
            continue;
        }

        auto keyEnd = endOfString (chars, i);
        auto next = skipBlanks (chars, keyEnd);

        if (next < chars.size() && chars.getUnchecked (next) == ':' && keyEnd - i >= 2)
        {
            juce::String key;
            for (int k = i + 1; k < keyEnd - 1; ++k)
                key << juce::String::charToString (chars.getUnchecked (k));

            auto valueStart = skipBlanks (chars, next + 1);

            // Names match with case, and only string values are masked; for a number or an object
            // the scan goes on after the key, so members nested inside are still found.
            if (memberNames.contains (key) && valueStart < chars.size() && chars.getUnchecked (valueStart) == '"')
            {
                auto valueEnd = endOfString (chars, valueStart);
                // In {"token":"ab"} the value opens at 9 and valueEnd is 13, so 10 and 11 become
                // stars and the quote at 12 stays. When the text breaks off inside a value, on a
                // character other than a quote, masking runs to the end.
                auto lastInside = chars.getUnchecked (valueEnd - 1) == '"' && valueEnd - 1 > valueStart ? valueEnd - 1 : valueEnd;

                for (int k = valueStart + 1; k < lastInside; ++k)
                    chars.setUnchecked (k, '*');

                changed = true;
                // Going on after the value keeps its closing quote from being taken for the start
                // of another string.
                i = valueEnd;
                continue;
            }
        }

        i = keyEnd;
    }

    return changed ? fromChars (std::move (chars)) : text;
}
