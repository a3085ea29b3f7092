#include "BoundedParser.h"

#include <expat.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

using juce::String;

namespace
{
    String tooLarge (int64_t bytes)
    {
        return "text too large (" + String (bytes) + " bytes, at most "
             + String (BoundedParser::maxTextBytes) + ")";
    }

    String tooDeep()
    {
        return "nested deeper than " + String (BoundedParser::maxDepth) + " levels";
    }

    /** Builds a JUCE element tree from expat's callbacks, in time linear in the text.

        JUCE appends a child or an attribute by walking the whole list first, and pools every
        tag and attribute name in one sorted array, so a naive builder takes quadratic time for
        many siblings, attributes or distinct names. Here an element's children wait in a list
        of their own while it is open and are handed over at its end, the last first, with
        prependChildElement; attributes per element and distinct names per document are
        bounded, and each distinct name is pooled once. */
    struct TreeBuilder
    {
        explicit TreeBuilder (XML_Parser p) : parser (p) {}

        struct OpenElement
        {
            juce::XmlElement* element;
            size_t firstChild;      // index in pending of the element's first child
        };

        XML_Parser parser;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<OpenElement> open;
        std::vector<std::unique_ptr<juce::XmlElement>> pending;
        std::unordered_map<std::string, juce::Identifier> names;
        std::string lastName;
        juce::Identifier lastIdentifier;
        juce::MemoryOutputStream text;
        String error;

        void stop (const String& why)
        {
            if (error.isEmpty())
                error = why;

            XML_StopParser (parser, XML_FALSE);
        }

        /** The pooled name, or an invalid one (and the parse stopped) past the bound. */
        juce::Identifier nameOf (const XML_Char* name)
        {
            // Siblings mostly repeat the name before them.
            if (lastName == name)
                return lastIdentifier;

            std::string key (name);
            auto found = names.find (key);

            if (found != names.end())
            {
                lastName = std::move (key);
                lastIdentifier = found->second;
                return lastIdentifier;
            }

            if ((int) names.size() >= BoundedParser::maxDistinctNames)
            {
                stop ("document uses more than " + String (BoundedParser::maxDistinctNames) + " different names");
                return {};
            }

            juce::Identifier pooled (String::fromUTF8 (name));
            names.emplace (key, pooled);
            lastName = std::move (key);
            lastIdentifier = pooled;
            return pooled;
        }

        /** Text collected since the last tag becomes a text element, unless it is only whitespace. */
        void flushText()
        {
            if (text.getDataSize() == 0)
                return;

            auto content = text.toUTF8();
            text.reset();

            if (! open.empty() && content.containsNonWhitespaceChars())
                pending.emplace_back (juce::XmlElement::createTextElement (content));
        }

        static void XMLCALL startElement (void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto& b = *static_cast<TreeBuilder*> (data);
            b.flushText();

            if ((int) b.open.size() >= BoundedParser::maxDepth)
            {
                b.stop ("elements " + tooDeep());
                return;
            }

            auto tag = b.nameOf (name);

            if (tag.isNull())
                return;

            auto element = std::make_unique<juce::XmlElement> (tag);

            for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
            {
                if (i / 2 >= BoundedParser::maxAttributes)
                {
                    b.stop ("element " + tag.toString() + " has more than " + String (BoundedParser::maxAttributes) + " attributes");
                    return;
                }

                auto attributeName = b.nameOf (attributes[i]);

                if (attributeName.isNull())
                    return;

                element->setAttribute (attributeName, String::fromUTF8 (attributes[i + 1]));
            }

            auto* raw = element.get();

            if (b.open.empty())
                b.root = std::move (element);
            else
                b.pending.push_back (std::move (element));

            b.open.push_back ({ raw, b.pending.size() });
        }

        static void XMLCALL endElement (void* data, const XML_Char*)
        {
            auto& b = *static_cast<TreeBuilder*> (data);
            b.flushText();

            if (b.open.empty())
                return;

            auto closing = b.open.back();
            b.open.pop_back();

            for (auto i = b.pending.size(); i > closing.firstChild; --i)
                closing.element->prependChildElement (b.pending[i - 1].release());

            b.pending.resize (closing.firstChild);
        }

        static void XMLCALL characters (void* data, const XML_Char* chars, int length)
        {
            static_cast<TreeBuilder*> (data)->text.write (chars, (size_t) length);
        }

        // Entities defined in a document could expand a small text into a huge one; none of our
        // documents define any.
        static void XMLCALL entityDeclaration (void* data, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            static_cast<TreeBuilder*> (data)->stop ("entity declarations are not accepted");
        }
    };

    /** False when a number written with a point or an exponent can't become an int: JUCE
        converts such a value with a plain cast, which is undefined for infinity (a literal
        like 1E999) and for anything beyond the int range. */
    bool numbersFitAnInt (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto number = (double) value;
            return std::isfinite (number) && std::abs (number) < 2147483648.0;
        }

        if (auto* array = value.getArray())
        {
            for (auto& element : *array)
                if (! numbersFitAnInt (element))
                    return false;
        }
        else if (auto* object = value.getDynamicObject())
        {
            for (auto& property : object->getProperties())
                if (! numbersFitAnInt (property.value))
                    return false;
        }

        return true;
    }

    struct ParserDeleter
    {
        void operator() (XML_ParserStruct* p) const    { XML_ParserFree (p); }
    };
}

