/*
 * Hands on the bytes of a file, a block or another stream with secrets replaced: given texts,
 * plain or escaped for URL, JSON or XML, and the values of given JSON or XML fields. read() serves
 * output and, once that is used up, has fill() move bytes over from pending. pending keeps a
 * reserve of undecided bytes, so a match split between two source reads is still found whole. The
 * state inside a named field lasts from one fill() to the next, so a masked value may have any
 * length.
 */
#include "SecretMaskingInputStream.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr size_t chunkSize = 65536;

    /** The most bytes one character takes when escaped ("&#0001114111;", "\uD834\uDD1E",
        "%F0%9D%84%9E"). */
    constexpr size_t longestEscape = 13;

    int hexDigit (char c)
    {
        if (c >= '0' && c <= '9')   return c - '0';
        if (c >= 'a' && c <= 'f')   return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')   return c - 'A' + 10;
        return -1;
    }

    /** The value of four hex digits at p, or -1. */
    long readHex4 (const std::string& t, size_t p)
    {
        if (p + 4 > t.size())
            return -1;

        long value = 0;

        for (size_t k = 0; k < 4; ++k)
        {
            auto d = hexDigit (t[p + k]);

            if (d < 0)
                return -1;

            value = value * 16 + d;
        }

        return value;
    }

    // Returns the number of bytes, at most four, for which out must have room. U+00E9 takes the
    // second form: 0xc0 | 3 and 0x80 | 0x29 give C3 A9.
    size_t encodeUtf8 (char32_t c, unsigned char* out)
    {
        if (c < 0x80)     { out[0] = (unsigned char) c; return 1; }
        if (c < 0x800)    { out[0] = (unsigned char) (0xc0 | (c >> 6)); out[1] = (unsigned char) (0x80 | (c & 0x3f)); return 2; }
        if (c < 0x10000)  { out[0] = (unsigned char) (0xe0 | (c >> 12)); out[1] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
                            out[2] = (unsigned char) (0x80 | (c & 0x3f)); return 3; }

        out[0] = (unsigned char) (0xf0 | (c >> 18)); out[1] = (unsigned char) (0x80 | ((c >> 12) & 0x3f));
        out[2] = (unsigned char) (0x80 | ((c >> 6) & 0x3f)); out[3] = (unsigned char) (0x80 | (c & 0x3f));
        return 4;
    }

    /** Adds to ends the position after each way of writing the character c that starts at p. */
    void addWritings (const std::string& t, size_t p, char32_t c, std::vector<size_t>& ends)
    {
        // More than one writing may fit: for '%' before "%25", both p + 1 and p + 3 are added, and
        // matchSecret() follows each. The caller must pass p within the text, since compare()
        // throws beyond its end.
        unsigned char bytes[4];
        const auto n = encodeUtf8 (c, bytes);

        // as it is
        if (t.compare (p, n, reinterpret_cast<const char*> (bytes), n) == 0)
            ends.push_back (p + n);

        // URL: every byte as %HH, a blank also as +
        {
            size_t q = p, k = 0;

            for (; k < n && q + 2 < t.size() && t[q] == '%'
                     && hexDigit (t[q + 1]) == (bytes[k] >> 4) && hexDigit (t[q + 2]) == (bytes[k] & 15); ++k)
                q += 3;

            if (k == n)
                ends.push_back (q);
        }

        if (c == ' ' && p < t.size() && t[p] == '+')
            ends.push_back (p + 1);

        // JSON
        if (p + 1 < t.size() && t[p] == '\\')
        {
            const char e = t[p + 1];
            const char32_t simple = e == '"' ? U'"' : e == '\\' ? U'\\' : e == '/' ? U'/' : e == 'b' ? 8
                                  : e == 'f' ? 12 : e == 'n' ? 10 : e == 'r' ? 13 : e == 't' ? 9 : 0;

            if (simple != 0 && simple == c)
                ends.push_back (p + 2);

            if (e == 'u')
            {
                // Above U+FFFF, JSON writes two surrogates: for U+1D11E, 0xd11e >> 10 is 0x34 and
                // gives D834, and the low ten bits, 0x11e, give DD1E. The tests must keep their
                // order: once the first readHex4() has matched, p + 6 lies within the text, as
                // compare() requires.
                if (c < 0x10000)
                {
                    if (readHex4 (t, p + 2) == (long) c)
                        ends.push_back (p + 6);
                }
                else if (readHex4 (t, p + 2) == (long) (0xd800 + ((c - 0x10000) >> 10))
                          && t.compare (p + 6, 2, "\\u") == 0
                          && readHex4 (t, p + 8) == (long) (0xdc00 + ((c - 0x10000) & 0x3ff)))
                {
                    ends.push_back (p + 12);
                }
            }
        }

        // XML: named and numeric character references
        if (p < t.size() && t[p] == '&')
        {
            static const std::pair<char32_t, const char*> named[] = {
                { U'&', "&amp;" }, { U'<', "&lt;" }, { U'>', "&gt;" }, { U'"', "&quot;" }, { U'\'', "&apos;" } };

            for (auto& [character, reference] : named)
                if (c == character && t.compare (p, std::strlen (reference), reference) == 0)
                    ends.push_back (p + std::strlen (reference));

            if (p + 2 < t.size() && t[p + 1] == '#')
            {
                const bool hex = t[p + 2] == 'x' || t[p + 2] == 'X';
                size_t q = p + (hex ? 3 : 2);
                // These limits keep a reference within longestEscape ("&#", ten digits and ";"
                // make 13 bytes), on which the reserve of fill() rests, so raising them means
                // raising that too. They also keep value far from overflow.
                const size_t maxDigits = hex ? 8 : 10;
                unsigned long long value = 0;
                size_t digits = 0;

                for (; q < t.size() && digits < maxDigits; ++q, ++digits)
                {
                    auto d = hex ? hexDigit (t[q]) : (t[q] >= '0' && t[q] <= '9' ? t[q] - '0' : -1);

                    if (d < 0)
                        break;

                    value = value * (hex ? 16 : 10) + (unsigned) d;
                }

                if (digits > 0 && q < t.size() && t[q] == ';' && value == c)
                    ends.push_back (q + 1);
            }
        }
    }

    bool isBlank (char c)       { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool sameLetters (const std::string& t, size_t p, const std::string& upperName)
    {
        if (p + upperName.size() > t.size())
            return false;

        for (size_t k = 0; k < upperName.size(); ++k)
            if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) t[p + k]) != (juce::juce_wchar) (unsigned char) upperName[k])
                return false;

        return true;
    }
}

