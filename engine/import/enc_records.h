// The fixed records of an Encore file, field by field at their file offsets.
//
// Every record is read as stored (little-endian, field by field); a big-endian file then has exactly the
// fields marked converted byte-swapped (swapRecord). Each record kind lists its fields once, in file order
// with their widths and byte-order rule (enc_records.cpp); reading, swapping, the dumps and the size checks
// all walk that one list. Fields marked "carried" are held as stored and interpreted by nobody.
// Code-page texts stay CP932 bytes; their fixed fields need not hold a NUL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {
class ByteReader;
}  // namespace platform

// Header, 194 bytes at offset 0.
struct ENC_HEADER {
    std::array<std::uint8_t, 4> dwMark{};     // 0: "SCOW" or "SCO5"
    std::uint32_t dwSize = 0;                 // 4: converted; 194 or 196
    std::array<std::uint8_t, 32> szTittle{};  // 8: carried text
    std::uint16_t wVersion = 0;               // 40: converted, carried
    std::uint16_t wMemSzK = 0;                // 42: converted, carried
    std::uint16_t wPakCount = 0;              // 44: converted, carried
    std::uint16_t wSysNumb = 0;               // 46: converted, carried
    std::uint16_t wPageNumb = 0;              // 48: converted, carried
    std::uint8_t byInstruPerSys = 0;          // 50
    std::uint8_t byStaffPerSys = 0;           // 51
    std::uint16_t wMeasNumb = 0;              // 52: converted; number of measure chunks
    std::uint8_t byRecStfNo = 0;              // 54
    std::uint8_t bySoloTrkNumb = 0;           // 55
    std::uint8_t byFirstMeasNumType = 0;      // 56: bit 0 clear: the first measure is numbered
    std::uint8_t byIsMeasNumDispInBox = 0;    // 57: 1: numbers in a box
    std::uint8_t byMeasNumDispType = 0;       // 58: 0 none, 1 every byMeasIncNumb measures
    std::uint8_t byMeasIncNumb = 0;           // 59
    std::uint8_t byMeasNumDispOffset = 0;     // 60: bit 7 placement, bits 0-6 distance in staff spaces
    std::uint8_t byTrkNameAndRuler = 0;       // 61
    std::uint8_t byIsViewChanged = 0;         // 62
    std::uint8_t byRestEditStatus = 0;        // 63: rest setting, taken complemented
    std::array<std::uint8_t, 32> byLineRoot{};  // 64
    std::array<std::uint8_t, 32> byPageRoot{};  // 96
    std::array<std::uint8_t, 48> byMeasRoot{};  // 128
    std::uint16_t wMeasInfoEnd = 0;             // 176: converted, carried
    std::array<std::uint8_t, 16> byPrntRoot{};  // 178

    friend bool operator==(const ENC_HEADER&, const ENC_HEADER&) = default;
};

// Track record, 112 bytes; nothing in it is converted.
struct ENC_TRACK {
    std::array<std::uint8_t, 4> dwMark{};       // 0: "TK" and two further bytes
    std::uint32_t dwSize = 0;                   // 4
    std::array<std::uint8_t, 32> szName{};      // 8: name of the track's first staff
    std::uint8_t byReserved1 = 0;               // 40
    std::uint8_t byStaffNum = 0;                // 41: staves of the track, 1 to 4
    std::uint8_t byBreakBarLine = 0;            // 42: how bar lines join the staves
    std::uint16_t wPlayF = 0;                   // 43
    std::int8_t byKey = 0;                      // 45: key word of the track's staves
    std::uint8_t bySolo = 0;                    // 46
    std::uint8_t byReserved3 = 0;               // 47
    std::array<std::uint8_t, 4> byBracket{};    // 48: per staff: two brackets of a 2-bit kind and place
    std::array<std::uint8_t, 4> byClef{};       // 52: per staff: clef code
    std::array<std::uint8_t, 4> bySize{};       // 56
    std::array<std::uint8_t, 8> byCharnel{};    // 60: MIDI channels
    std::array<std::uint8_t, 8> byInstrument{}; // 68: programs
    std::array<std::uint8_t, 8> byVolume{};     // 76
    std::uint8_t byReserved4 = 0;               // 84: staff type
    std::uint8_t byDeviceID = 0;                // 85
    std::uint8_t byBankID = 0;                  // 86
    std::uint8_t byIsRoland = 0;                // 87
    std::array<std::uint8_t, 24> byUnKnown{};   // 88

