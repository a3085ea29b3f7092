#pragma once

#include <juce_core/juce_core.h>

/**
    The one way the program parses JSON and XML texts that come from the network or from files a
    user may have damaged: answers of the store server, history files, the settings file, the
    server list, component and setup documents, font descriptions and the registry file.

    JUCE's own JSON reader recurses once per nesting level, and its XML reader both recurses and
    can loop for ever on some malformed input. So every text is checked against a size and a
    nesting bound first; JSON then goes to JUCE's reader, while XML is read with expat (which is
    iterative and strict) and handed on as a JUCE XmlElement tree. No answer or file of ours
    comes anywhere near these bounds.
*/
class BoundedParser
{
public:
    /** Texts longer than this (in UTF-8 bytes) are refused unread. */
    static constexpr int64_t maxTextBytes = 32 * 1024 * 1024;

    /** Arrays and objects, or elements, nested deeper than this are refused. */
    static constexpr int maxDepth = 128;

    /** An XML element with more attributes than this is refused. */
    static constexpr int maxAttributes = 64;

    /** An XML document that uses more different element and attribute names than this is
        refused (JUCE keeps every name it has seen in one sorted array). */
    static constexpr int maxDistinctNames = 4096;

    /** The most digits a JSON number may have before its point, and in its exponent. */
    static constexpr int maxIntegerDigits = 18;
    static constexpr int maxExponentDigits = 8;

    /** Checks the bounds, then parses the JSON text into result (void on failure). */
    static juce::Result parseJson (const juce::String& text, juce::var& result);

    /** The size and nesting check that parseJson makes before parsing. */
    static juce::Result checkJsonBounds (const juce::String& text);

    /** Parses an XML text into its document element. Whitespace-only text between elements is
        dropped, comments, processing instructions and the declaration are skipped, entity
        declarations are refused. Returns nullptr and sets error on failure. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& error);

    /** Reads a whole file as text and parses it as XML; a file above the size bound is refused
        without being read. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::File& file, juce::String& error);

    /** Reads a whole file as text, refusing one above the size bound; false with an error text
        when it can't be read or is too large. */
    static bool readText (const juce::File& file, juce::String& text, juce::String& error);

    /** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
        beyond U+10FFFF), so that JUCE can take them as UTF-8 without reading past their end.
        Zero bytes, and control characters other than line feed when plainText is set, fail. */
    static bool isValidUtf8 (const void* data, size_t size, bool plainText);

private:
    BoundedParser() = delete;
};
