// The generated pattern data of the build (tools/patterns), for the tests that need real tables.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "recognition/frame/pattern_data.h"

namespace recognition::testing {

// The whole buffer as the build generated it. A test that needs it asserts its size: a missing or damaged
// file is a broken build, never a reason to skip.
inline std::vector<std::uint8_t> LoadPatternFile() {
#ifdef PARTIVONA_PATTERN_FILE
    std::ifstream in(PARTIVONA_PATTERN_FILE, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#else
    return {};  // built without the tools module, which generates it
#endif
}

}  // namespace recognition::testing
