#include "engine/import/enc_doc.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<std::uint8_t, 4> kMagicBigEndian = {'S', 'C', 'O', '5'};
constexpr std::array<std::uint8_t, 4> kMagicLittleEndian = {'S', 'C', 'O', 'W'};
}  // namespace

int CEncDoc::byteOrderFromMagic(std::span<const std::uint8_t> start) {
    if (start.size() < kMagicBigEndian.size()) return -1;
    const auto magic = start.first(kMagicBigEndian.size());
    if (std::equal(magic.begin(), magic.end(), kMagicBigEndian.begin())) return 1;
    if (std::equal(magic.begin(), magic.end(), kMagicLittleEndian.begin())) return 0;
    return -1;
}
