#include "platform/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
    std::vector<unsigned char> randomBytes (size_t size)
    {
        std::mt19937 generator (20261214);
        std::vector<unsigned char> bytes (size);

        for (auto& b : bytes)
            b = (unsigned char) generator();

        return bytes;
    }
}

// The folded form must give zlib's value for every length (below, at and around the 64-byte
// blocks and the 16-byte tail), every alignment and any running CRC it continues from.
TEST (Crc32, AgreesWithZlibForEveryLengthAlignmentAndStart)
{
    const auto bytes = randomBytes (300000);

    for (size_t length : { 0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 1000, 4097, 65536, 262143 })
    {
        for (size_t offset : { 0, 1, 7, 8, 15 })
        {
            for (uint32_t start : { 0u, 0xffffffffu, 0x12345678u })
            {
                const auto expected = (uint32_t) crc32_z (start, bytes.data() + offset, length);
                ASSERT_EQ (expected, Crc32::update (start, bytes.data() + offset, length))
                    << "length " << length << ", offset " << offset << ", start " << start;
            }
        }
    }
}

TEST (Crc32, PiecesOfAnySizeGiveTheWholeValue)
{
    const auto bytes = randomBytes (100000);
    const auto whole = (uint32_t) crc32_z (0, bytes.data(), bytes.size());

    for (size_t piece : { 1, 13, 64, 100, 4096, 65537 })
    {
        uint32_t crc = 0;

        for (size_t at = 0; at < bytes.size(); at += piece)
            crc = Crc32::update (crc, bytes.data() + at, std::min (piece, bytes.size() - at));

        EXPECT_EQ (whole, crc) << "pieces of " << piece;
    }

    // The known value of a standard check string.
    const char check[] = "123456789";
    EXPECT_EQ (0xcbf43926u, Crc32::update (0, check, 9));
}
