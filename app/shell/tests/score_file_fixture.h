// Score files for the tests and the fuzz seeds: offsets of the outer layout and a file turned into one of
// an older version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shell/score_file.h"
#include "engine/model/kv_ctrl_tool.h"

namespace score_file_fixture {

using partivona::kScoreHeaderBytes;
using partivona::kScoreSummaryBytes;

inline std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
inline std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) { return u16At(b, at) | (static_cast<std::uint32_t>(u16At(b, at + 2)) << 16); }

inline constexpr std::size_t kTextAt = 4 + kScoreHeaderBytes;

// A file written now, turned into one of an older version: the header version, and the options record
// without the extra blocks that version did not have (a u16 length and the 1144-byte record come first).
inline std::vector<std::uint8_t> asVersion(std::vector<std::uint8_t> bytes, std::int16_t version) {
    bytes[12] = static_cast<std::uint8_t>(version);
    bytes[13] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(version) >> 8);
    const std::uint16_t n = u16At(bytes, kTextAt);
    const std::size_t summary = kTextAt + 2 + (n > 1 ? n : 0);
    const std::size_t blocksAt = summary + kScoreSummaryBytes + u32At(bytes, summary + 788) + 2 + kOptionsRecordBytes;
    std::size_t drop = 0;
    if (version < kOptionsVersionBlockA) drop += kOptionsBlockABytes;
    if (version < kOptionsVersionBlockB) drop += kOptionsBlockBBytes;
    if (version < kOptionsVersionBlockC) drop += kOptionsBlockCBytes;
    const std::size_t keep = kOptionsBlockABytes + kOptionsBlockBBytes + kOptionsBlockCBytes - drop;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(blocksAt + keep),
                bytes.begin() + static_cast<std::ptrdiff_t>(blocksAt + keep + drop));
    return bytes;
}

}  // namespace score_file_fixture