juce::Result BoundedParser::checkJsonBounds (const String& text)
{
    auto bytes = (int64_t) text.getNumBytesAsUTF8();

    if (bytes > maxTextBytes)
        return juce::Result::fail ("JSON " + tooLarge (bytes));

    // Brackets inside strings don't nest; JUCE's reader takes both quote characters. JUCE's
    // reader also collects a number's integer part in 64 bits and its exponent in 32 without
    // an overflow check, so those parts have a digit limit (a fraction is read safely).
    enum class Number { none, integerPart, fraction, exponent };
    auto number = Number::none;
    int digits = 0;
    int depth = 0;
    juce::juce_wchar quote = 0;

    juce::juce_wchar c = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto previous = c;
        c = p.getAndAdvance();

        if (quote == 0)
        {
            if (c >= '0' && c <= '9')
            {
                if (number == Number::none)
                {
                    number = Number::integerPart;
                    digits = 0;
                }

                if (number == Number::integerPart && ++digits > maxIntegerDigits)
                    return juce::Result::fail ("JSON number with more than " + String (maxIntegerDigits) + " digits before its point");

                // leading zeros of an exponent don't count
                if (number == Number::exponent && (digits > 0 || c != '0') && ++digits > maxExponentDigits)
                    return juce::Result::fail ("JSON number with more than " + String (maxExponentDigits) + " digits in its exponent");

                continue;
            }

            // JUCE's reader takes whatever follows a minus for the first digit, even the end of
            // the text, and reads on past it.
            if (c == '-' && number != Number::exponent)
            {
                auto next = p;

                while (juce::CharacterFunctions::isWhitespace (*next))
                    ++next;

                if (*next < '0' || *next > '9')
                    return juce::Result::fail ("JSON minus sign without a number");
            }

            if (number == Number::integerPart && c == '.')
            {
                number = Number::fraction;
            }
            else if ((number == Number::integerPart || number == Number::fraction) && (c == 'e' || c == 'E'))
            {
                number = Number::exponent;
                digits = 0;
            }
            else if (! (number == Number::exponent && (c == '+' || c == '-') && (previous == 'e' || previous == 'E')))
            {
                number = Number::none;
            }
        }

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return juce::Result::fail ("JSON " + tooDeep());
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return juce::Result::ok();
}

juce::Result BoundedParser::parseJson (const String& text, juce::var& result)
{
    result = juce::var();
    auto bounds = checkJsonBounds (text);

    if (bounds.failed())
        return bounds;

    auto parsed = juce::JSON::parse (text, result);

    // (the depth is bounded above, so the walk's recursion is too)
    if (parsed.wasOk() && ! numbersFitAnInt (result))
        parsed = juce::Result::fail ("JSON number out of range");

    if (parsed.failed())
        result = juce::var();

    return parsed;
}

std::unique_ptr<juce::XmlElement> BoundedParser::parseXml (const String& text, String& error)
{
    error.clear();
    auto bytes = (int64_t) text.getNumBytesAsUTF8();

    if (bytes > maxTextBytes)
    {
        error = "XML " + tooLarge (bytes);
        return {};
    }

    // The text is already decoded: whatever encoding its declaration names, it is UTF-8 now.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
    {
        error = "XML parser could not be created";
        return {};
    }

    TreeBuilder builder (parser.get());
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetCharacterDataHandler (parser.get(), TreeBuilder::characters);
    XML_SetEntityDeclHandler (parser.get(), TreeBuilder::entityDeclaration);

    auto utf8 = text.toRawUTF8();
    auto status = XML_Parse (parser.get(), utf8, (int) bytes, XML_TRUE);

    if (status != XML_STATUS_OK || builder.root == nullptr)
    {
        if (builder.error.isNotEmpty())
            error = "XML " + builder.error;
        else if (bytes == 0)
            error = "XML text is empty";
        else
            error = "XML error at line " + String ((int) XML_GetCurrentLineNumber (parser.get()))
                  + ", column " + String ((int) XML_GetCurrentColumnNumber (parser.get()))
                  + ": " + String (XML_ErrorString (XML_GetErrorCode (parser.get())));

        return {};
    }

    return std::move (builder.root);
}

bool BoundedParser::readText (const juce::File& file, String& text, String& error)
{
    text.clear();
    error.clear();

    if (! file.existsAsFile())
    {
        error = "file not found: " + file.getFullPathName();
        return false;
    }

    if (file.getSize() > maxTextBytes)
    {
        error = "file too large (" + String (file.getSize()) + " bytes): " + file.getFullPathName();
        return false;
    }

    text = file.loadFileAsString();
    return true;
}

std::unique_ptr<juce::XmlElement> BoundedParser::parseXml (const juce::File& file, String& error)
{
    String text;

    if (! readText (file, text, error))
        return {};

    return parseXml (text, error);
}

bool BoundedParser::isValidUtf8 (const void* data, size_t size, bool plainText)
{
    static const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
    auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size;)
    {
        auto lead = bytes[i];

        if (lead < 0x80)
        {
            if (lead == 0 || (plainText && lead < 0x20 && lead != '\n'))
                return false;

            ++i;
            continue;
        }

        int extra;
        juce::uint32 code;

        if ((lead & 0xe0) == 0xc0)       { extra = 1; code = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0)  { extra = 2; code = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0)  { extra = 3; code = lead & 0x07u; }
        else                             return false;

        if (i + (size_t) extra >= size)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}
