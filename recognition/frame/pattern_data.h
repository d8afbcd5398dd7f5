// Layout of the deciphered recognition pattern data that the application hands to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace recognition {

inline constexpr std::size_t kPatternBufferBytes = 720512;
inline constexpr std::size_t kPatternHeaderOffset = 0;                 // table counts of the character templates
inline constexpr std::size_t kPatternHeaderBytes = 104;
inline constexpr std::size_t kPatternCharacterTemplatesOffset = 104;   // up to the direction table
inline constexpr std::size_t kPatternDirectionTableOffset = 514688;
inline constexpr std::size_t kPatternDirectionTableBytes = 131072;
inline constexpr std::size_t kPatternTemplateSectionOffset = 645888;   // template header and tables
inline constexpr std::size_t kPatternCharacterModelOffset = 689024;
inline constexpr std::size_t kPatternCharacterModelBytes = 516;
inline constexpr std::size_t kPatternCostTableOffset = 710144;
inline constexpr std::size_t kPatternCostTableBytes = 10240;

// Whether the pattern data is present and complete; readers of the data fail the page with "error" when
// it is not (a missing or short buffer would otherwise be read past its end).
inline bool PatternDataUsable(std::span<const std::uint8_t> pattern) {
    return pattern.data() != nullptr && pattern.size() >= kPatternBufferBytes;
}

// The bytes offset .. offset + size - 1 of the pattern data, or an empty span when they lie outside it.
inline std::span<const std::uint8_t> PatternSection(std::span<const std::uint8_t> pattern, std::size_t offset,
                                                    std::size_t size) {
    if (pattern.data() == nullptr || offset > pattern.size() || size > pattern.size() - offset) return {};
    return pattern.subspan(offset, size);
}

}  // namespace recognition