    friend bool operator==(const ENC_TRACK&, const ENC_TRACK&) = default;
};

// Page record: the first 34 bytes of a "PAGE" chunk, tag and size included.
struct ENC_PAGE {
    std::array<std::uint8_t, 4> dwMark{};   // 0: "PAGE"
    std::uint32_t dwSize = 0;               // 4: converted; bytes after this field
    std::uint16_t wStartLineNo = 0;         // 8: converted
    std::uint16_t wLineNumb = 0;            // 10: converted
    std::uint16_t wMoreInfFlag = 0;         // 12: converted
    std::uint16_t wMoreInfSize = 0;         // 14: converted
    std::uint32_t dwReserved = 0;           // 16: converted
    std::uint16_t wStaffNumb = 0;           // 20: converted
    std::array<std::uint8_t, 12> byNone{};  // 22

    friend bool operator==(const ENC_PAGE&, const ENC_PAGE&) = default;
};

// System record: the first 34 bytes of a "LINE" chunk; staff records follow inside the chunk.
struct ENC_LINE {
    std::array<std::uint8_t, 4> dwMark{};  // 0: "LINE"
    std::uint32_t dwSize = 0;              // 4: converted; bytes after this field, staff records included
    std::uint16_t wPageNo = 0;             // 8: converted; zero-based page of the system
    std::uint16_t wX = 0;                  // 10: converted; page x of the system
    std::uint16_t wY = 0;                  // 12: converted
    std::uint16_t wRevX = 0;               // 14: converted
    std::uint16_t wActiveX = 0;            // 16: converted
    std::uint16_t wStartMeasNo = 0;        // 18: converted; zero-based first measure
    std::uint16_t wMeasNumb = 0;           // 20: converted; measures in the system
    std::uint16_t wStuffNumb = 0;          // 22: converted
    std::uint8_t byPakzaDispNo = 0;        // 24
    std::uint8_t byEnhaF = 0;              // 25
    std::uint32_t dwReserved = 0;          // 26: converted
    std::uint32_t dwlpStf = 0;             // 30: converted

    friend bool operator==(const ENC_LINE&, const ENC_LINE&) = default;
};

// Staff record, 30 bytes, one per staff of a system.
struct ENC_STAFF {
    std::uint8_t byStaffSizeNo = 0;            // 0
    std::uint8_t byClef = 0;                   // 1
    std::uint8_t byEnha = 0;                   // 2: key at the system start: 0 none, 1-7 flats, 8+ (v-7) sharps
    std::uint8_t byStaffNo = 0;                // 3
    std::uint8_t byChordLabel = 0;             // 4: chord-row height in half staff spaces, from 2
    std::uint8_t bySongLabel = 0;              // 5
    std::uint8_t byState = 0;                  // 6: bit 0 set: shown
    std::array<std::uint8_t, 2> byReserved{};  // 7
    std::uint8_t byTrkNo = 0;                  // 9
    std::uint16_t wLnWd = 0;                   // 10: converted
    std::uint16_t wReserved = 0;               // 12: converted
    std::uint16_t wDoY = 0;                    // 14: converted
    std::uint16_t wHt = 0;                     // 16: converted
    std::uint16_t wY = 0;                      // 18: converted; page y of the staff
    std::uint16_t wY1 = 0;                     // 20: converted
    std::array<std::int8_t, 8> bySongPos{};    // 22: heights of the eight lyric lines, half staff spaces

    friend bool operator==(const ENC_STAFF&, const ENC_STAFF&) = default;
};