SecretMaskingInputStream::SecretMaskingInputStream (const juce::File& f, const juce::StringArray& secretTexts,
                                                    const juce::StringArray& maskedFields)
    : file (f)
{
    for (auto& s : secretTexts)
    {
        if (s.isEmpty())
            continue;

        std::u32string secret;

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            secret += (char32_t) p.getAndAdvance();

        // Room for the secret with each character in its longest form: ten characters reserve 130
        // bytes.
        reserve = std::max (reserve, secret.size() * longestEscape);

        unsigned char first[4];
        encodeUtf8 (secret[0], first);
        // Each byte that a writing in addWritings() can begin with has to be marked, because
        // fill() copies unmarked bytes without looking for a match. A new kind of escape needs its
        // first byte here.
        startsMatch[first[0]] = true;
        startsMatch[(unsigned char) '%'] = startsMatch[(unsigned char) '\\'] = startsMatch[(unsigned char) '&'] = true;

        if (secret[0] == U' ')
            startsMatch[(unsigned char) '+'] = true;

        secrets.push_back (std::move (secret));
    }

    for (auto& name : maskedFields)
    {
        // An empty name would take every pair of quotes for a field.
        if (name.isEmpty())
            continue;

        fields.push_back (name.toUpperCase().toStdString());
        // A field start is decided by the quote or '<', the name and one byte after it, hence the
        // 2.
        reserve = std::max (reserve, fields.back().size() + 2);
        startsMatch[(unsigned char) '"'] = startsMatch[(unsigned char) '<'] = true;
    }
}

SecretMaskingInputStream::SecretMaskingInputStream (const juce::MemoryBlock& data, const juce::StringArray& secretTexts,
                                                    const juce::StringArray& maskedFields)
    : SecretMaskingInputStream (juce::File(), secretTexts, maskedFields)
{
    // (JUCE's copy of an empty block hands memcpy a null pointer)
    source = data.isEmpty() ? std::make_unique<juce::MemoryInputStream> (nullptr, 0, false)
                            : std::make_unique<juce::MemoryInputStream> (data, true);
}

SecretMaskingInputStream::SecretMaskingInputStream (std::unique_ptr<juce::InputStream> stream, const juce::StringArray& secretTexts,
                                                    const juce::StringArray& maskedFields)
    : SecretMaskingInputStream (juce::File(), secretTexts, maskedFields)
{
    // With source set, openSource() never turns to the empty File. A null stream counts as one
    // that failed to open.
    source = std::move (stream);
    sourceFailed = source == nullptr;
}

SecretMaskingInputStream::~SecretMaskingInputStream() = default;

