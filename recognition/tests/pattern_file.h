// The generated pattern data of the build (tools/patterns), for the tests that need real tables.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "recognition/frame/pattern_data.h"

namespace recognition::testing {

// The whole buffer, or empty when the build has not generated it (no Qt: the tests using it skip).
inline std::vector<std::uint8_t> LoadPatternFile() {
#ifdef PARTIVONA_PATTERN_FILE
    std::ifstream in(PARTIVONA_PATTERN_FILE, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() == kPatternBufferBytes) return data;
#endif
    return {};
}

}  // namespace recognition::testing
