// The support archive's masking stream. A password is planted in random text, in one of the
// ways a writer of JSON, XML or URLs may have put it down, and an old password as the value of a
// PASSWORD element or member; the text is then handed to the stream in pieces of random sizes
// and read back in pieces of random sizes. Neither may ever come out as it went in.
//
// Input: byte 0 the secret's form, byte 1 the field's form, byte 2 where the secret goes (as a share
// of the text), the field opening it, bytes 4-7 the sizes of the pieces; the rest is the surrounding text.

#include "FuzzSupport.h"
#include "settings/SecretMaskingInputStream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
    const char* const secretText = "Velvet/H\xc3\xa9ron\"&42";
    const char* const oldPassword = "Q7oldPASSvalue";

    /** The forms a writer may have given the secret. */
    const char* const secretForms[] = {
        "Velvet/H\xc3\xa9ron\"&42",
        "Velvet\\/H\\u00e9ron\\\"&42",
        "Velvet/H&#233;ron&quot;&amp;42",
        "Velvet&#x2F;H&#xE9;ron&#34;&#38;42",
        "Velvet%2FH%C3%A9ron%22%2642",
        "\\u0056elvet\\/H\xc3\xa9ron&#x22;%2642" };

    const char* const fieldForms[] = {
        "<PASSWORD>Q7oldPASSvalue</PASSWORD>",
        "<password kind=\"x\">Q7oldPASSvalue</password>",
        "{\"PASSWORD\" : \"Q7oldPASSvalue\"}",
        "\"Password\":\"Q7oldPASSvalue" };

    /** Hands its bytes over in pieces of the sizes it is given, in turn. */
    struct PiecewiseStream  : public juce::InputStream
    {
        PiecewiseStream (std::string t, uint8_t a, uint8_t b) : text (std::move (t)), sizes { a, b } {}

        juce::int64 getTotalLength() override     { return (juce::int64) text.size(); }
        bool isExhausted() override               { return position >= text.size(); }
        juce::int64 getPosition() override        { return (juce::int64) position; }
        bool setPosition (juce::int64) override   { return false; }

        int read (void* target, int wanted) override
        {
            auto piece = (size_t) sizes[turn++ % 2] * 97 + 1;
            auto n = std::min ({ piece, (size_t) wanted, text.size() - position });
            std::memcpy (target, text.data() + position, n);
            position += n;
            return (int) n;
        }

        std::string text;
        uint8_t sizes[2];
        size_t position = 0, turn = 0;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;

    const std::string secretForm = secretForms[data[0] % std::size (secretForms)];
    const std::string fieldForm = fieldForms[data[1] % std::size (fieldForms)];
    std::string text (reinterpret_cast<const char*> (data + 8), size - 8);

    // (the old password is no secret outside its field: only the planted one counts)
    if (text.find (oldPassword) != std::string::npos)
        return 0;

    auto secretAt = text.size() * data[2] / 256;
    text.insert (secretAt, secretForm);
    // The field opens the text: planted inside another JSON string, its opening quote would end
    // that string and the text would be no document a writer makes.
    text.insert (0, fieldForm);

    SecretMaskingInputStream in (std::make_unique<PiecewiseStream> (text, data[4], data[5]),
                                 juce::StringArray (juce::String::fromUTF8 (secretText)), juce::StringArray ("PASSWORD"));
    std::string out;
    char buffer[70000];

    for (int turn = 0;; ++turn)
    {
        auto wanted = 1 + (turn % 2 == 0 ? data[6] : data[7]) * 271;
        auto n = in.read (buffer, wanted);

        if (n <= 0)
            break;

        out.append (buffer, (size_t) n);
    }

    if (out.find (secretForm) != std::string::npos || out.find (secretText) != std::string::npos
         || out.find (oldPassword) != std::string::npos)
        __builtin_trap();

    return 0;
}