juce::MemoryBlock SecretMaskingInputStream::mask (const juce::MemoryBlock& data, const juce::StringArray& secrets,
                                                  const juce::StringArray& maskedFields)
{
    SecretMaskingInputStream in (data, secrets, maskedFields);
    juce::MemoryOutputStream out;
    out.writeFromInputStream (in, -1);
    return out.getMemoryBlock();
}

// Opens the file at the first need, not at construction. A failure is remembered and not tried
// again.
bool SecretMaskingInputStream::openSource()
{
    if (source != nullptr)
        return true;

    if (sourceFailed)
        return false;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        sourceFailed = true;
        return false;
    }

    source = std::move (stream);
    return true;
}

// Follows all writings of a secret at once. positions holds every place the text may have reached
// after the characters so far, and addWritings() moves each on by one character; when none is
// left, the secret isn't here. The furthest end over all secrets counts, so with "pass" and
// "password" both given, "password" is masked whole and no "word" stays behind. Returns 0 for no
// match. The two vectors are reused by each call, so calls must not overlap.
size_t SecretMaskingInputStream::matchSecret (size_t at) const
{
    size_t longest = 0;
    auto& positions = matchPositions;
    auto& next = nextPositions;

    for (auto& secret : secrets)
    {
        positions.assign (1, at);

        for (auto c : secret)
        {
            next.clear();

            for (auto p : positions)
                if (p < pending.size())
                    addWritings (pending, p, c, next);

            // unique() drops only equal neighbours, and back() below must be the furthest end;
            // both need the order.
            std::sort (next.begin(), next.end());
            next.erase (std::unique (next.begin(), next.end()), next.end());
            positions.swap (next);

            if (positions.empty())
                break;
        }

        if (! positions.empty())
            longest = std::max (longest, positions.back() - at);
    }

    return longest;
}

// Writes the opening itself and returns its length, or 0. JSON takes the closing quote along; XML
// stops before the byte after the name, so that stepField() sees a '>' or '/' there as part of the
// tag. A quoted name that is really a value is sorted out in jsonAfterName, since no colon follows
// it.
size_t SecretMaskingInputStream::matchFieldStart (size_t at)
{
    for (auto& name : fields)
    {
        const auto end = at + 1 + name.size();

        if (end >= pending.size() || ! sameLetters (pending, at + 1, name))
            continue;

        if (pending[at] == '"' && pending[end] == '"')
        {
            output.append (pending, at, end + 1 - at);
            field = Field::jsonAfterName;
            return end + 1 - at;
        }

        if (pending[at] == '<' && (pending[end] == '>' || pending[end] == '/' || isBlank (pending[end])))
        {
            output.append (pending, at, end - at);
            field = Field::xmlTag;
            previousByte = 0;
            return end - at;
        }
    }

    return 0;
}

// Returns whether the byte was used up. A false return must first set field to none, or fill()
// would offer the same byte forever. A JSON value is dropped byte by byte and replaced at its end:
// in "pin": 1234, with the field pin, the comma writes the replacement and is then read again as
// ordinary text.
bool SecretMaskingInputStream::stepField (char c)
{
    switch (field)
    {
        case Field::jsonAfterName:
            if (isBlank (c))                { output += c; return true; }
            if (c == ':')                   { output += c; field = Field::jsonAfterColon; return true; }
            field = Field::none;
            return false;

        case Field::jsonAfterColon:
            if (isBlank (c))                { output += c; return true; }
            if (c == '"')                   { output += c; field = Field::jsonString; return true; }

            if (c == '{' || c == '[' || c == ',' || c == '}' || c == ']')
            {
                field = Field::none;
                return false;
            }

            field = Field::jsonBare;    // a number or a word
            return true;

        case Field::jsonString:
            // The byte after a backslash is dropped unseen, so an escaped quote doesn't end the
            // value. An empty string gets the replacement too.
            if (c == '\\')                  field = Field::jsonEscape;
            else if (c == '"')              { output += replacement; output += c; field = Field::none; }
            return true;

        case Field::jsonEscape:
            field = Field::jsonString;
            return true;

        case Field::jsonBare:
            if (c == ',' || c == '}' || c == ']' || isBlank (c))
            {
                output += replacement;
                field = Field::none;
                return false;
            }

            return true;

        case Field::xmlTag:
            output += c;

            if (c == '>')
            {
                field = previousByte == '/' ? Field::none : Field::xmlText;
                valueMasked = false;
                trailingBlanks.clear();
            }

            previousByte = c;
            return true;

        // With " 12 34 " between the tags, the first blank is copied and the 1 writes the
        // replacement. The middle blank is held in trailingBlanks but cleared at the 3; the last
        // one is still held when the closing tag comes and is written after the replacement. At
        // most 64 blanks are held.
        case Field::xmlText:
            // The blanks around the value stay, so that the file keeps its layout.
            if (c == '<')
                field = Field::xmlTextAfterLess;
            else if (! isBlank (c))
                maskXmlValue();
            else if (! valueMasked)
                output += c;
            else if (trailingBlanks.size() < 64)
                trailingBlanks += c;

            return true;

        case Field::xmlTextAfterLess:
            if (c == '/')
            {
                if (! valueMasked)
                    output += replacement;

                output += trailingBlanks;
                output += "</";
                field = Field::none;
            }
            else
            {
                maskXmlValue();     // (the '<' before was part of the value)

                // A further '<' keeps this state, since it may itself begin the closing tag.
                if (c != '<')
                    field = Field::xmlText;
            }

            return true;

        case Field::none:
        default:
            return false;
    }
}

