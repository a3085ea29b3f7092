/*
 * Turns text into Base64 of padded, Blowfish-enciphered bytes and back. Enciphering pads to whole
 * blocks of eight bytes and deciphering strips the padding; both run processBlocks(), which
 * changes the data in place. Stored values depend on the key, the byte order and the padding
 * alike, so changing one of them makes values written before unreadable.
 */
#include "PasswordCipher.h"
#include "BuildConfig.h"
#include "BoundedParser.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // The reverse of littleEndianInt(), whatever the machine's own byte order: 0x11223344 becomes
    // 44 33 22 11.
    void writeLittleEndian (juce::uint8* bytes, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = (juce::uint8) (value >> (8 * i));
    }

    template <typename Operation>
    void processBlocks (const juce::MemoryBlock& key, juce::MemoryBlock& data, Operation operation)
    {
        juce::BlowFish blowFish (key.getData(), (int) key.getSize());
        auto* bytes = static_cast<juce::uint8*> (data.getData());

        // Stops before an incomplete last block, so the data must be padded beforehand for every
        // byte to be enciphered.
        for (size_t offset = 0; offset + 8 <= data.getSize(); offset += 8)
        {
            auto left  = juce::ByteOrder::littleEndianInt (bytes + offset);
            auto right = juce::ByteOrder::littleEndianInt (bytes + offset + 4);
            operation (blowFish, left, right);
            writeLittleEndian (bytes + offset, left);
            writeLittleEndian (bytes + offset + 4, right);
        }
    }
}

PasswordCipher::PasswordCipher()
    : PasswordCipher (juce::String (BuildConfig::cipherKey))
{
}

PasswordCipher::PasswordCipher (const juce::String& keyText)
    : key (keyText.toRawUTF8(), keyText.getNumBytesAsUTF8())
{
}

juce::MemoryBlock PasswordCipher::encipher (const juce::MemoryBlock& plain) const
{
    // Between 1 and 8: 13 bytes get three bytes of value 3, and 16 get a whole block of value 8.
    // Because padding is never left out, the last byte can always tell its length.
    auto padding = (juce::uint8) (8 - plain.getSize() % 8);
    juce::MemoryBlock data (plain);

    for (int i = 0; i < padding; ++i)
        data.append (&padding, 1);

    processBlocks (key, data, [] (juce::BlowFish& b, juce::uint32& l, juce::uint32& r) { b.encrypt (l, r); });
    return data;
}

juce::MemoryBlock PasswordCipher::decipher (const juce::MemoryBlock& enciphered) const
{
    juce::MemoryBlock data (enciphered.getData(), enciphered.getSize() - enciphered.getSize() % 8);
    processBlocks (key, data, [] (juce::BlowFish& b, juce::uint32& l, juce::uint32& r) { b.decrypt (l, r); });

    if (data.getSize() == 0)
        return data;

    auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto padding = (size_t) bytes[data.getSize() - 1];
    // The last byte gives the length, and that many bytes must hold the same value, as in 03 03
    // 03.
    bool validPadding = padding >= 1 && padding <= 8 && padding <= data.getSize();

    for (size_t i = 1; validPadding && i <= padding; ++i)
        validPadding = bytes[data.getSize() - i] == padding;

    if (validPadding)
        data.setSize (data.getSize() - padding);

    return data;
}

juce::String PasswordCipher::encipherText (const juce::String& text) const
{
    auto enciphered = encipher (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    return juce::Base64::toBase64 (enciphered.getData(), enciphered.getSize());
}

bool PasswordCipher::decipherText (const juce::String& base64, juce::String& text) const
{
    text.clear();
    juce::MemoryOutputStream decoded;

    // Even an empty text enciphers to one block of padding, so a value that decodes to no bytes
    // was not made by encipherText().
    if (base64.trim().isEmpty() || ! juce::Base64::convertFromBase64 (decoded, base64.trim())
         || decoded.getDataSize() == 0)
        return false;

    auto plain = decipher (decoded.getMemoryBlock());

    // Bytes that aren't UTF-8 text come from a damaged value, not from a password we stored.
    if (! BoundedParser::isValidUtf8 (plain.getData(), plain.getSize(), false))
        return false;

    text = juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) plain.getSize());
    return true;
}
