// The head records of text symbols: the lyric syllable record, the text-record builders, the upgrades of
// older texts and lyrics (8-bit code-page characters) to UTF-16, and the chord-name head encoding.
// Every reader is bounded by the head it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CKvMsg;

namespace quorbel {

// A lyric syllable's head: a 16-byte header, then n UTF-16LE characters (n at byte 12).
inline constexpr std::size_t kLyricHeaderBytes = 16;
inline constexpr std::size_t kLyricCountOffset = 12;
inline constexpr std::size_t kLyricColourOffset = 8;
inline constexpr std::size_t kMaxHeadBytes = 32767;  // a head's length is a 16-bit signed count

struct LyricRecord {
    std::uint16_t font = 0;
    std::uint16_t style = 0;   // 1 bold, 2 italic, 4 underline
    std::int16_t size = 0;     // points; 0 counts as 13
    std::uint32_t colour = 0;  // read only from a head of at least 12 bytes
    std::u16string text;       // at most the characters the head holds
};
// Null for an empty head; fields the head does not reach stay at their defaults.
std::optional<LyricRecord> readLyricRecord(std::span<const std::uint8_t> head);
std::vector<std::uint8_t> writeLyricRecord(const LyricRecord& record);
// The colour of a lyric's head (bytes 8..11); false when the head is shorter than 12 bytes.
bool setLyricColour(std::vector<std::uint8_t>& head, std::uint32_t colour);

// An item stream for one text (code-page bytes) appended to buffer: alignment, font, style, size, colour,
// an empty 4-byte item, the run without trailer, then three zero bytes. length = L + 27.
int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign, short nFont,
                    unsigned char nStyle, short nSize, unsigned long dwColor, std::string_view text);
// Two texts; the second record starts with a line break. length = L1 + L2 + 55.
int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign1, short nFont1,
                    unsigned char nStyle1, short nSize1, unsigned long dwColor1, std::string_view text1,
                    short nAlign2, short nFont2, unsigned char nStyle2, short nSize2, unsigned long dwColor2,
                    std::string_view text2);

// An older item stream with its runs rewritten: CR LF pairs become CR, the code-page characters become
// UTF-16 with the 8-byte zero trailer. Null when the result would pass kMaxHeadBytes (the caller keeps
// the old head). A head that ends inside an item is cut there.
std::optional<std::vector<std::uint8_t>> convertOldTextHead(std::span<const std::uint8_t> head);
// An older lyric head (n code-page characters after the header) as the current record; null when the
// result would pass kMaxHeadBytes or the head has no header.
std::optional<std::vector<std::uint8_t>> convertOldLyricHead(std::span<const std::uint8_t> head);

// The text of the runs of an item stream in the code page (runs with trailer converted from UTF-16, runs
// without up to their first zero byte), and the largest tag-4 size (0 when none is above 0).
int readTextInfo(std::span<const std::uint8_t> head, std::string& out);

// The chord-name head encoding of a text such as "C#m7(9,11)/Bb" and the fields it sets.
struct ChordNameFields {
    std::uint16_t type = 0;     // root letter index, 7 = blank; unchanged value when the first char is none
    bool typeSet = false;
    std::uint16_t accidental = 0;
    std::uint32_t suffixLength = 0;
    std::int16_t tensions = 0;
    std::int16_t bass = -1;
    std::vector<std::uint8_t> head;  // never longer than the text
};
ChordNameFields encodeChordName(std::string_view text);

}  // namespace quorbel
