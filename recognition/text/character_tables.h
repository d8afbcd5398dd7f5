// The character tables of the word recogniser in the pattern data: section 0 (a 104-byte header and four
// tables of character statistics, groups, sub-groups and character templates) and the 516-byte character
// model block at the start of section 3. The engine reads them at step 0; the pattern generator
// (tools/patterns) writes them with the writers below. Every record is little-endian, field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/byte_stream.h"
#include "recognition/heads/shape_features.h"

namespace recognition {

inline constexpr std::int32_t kCharacterSection = 0;
inline constexpr std::int32_t kCharacterModelSection = 3;
inline constexpr std::size_t kCharacterHeaderBytes = 104;
inline constexpr std::size_t kCharacterSectionBytes = 514688;  // up to section 1
inline constexpr std::size_t kCharacterTableBytes = kCharacterSectionBytes - kCharacterHeaderBytes;
inline constexpr std::size_t kCharacterStatsBytes = 112;
inline constexpr std::size_t kCharacterGroupBytes = 48;
inline constexpr std::size_t kCharacterSubGroupBytes = 104;
inline constexpr std::size_t kCharacterTemplateBytes = 244;
inline constexpr std::size_t kCharacterModelBytes = 516;
inline constexpr std::size_t kCharacterModelSectionBytes = 710144 - 689024;

inline constexpr std::uint32_t kCharacterLayoutVersion = 1;
inline constexpr std::uint32_t kCharacterHeaderMagic = 0x52484354;  // "TCHR"
// Record markers, checked at step 0.
inline constexpr std::uint32_t kGroupMarker = 0x50524743;     // "CGRP"
inline constexpr std::uint32_t kSubGroupMarker = 0x42555343;  // "CSUB"
inline constexpr std::uint32_t kTemplateMarker = 0x504d5443;  // "CTMP"

inline constexpr std::size_t kCharacterVectorBytes = 96;   // feature vector and aspect values
inline constexpr std::size_t kCharacterAspectBytes = kCharacterVectorBytes - kShapeFeatureBytes;
inline constexpr std::int32_t kStyleBits = 12;             // lyric font codes 0..11
inline constexpr std::int32_t kReferenceLines = 3;         // baseline, x-height line, capital line
inline constexpr std::int32_t kContextMeasures = 5;        // three line offsets, size, width
inline constexpr std::int32_t kModelAlphabet = 27;

// Expected measures of one character, in 1/1024 unless stated. The line's size value is the text's em size
// times 1024 / 1741 (so that 1.7 times it is the em again); its width value is half the em.
struct CharacterStats {
    std::int32_t code = 0;
    std::int32_t sizeRatio = 0;    // size value / span height
    std::int32_t sizeSpread = 0;
    std::int32_t widthRatio = 0;   // width value / span width
    std::int32_t widthSpread = 0;
    // Reference line k lies lineOffset[k] / 1024 span heights above the span's bottom.
    std::array<std::int32_t, kReferenceLines> lineOffset{};
    std::array<std::int32_t, kReferenceLines> lineSpread{};
    // Means and spreads of the context angles (1/1024 radian): bottom below the baseline, top below the
    // x-height line, top below the capital line, size value against height, width value against width.
    std::array<std::int32_t, kContextMeasures> contextMean{};
    std::array<std::int32_t, kContextMeasures> contextSpread{};
    // Ink measure (128 sqrt(black pixels) / height): the first pair for bold text, the second for regular.
    std::int32_t boldInk = 0;
    std::int32_t boldInkSpread = 0;
    std::int32_t regularInk = 0;
    std::int32_t regularInkSpread = 0;
    std::int32_t samples = 0;
};

// A group (third vector) or sub-group (second vector) of the classifier: the range of its children, its
// acceptance limit first + second * 14000 / 1024, and its template as (value, weight class) pairs.
template <std::size_t N>
struct CharacterCluster {
    std::int32_t first = 0;  // first child
    std::int32_t end = 0;    // end of the children (exclusive)
    std::int32_t threshold = 0;
    std::int32_t thresholdSlope = 0;
    std::array<std::uint8_t, 2 * N> feature{};
};
using CharacterGroup = CharacterCluster<kShapeThirdBytes>;
using CharacterSubGroup = CharacterCluster<kShapeSecondBytes>;

struct CharacterTemplate {
    std::int32_t code = 0;
    std::int32_t bias = 0;
    std::uint32_t styles = 0;  // bit k: seen in lyric font code k
    std::array<std::uint8_t, 2 * kCharacterVectorBytes> feature{};
    std::int32_t samples = 0;
};

struct CharacterHeader {
    std::uint32_t magic = kCharacterHeaderMagic;
    std::uint32_t version = kCharacterLayoutVersion;
    std::uint32_t statsCount = 0;
    std::uint32_t groupCount = 0;
    std::uint32_t subGroupCount = 0;
    std::uint32_t templateCount = 0;
};

// The character model block: the alphabet size, the class of every code and the offsets (section positions)
// of the byte tables of 27, 729 and 19683 entries that follow it in section 3.
struct CharacterModel {
    std::uint32_t alphabet = kModelAlphabet;
    std::array<std::uint32_t, 3> tableOffset{};
    std::array<std::uint8_t, 256> classOf{};
};

// Section 0 as records, and the model block.
struct CharacterTableSet {
    CharacterHeader header;
    std::vector<CharacterStats> stats;
    std::vector<CharacterGroup> groups;
    std::vector<CharacterSubGroup> subGroups;
    std::vector<CharacterTemplate> templates;
    CharacterModel model;
};

// Bytes of section 0 the tables take, header included.
std::size_t CharacterSectionSize(const CharacterHeader& header);

void WriteCharacterHeader(platform::ByteWriter& out, const CharacterHeader& header);
void WriteCharacterStats(platform::ByteWriter& out, const CharacterStats& record);
void WriteCharacterGroup(platform::ByteWriter& out, const CharacterGroup& record);
void WriteCharacterSubGroup(platform::ByteWriter& out, const CharacterSubGroup& record);
void WriteCharacterTemplate(platform::ByteWriter& out, const CharacterTemplate& record);
void WriteCharacterModel(platform::ByteWriter& out, const CharacterModel& model);

CharacterHeader ReadCharacterHeader(platform::ByteReader& in);
CharacterStats ReadCharacterStats(platform::ByteReader& in);
// Groups, sub-groups and templates: the marker is checked; a wrong one fails the reader.
CharacterGroup ReadCharacterGroup(platform::ByteReader& in);
CharacterSubGroup ReadCharacterSubGroup(platform::ByteReader& in);
CharacterTemplate ReadCharacterTemplate(platform::ByteReader& in);
CharacterModel ReadCharacterModel(platform::ByteReader& in);

// Section 0 written as one block of unscrambled bytes (header first); the model block likewise.
std::vector<std::uint8_t> WriteCharacterSection(const CharacterTableSet& set);
std::vector<std::uint8_t> WriteCharacterModelBlock(const CharacterModel& model);

// Why a set of tables is unusable, or nullptr: counts beyond the section, ranges that do not tile their
// parents, codes outside the accepted set, duplicate statistics, weight classes beyond the cost table,
// spreads that are not positive.
const char* CheckCharacterTables(const CharacterTableSet& set);

}  // namespace recognition