// Measure record, 62 bytes at the start of a "MEAS" chunk.
struct ENC_MEAS {
    std::array<std::uint8_t, 4> dwMark{};       // 0: "MEAS"
    std::uint32_t dwNotesSize = 0;              // 4: converted; bytes of symbol data after the record
    std::uint16_t wTempo = 0;                   // 8: converted
    std::uint8_t byChPak = 0;                   // 10: 'c' common time, 'C' cut time
    std::uint8_t byPad11 = 0;                   // 11
    std::uint16_t wPakLen = 0;                  // 12: converted
    std::uint16_t wMeasLen = 0;                 // 14: converted; measure length in x units
    std::uint8_t byPak1 = 0;                    // 16: time signature numerator
    std::uint8_t byPak2 = 0;                    // 17: denominator
    std::uint8_t byReserved0 = 0;               // 18
    std::uint8_t byPakArea = 0;                 // 19: x offset of the note area
    std::uint8_t byLeftBar = 0;                 // 20
    std::uint8_t byRightBar = 0;                // 21
    std::uint8_t byBoldaSymbol = 0;             // 22: measure, pickup and ending flags
    std::uint8_t byBoldaValue = 0;              // 23: ending numbers 1-6 in bits 0-5
    std::uint16_t wMeasDistance = 0;            // 24: converted; measure width in x units
    std::uint8_t byReserved1 = 0;               // 26: ending geometry
    std::uint8_t byReserved2 = 0;               // 27: ending geometry
    std::uint32_t dwMeasPosX = 0;               // 28: converted
    std::uint16_t wLogWd = 0;                   // 32: converted
    std::uint8_t byCodaSymbol = 0;              // 34: jump text or sign
    std::uint8_t byCodaPosY = 0;                // 35
    std::uint16_t dwCodaPosX = 0;               // 36: converted (its 16 low bits); x of the jump text
    std::array<std::uint8_t, 2> byCodaPosXHigh{};  // 38: the field's upper bytes, carried
    std::uint16_t byLineRoot = 0;               // 40: converted; nonzero: width used by AbsXToMeasX
    std::array<std::uint8_t, 3> byReserved3{};  // 42: bytes 0 and 2: ending geometry
    std::uint8_t byRtFixDisp = 0;               // 45: set by the reader (run rule)
    std::array<std::uint8_t, 16> byReserved4{}; // 46

    friend bool operator==(const ENC_MEAS&, const ENC_MEAS&) = default;
};

// One text line of the title block; the text begins at offset 32. Subtitle lines hold 64 bytes of text,
// copyright lines 128.
template <std::size_t TextBytes>
struct ENC_TITLETEXT {
    std::array<std::uint8_t, 10> byReserved1{};  // 0
    std::uint16_t wFontNo = 0;                   // 10: converted; Encore font index
    std::uint16_t wFontHt = 0;                   // 12: converted; height
    std::uint16_t wStyle = 0;                    // 14: converted; style in the first byte
    std::uint16_t wAlign = 0;                    // 16: converted; alignment
    std::array<std::uint8_t, 3> byReserved2{};   // 18
    std::uint8_t byAttribute = 0;                // 21: passed on by the converter
    std::uint16_t wFirstPage = 0;                // 22: converted; first page of a repeated text
    std::uint16_t wPageStep = 0;                 // 24: converted; page step of a repeated text
    std::array<std::uint8_t, 6> byReserved3{};   // 26
    std::array<std::uint8_t, TextBytes> szText{};  // 32: NUL-terminated text

    friend bool operator==(const ENC_TITLETEXT&, const ENC_TITLETEXT&) = default;
};
using ENC_SUBTITTLE = ENC_TITLETEXT<64>;   // 96 bytes
using ENC_COPYRIGHT = ENC_TITLETEXT<128>;  // 160 bytes

// Title block: the body of a "TITL" chunk of exactly 2426 bytes.
struct ENC_TITLE {
    std::array<ENC_SUBTITTLE, 14> Subtitle{};    // 0: title lines 0-9, page header 10-11, footer 12-13
    std::array<ENC_COPYRIGHT, 6> Copyright{};    // 1344
    std::array<std::uint16_t, 45> wField{};      // 2304: converted; 41-44 spacing factors
    std::array<std::uint8_t, 32> byKept{};       // 2394: bytes 12-26 document settings

    friend bool operator==(const ENC_TITLE&, const ENC_TITLE&) = default;
};

// One run of a text entry: where it starts in the string and its sub-text entry.
struct ENC_TEXTPOS {
    std::uint16_t wPos = 0;
    std::uint16_t wProperty = 0;

    friend bool operator==(const ENC_TEXTPOS&, const ENC_TEXTPOS&) = default;
};

// One font run of a text entry.
struct ENC_SUBTEXT {
    std::uint16_t wFontNo = 0;
    std::uint16_t wFontHt = 0;
    std::uint16_t wReserved3 = 0;  // style in the first byte

    friend bool operator==(const ENC_SUBTEXT&, const ENC_SUBTEXT&) = default;
};

// One entry of the "TEXT" chunk; all its 16-bit values are converted. The counts are those of the arrays
// held (cut to what the entry holds).
struct ENC_TEXTDATA {
    std::uint16_t wTextSize = 0;   // bytes of the entry after this field, as stored
    std::uint16_t wReserved1 = 0;  // number of position pairs
    std::uint16_t wReserved2 = 0;  // number of sub-text entries
    std::vector<ENC_TEXTPOS> pPos;
    std::vector<ENC_SUBTEXT> pSubText;
    std::string szString;          // CP932 bytes, without a final character 4
    std::uint16_t nStringLen = 0;  // length of the string as stored, a final character 4 included

