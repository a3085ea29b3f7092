#include <gtest/gtest.h>

#include "settings/PasswordCipher.h"

#include <juce_cryptography/juce_cryptography.h>

using juce::String;

TEST (PasswordCipher, PadsEveryLengthToWholeBlocks)
{
    PasswordCipher cipher;

    struct Case { const char* password; int blocks; };
    const Case cases[] = { { "", 1 }, { "1234567", 1 }, { "12345678", 2 }, { "p\xc3\xa4ssw\xc3\xb6rd-l\xc3\xa4nger", 3 } };

    for (auto& c : cases)
    {
        auto text = String::fromUTF8 (c.password);
        auto enciphered = cipher.encipherText (text);

        juce::MemoryOutputStream raw;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (raw, enciphered));
        EXPECT_EQ ((int) raw.getDataSize(), c.blocks * 8) << c.password;

        String back;
        EXPECT_TRUE (cipher.decipherText (enciphered, back));
        EXPECT_EQ (back, text);
    }

    // The empty password is one block of eight padding bytes: twelve Base64 characters.
    EXPECT_EQ (cipher.encipherText ({}).length(), 12);
}

TEST (PasswordCipher, UsesLittleEndianHalves)
{
    // Expected bytes computed independently: Blowfish with key "TESTKEY", big-endian halves,
    // then each 32-bit half byte-swapped, i.e. the halves read and written little-endian.
    PasswordCipher cipher ("TESTKEY");
    juce::BlowFish reference ("TESTKEY", 7);

    const juce::uint8 plain[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    juce::uint32 left = 0x04030201, right = 0x08070605;    // the halves as a little-endian machine reads them
    reference.encrypt (left, right);

    auto enciphered = cipher.encipher (juce::MemoryBlock (plain, 8));
    ASSERT_EQ (enciphered.getSize(), 16u);
    auto* bytes = static_cast<const juce::uint8*> (enciphered.getData());
    EXPECT_EQ (bytes[0], (juce::uint8) (left & 0xff));
    EXPECT_EQ (bytes[3], (juce::uint8) (left >> 24));
    EXPECT_EQ (bytes[4], (juce::uint8) (right & 0xff));
    EXPECT_EQ (bytes[7], (juce::uint8) (right >> 24));
}

TEST (PasswordCipher, RejectsTextWithoutBytesAndKeepsBadPadding)
{
    PasswordCipher cipher;
    String text = "left over";
    EXPECT_FALSE (cipher.decipherText ({}, text));
    EXPECT_EQ (text, String());
    EXPECT_FALSE (cipher.decipherText ("!!!", text));

    // A block whose padding is invalid is returned as it is.
    juce::MemoryBlock block ("ABCDEFGH", 8);
    auto enciphered = cipher.encipher (block);
    juce::MemoryBlock firstOnly (enciphered.getData(), 8);
    EXPECT_EQ (cipher.decipher (firstOnly), block);
}