// The first byte of a value writes the replacement, later ones nothing. Blanks held so far turn
// out to lie inside the value and are dropped.
void SecretMaskingInputStream::maskXmlValue()
{
    if (! valueMasked)
        output += replacement;

    valueMasked = true;
    trailingBlanks.clear();
}

void SecretMaskingInputStream::fill()
{
    // Read until a whole chunk can be decided: whatever starts in it must be complete in the
    // pending bytes, so keep the longest escaped secret's length in reserve.
    while (! sourceEnded && pending.size() < chunkSize + reserve)
    {
        char buffer[chunkSize];
        auto n = source->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
        {
            sourceEnded = true;
            break;
        }

        pending.append (buffer, (size_t) n);
    }

    // With a reserve of 130 and 65666 bytes pending, the first 65536 are decided and the rest wait
    // for the next call. Once the source has ended nothing more can follow, so all are decided.
    auto decidable = sourceEnded ? pending.size() : pending.size() - std::min (pending.size(), reserve);
    size_t i = 0;

    while (i < decidable)
    {
        if (field != Field::none)
        {
            // Where a field's bytes are handed on (a tag's attributes, the blanks before its
            // value), secrets are still looked for.
            if (field == Field::xmlTag || field == Field::jsonAfterName || field == Field::jsonAfterColon)
            {
                if (auto length = matchSecret (i); length > 0)
                {
                    output += replacement;
                    i += length;
                    // The byte before is now replacement text, not a '/' that could close the tag.
                    previousByte = 0;
                    continue;
                }
            }

            // (a byte that ends a field is read again as ordinary text)
            if (stepField (pending[i]))
                ++i;

            continue;
        }

        // Runs of bytes that start nothing are copied at once.
        auto run = i;

        while (run < decidable && ! startsMatch[(unsigned char) pending[run]])
            ++run;

        output.append (pending, i, run - i);
        i = run;

        if (i >= decidable)
            break;

        if (auto length = matchSecret (i); length > 0)
        {
            output += replacement;
            i += length;
        }
        else if (auto opening = matchFieldStart (i); opening > 0)
        {
            i += opening;
        }
        else
        {
            output += pending[i++];
        }
    }

    // A match may have run past decidable, so the undecided bytes begin at i.
    pending.erase (0, i);

    // A value cut off by the end of the text is masked all the same.
    if (sourceEnded && pending.empty() && field != Field::none)
    {
        const bool xmlValue = field == Field::xmlText || field == Field::xmlTextAfterLess;

        // States that copy their bytes owe nothing; a JSON value, or an XML value not yet masked,
        // still lacks its replacement. Text ending in "pin": 12 stops in jsonBare and gets it
        // here. Clearing field afterwards keeps a further call from adding another.
        if (field != Field::jsonAfterName && field != Field::jsonAfterColon && field != Field::xmlTag
             && ! (xmlValue && valueMasked))
            output += replacement;

        field = Field::none;
    }
}

// The end is known only after a source read gave no bytes, so this may answer false just before a
// read() that returns 0.
bool SecretMaskingInputStream::isExhausted()
{
    if (outputStart < output.size())
        return false;

    if (! openSource())
        return true;

    return sourceEnded && pending.empty();
}

int SecretMaskingInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    if (! openSource())
        return -1;

    if (outputStart >= output.size())
    {
        output.clear();
        outputStart = 0;

        // One fill() may yield nothing when its bytes all lie inside a masked value. Returning 0
        // then would look like the end of the stream, hence the loop.
        while (output.empty() && ! (sourceEnded && pending.empty()))
            fill();
    }

    auto n = std::min ((size_t) maxBytesToRead, output.size() - outputStart);
    std::copy_n (output.data() + outputStart, n, static_cast<char*> (destBuffer));
    outputStart += n;
    // Counts the masked bytes handed out, not the place in the source.
    position += (juce::int64) n;
    return (int) n;
}
