#pragma once

#include <cstddef>
#include <cstdint>

/**
    The CRC-32 of zip archives and of our written-file checks (the reflected 0xEDB88320
    polynomial), as zlib's crc32() computes it, with the same running form:
    crc = Crc32::update (crc, data, size), starting from 0.

    Where the processor can multiply without carries (PCLMULQDQ, every x86-64 processor of the
    last decade), 64-byte blocks are folded with it, several times faster than a table; the
    rest goes through zlib.
*/
class Crc32
{
public:
    static uint32_t update (uint32_t crc, const void* data, size_t size) noexcept;

    /** The table-only form, which update() must always agree with. */
    static uint32_t updatePortable (uint32_t crc, const void* data, size_t size) noexcept;

    /** True when update() folds with carry-less multiplication on this processor. */
    static bool isAccelerated() noexcept;

private:
    Crc32() = delete;
};
