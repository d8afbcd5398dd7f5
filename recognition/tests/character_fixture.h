// Small character tables for the word recogniser's tests: a valid set with a few characters, placed into an
// otherwise empty pattern buffer the way the generator places the real ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/frame/pattern_data.h"
#include "recognition/heads/templates.h"
#include "recognition/text/character_tables.h"

namespace recognition::testing {

// One group, one sub-group, one template per code; every value 0 with weight class 10, limits wide open.
inline CharacterTableSet SmallCharacterTables(const std::vector<std::uint8_t>& codes) {
    CharacterTableSet set;
    for (std::uint8_t code : codes) {
        CharacterStats s;
        s.code = code;
        s.sizeRatio = s.widthRatio = 1024;
        s.sizeSpread = s.widthSpread = 100;
        s.lineSpread = {100, 100, 100};
        s.contextSpread = {100, 100, 100, 100, 100};
        s.boldInk = 60;
        s.regularInk = 40;
        s.boldInkSpread = s.regularInkSpread = 10;
        set.stats.push_back(s);
        CharacterTemplate t;
        t.code = code;
        t.bias = 0;
        t.styles = 1;
        for (std::size_t k = 1; k < t.feature.size(); k += 2) t.feature[k] = 10;
        set.templates.push_back(t);
    }
    CharacterSubGroup sub;
    sub.first = 0;
    sub.end = static_cast<std::int32_t>(codes.size());
    sub.threshold = 1 << 20;
    for (std::size_t k = 1; k < sub.feature.size(); k += 2) sub.feature[k] = 10;
    set.subGroups.push_back(sub);
    CharacterGroup group;
    group.first = 0;
    group.end = 1;
    group.threshold = 1 << 20;
    for (std::size_t k = 1; k < group.feature.size(); k += 2) group.feature[k] = 10;
    set.groups.push_back(group);
    set.header.statsCount = static_cast<std::uint32_t>(set.stats.size());
    set.header.groupCount = 1;
    set.header.subGroupCount = 1;
    set.header.templateCount = static_cast<std::uint32_t>(set.templates.size());
    set.model.tableOffset = {516, 516 + 27, 516 + 27 + 729};
    return set;
}

// A whole pattern buffer holding the set in section 0 and its model block at the start of section 3, each
// section scrambled with the key. The bytes of section 0 can be replaced before scrambling.
inline std::vector<std::uint8_t> PatternWithCharacters(const std::vector<std::uint8_t>& section0,
                                                       const std::vector<std::uint8_t>& model) {
    std::vector<std::uint8_t> buffer(kPatternBufferBytes, 0);
    std::copy(section0.begin(), section0.begin() + static_cast<std::ptrdiff_t>(std::min(section0.size(), kCharacterSectionBytes)),
              buffer.begin());
    std::copy(model.begin(), model.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kTemplateSectionStart[3]));
    for (std::size_t s = 0; s < kTemplateSectionStart.size(); ++s) {
        const std::size_t start = kTemplateSectionStart[s];
        const std::size_t end = s + 1 < kTemplateSectionStart.size() ? kTemplateSectionStart[s + 1] : kPatternBufferBytes;
        ScrambleSectionBytes(std::span<std::uint8_t>(buffer.data() + start, end - start), 0);
    }
    return buffer;
}

inline std::vector<std::uint8_t> PatternWithCharacters(const CharacterTableSet& set) {
    return PatternWithCharacters(WriteCharacterSection(set), WriteCharacterModelBlock(set.model));
}

}  // namespace recognition::testing
