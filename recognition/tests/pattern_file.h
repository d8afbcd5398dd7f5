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
    // Read whole, in one call: the file is 0.7 MB, and a byte at a time through a stream iterator costs
    // milliseconds.
    std::ifstream in(PARTIVONA_PATTERN_FILE, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
#else
    return {};  // built without the tools module, which generates it
#endif
}

}  // namespace recognition::testing
