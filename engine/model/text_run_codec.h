// The text run of a rich-text symbol's head (the item stream of text_item_stream.h) and the lyric
// record, converted from and to plain character records. No editor is involved: the program's rich-edit
// adapters read a character record per character of the editor and write the decoded pieces back, and the
// imports write their texts through the same encoder.
//
// Run layout: tag 1 alignment, 2 font number, 3 effect bits, 4 size in points, 5 colour, 7 position (x, y
// in page units at 100 % zoom), 9 space after in points, 10 line change; 6 a group: u16 n, then n bytes,
// UTF-16 characters followed by an 8-byte trailer (six zeros, character set, pitch and family), or without
// that trailer code-page bytes. Every character is written as a group of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/model/text_records.h"

namespace quorbel {

// Paragraph alignment codes of a run.
inline constexpr std::int16_t kRunAlignLeft = -2;
inline constexpr std::int16_t kRunAlignRight = -1;
inline constexpr std::int16_t kRunAlignCentre = 1;

inline constexpr std::uint8_t kEffectBold = 1;
inline constexpr std::uint8_t kEffectItalic = 2;
inline constexpr std::uint8_t kEffectUnderline = 4;
inline constexpr std::uint8_t kEffectMask = kEffectBold | kEffectItalic | kEffectUnderline;

inline constexpr char16_t kRunParagraphBreak = 13;  // a paragraph ends with CR
inline constexpr std::size_t kRunCharGroupBytes = 10;  // n of one character's group: the unit and the trailer
// A syllable's characters: the editor's record buffer holds 16 + 2 x 118 bytes (and the count is one byte).
inline constexpr std::size_t kMaxLyricChars = 118;

// The format of one character as a run stores it (size in points at 100 % zoom).
struct RunCharFormat {
    std::int16_t align = kRunAlignLeft;
    std::uint16_t font = 0;
    std::uint8_t effects = 0;
    std::int16_t size = 0;
    std::uint32_t colour = 0;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    bool operator==(const RunCharFormat&) const = default;
};

// One character of an editor, as the encoder takes it.
struct RunChar {
    char16_t ch = 0;
    RunCharFormat format;
    std::int16_t x = 0;  // position in the editor, page units at 100 % zoom
    std::int16_t y = 0;
    std::optional<std::int16_t> gap;  // the paragraph's space after in points; unknown to a version-1 editor
};

// The run of the characters in order; empty for no characters; null when it would pass kMaxHeadBytes
// (a head's length is a signed 16-bit count). vertical: a new column (another x) is the line change.
std::optional<std::vector<std::uint8_t>> encodeTextRun(std::span<const RunChar> chars, bool vertical);

// A stretch of characters in one format, in run order.
struct RunPiece {
    RunCharFormat format;        // charSet and pitchAndFamily are meaningful only when trailer is set
    bool trailer = false;        // the group carried them; otherwise take them from the font table
    std::optional<std::int16_t> gap;  // the last tag-9 value before the piece
    std::u16string text;         // trailerless groups converted from the code page up to their first NUL
};

// The pieces of a stored run. Unknown tags are single bytes; tag 7 and 10 are skipped; an item cut by the
// end of the run ends the walk (what came before is kept).
std::vector<RunPiece> decodeTextRun(std::span<const std::uint8_t> run);

// Size conversions between an editor's height in twips at a zoom (percent, above 0) and stored points.
std::int16_t runPointsFromTwips(std::int32_t twipsAtZoom, std::int32_t zoom);
std::int32_t runTwipsFromPoints(std::int32_t points, std::int32_t zoom);

// A lyric record as the editors read it: null when shorter than the 16-byte header.
std::optional<LyricRecord> decodeLyricRecord(std::span<const std::uint8_t> record);
// The editors' record: empty for an empty text; null when the text has more than kMaxLyricChars characters.
std::optional<std::vector<std::uint8_t>> encodeLyricRecord(const LyricRecord& record);

}  // namespace quorbel