    friend bool operator==(const ENC_TEXTDATA&, const ENC_TEXTDATA&) = default;
};

namespace quorbel::enc {

inline constexpr std::size_t kHeaderBytes = 194;
inline constexpr std::size_t kTrackBytes = 112;
inline constexpr std::size_t kPageBytes = 34;
inline constexpr std::size_t kLineBytes = 34;
inline constexpr std::size_t kStaffBytes = 30;
inline constexpr std::size_t kMeasBytes = 62;
// Versions from 0x400 on store records this reader does not know (a track entry of version 0x420 holds
// 2,158 bytes, not 112): such a file is refused before its tracks are read.
inline constexpr std::uint16_t kFirstUnreadableVersion = 0x400;
inline constexpr bool isReadableVersion(std::uint16_t wVersion) { return wVersion < kFirstUnreadableVersion; }
inline constexpr std::size_t kSymbolHeaderBytes = 10;
// Files of version 3 (wVersion 0x300 to 0x3FF) store a symbol without its colour word: an 8-byte header, then
// the same data part as later files.
inline constexpr std::size_t kSymbolHeaderBytesVersion3 = 8;
inline constexpr std::size_t symbolHeaderBytes(std::uint16_t wVersion) {
    return (wVersion >> 8) == 3 ? kSymbolHeaderBytesVersion3 : kSymbolHeaderBytes;
}
inline constexpr std::size_t kTitleBytes = 2426;
inline constexpr std::size_t kColorBytes = 174;

std::uint16_t swap16(std::uint16_t v);
std::uint32_t swap32(std::uint32_t v);

// Reads one record as stored; false (and the reader failed) when it does not fit.
bool readRecord(platform::ByteReader& in, ENC_HEADER& r);
bool readRecord(platform::ByteReader& in, ENC_TRACK& r);
bool readRecord(platform::ByteReader& in, ENC_PAGE& r);
bool readRecord(platform::ByteReader& in, ENC_LINE& r);
bool readRecord(platform::ByteReader& in, ENC_STAFF& r);
bool readRecord(platform::ByteReader& in, ENC_MEAS& r);
bool readRecord(platform::ByteReader& in, ENC_TITLE& r);

// Byte-swaps the fields that a big-endian file stores in its own order.
void swapRecord(ENC_HEADER& r);
void swapRecord(ENC_TRACK& r);
void swapRecord(ENC_PAGE& r);
void swapRecord(ENC_LINE& r);
void swapRecord(ENC_STAFF& r);
void swapRecord(ENC_MEAS& r);
void swapRecord(ENC_TITLE& r);

// Appends one line per field: "name: value" (texts quoted, control bytes escaped, CP932 bytes as stored).
void dumpRecord(const ENC_HEADER& r, std::string& s);
void dumpRecord(const ENC_TRACK& r, std::string& s);
void dumpRecord(const ENC_PAGE& r, std::string& s);
void dumpRecord(const ENC_LINE& r, std::string& s);
void dumpRecord(const ENC_STAFF& r, std::string& s);
void dumpRecord(const ENC_MEAS& r, std::string& s);
void dumpRecord(const ENC_TITLE& r, std::string& s);
void dumpRecord(const ENC_TEXTDATA& r, std::string& s);
// A code-page text as a quoted dump value.
void dumpText(std::span<const std::uint8_t> text, std::string& s);

// Swaps the 16- and 32-bit fields of a symbol's data part that a big-endian file stores in its own
// order, by the symbol's kind (high nibble of byType_Voice) and byKind. Only fields that lie wholly
// inside the data are touched.
void swapSymbolData(std::uint8_t kind, std::uint8_t byKind, std::span<std::uint8_t> data);

// Swaps the colour block's converted value (16 bits at offset 0) when it lies inside the bytes copied.
void swapColorBlock(std::span<std::uint8_t> copied);

// One text entry from the chunk body from the entry's first byte on; the entry spans wTextSize + 2 bytes
// (cut to the body). The counts are cut to the arrays that fit in the entry, the string ends at the
// entry's end at the latest, a final character 4 is dropped. swapped: the entry's 16-bit values are
// byte-swapped. The next entry begins wTextSize + 2 bytes further on.
ENC_TEXTDATA parseTextEntry(std::span<const std::uint8_t> rest, bool swapped);

}  // namespace quorbel::enc
