#pragma once

#include <juce_core/juce_core.h>

/**
    The cipher of the stored password and the product cache: Blowfish in ECB mode with the
    build-time key text, PKCS#5 padding, the two 32-bit halves of each block in little-endian byte
    order, and standard Base64 around it.
*/
class PasswordCipher
{
public:
    /** Uses the build-time key text. */
    PasswordCipher();

    /** Uses another key (tests, tools). */
    explicit PasswordCipher (const juce::String& keyText);

    /** Pads and enciphers the bytes. */
    juce::MemoryBlock encipher (const juce::MemoryBlock& plain) const;

    /** Deciphers whole blocks and drops the padding when it is valid; when it is not, the
        deciphered bytes are returned as they are. Bytes after the last whole block are ignored. */
    juce::MemoryBlock decipher (const juce::MemoryBlock& enciphered) const;

    /** The UTF-8 bytes of the text, enciphered, as Base64. */
    juce::String encipherText (const juce::String& text) const;

    /** Reverses encipherText. Returns false (and an empty text) when the Base64 yields no bytes. */
    bool decipherText (const juce::String& base64, juce::String& text) const;

private:
    juce::MemoryBlock key;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PasswordCipher)
};
