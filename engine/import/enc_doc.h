#pragma once

#include <cstdint>
#include <span>

// The reader of a foreign score file, as far as the engine document uses it: the byte order of the file.
// The file's reader and its conversion come with the import itself.
class CEncDoc {
public:
    // Byte order from the file's four-byte magic: 1 for "SCO5" (big-endian), 0 for "SCOW"
    // (little-endian), -1 for anything else (including fewer than four bytes).
    static int byteOrderFromMagic(std::span<const std::uint8_t> start);

    std::int32_t m_bBigEndian = 0;  // 1: multi-byte fields are byte-swapped as they are read
};
