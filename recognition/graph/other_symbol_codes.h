// Codes of the other symbols and the services of the other-symbol table that the relations pass and the
// assembly of the whole score read: code classes, places on a staff, clef reference lines, dots and time
// signatures.
//
// Codes the engine gives a role (the rest are classified and recorded like any other):
//   41, 42, 68, 69  flags meeting the stem at the box top (1, 2, 3, 4 flags)
//   43, 44, 70, 71  flags meeting the stem at the box bottom (1, 2, 3, 4 flags)
//   45 flat, 46 sharp, 47 natural, 73 double flat, 74 double sharp, 101, 102 other accidentals
//   48 dot (also the dot of a staccato or of a bar mark; the relations decide)
//   49 marcato, 50 staccato, 51 fermata, 52 tenuto above, 81 tenuto below
//   rests: 109 breve, 57 whole, 56 half, 55 quarter, 54 eighth, 53 16th, 82 32nd; one dot 700..706, two 710..716,
//     three 720..726 (in the order 109, 57, 56, 55, 54, 53, 82)
//   58 G clef, 59 C clef, 60 F clef
//   118 bar mark (the two dots of a repeat sign)
//   300..307 dynamics ppp, pp, p, mp, mf, f, ff, fff
//   402..409, 412, 416 digits 2..9, 12, 16 of stacked time signatures (410, 411, 413..415 kept as they come)
//   490 common time, 491 cut time, 1001..1999 time signatures (code - 1000) / 10 over 2^((code - 1000) mod 10)
//   500 + n, 510 + n key signatures of n sharps, of n flats
//   2001 and up: junk classes (letters, slur pieces, beam ends), never entered in the graph
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

inline constexpr std::int32_t kCodeDot = 48;
inline constexpr std::int32_t kCodeFlat = 45;
inline constexpr std::int32_t kCodeSharp = 46;
inline constexpr std::int32_t kCodeNatural = 47;
inline constexpr std::int32_t kCodeSixteenthRest = 53;
inline constexpr std::int32_t kCodeEighthRest = 54;
inline constexpr std::int32_t kCodeQuarterRest = 55;
inline constexpr std::int32_t kCodeTrebleClef = 58;
inline constexpr std::int32_t kCodeAltoClef = 59;
inline constexpr std::int32_t kCodeBassClef = 60;
inline constexpr std::int32_t kCodeBarMark = 118;
inline constexpr std::int32_t kCodeCommonTime = 490;
inline constexpr std::int32_t kCodeCutTime = 491;
inline constexpr std::int32_t kCodeSharpKeys = 500;  // + number of sharps
inline constexpr std::int32_t kCodeFlatKeys = 510;   // + number of flats
inline constexpr std::int32_t kCodeRejected = 2000;  // a classification entry removed at once
inline constexpr std::int32_t kCodeFirstJunk = 2001;
inline constexpr std::int32_t kCodeJunkBeamEnd = 2003;  // the end of an erased beam

// A key signature: the natural that cancels one, or 1 to 7 sharps or flats.
inline bool isKeySignature(std::int32_t code) {
    return code == kCodeNatural || (code >= kCodeSharpKeys && code <= kCodeSharpKeys + 7) ||
           (code >= kCodeFlatKeys && code <= kCodeFlatKeys + 7);
}

// A rest, plain or dotted.
inline bool isRestCode(std::int32_t code) {
    return code == 53 || code == 54 || code == 55 || code == 56 || code == 57 || code == 82 || code == 109 ||
           (code >= 700 && code <= 706) || (code >= 710 && code <= 716) || (code >= 720 && code <= 726);
}

// The classes of codes the relations pass asks about.
enum class SymbolClass {
    Dot,
    DotPartner,       // rests, plain or dotted
    HeadMark,
    Accidental,
    BarMark,
    LinkedFlag,       // flags linked at step 94 (the four-flag codes take no part)
    LineCheckedRest,  // rests checked against the staff lines
    KeySignature,
    Clef,
    Dynamics,
    ChordOverlap,     // symbols tested against chord-symbol characters
    ClefKeyOrTime,
};

bool CodeInClass(SymbolClass symbolClass, std::int32_t code);

// Box of a live record; a dropped record or an index outside the table is an internal failure.
struct OtherSymbolBox {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
OtherSymbolBox GetOtherSymbolBox(const RecognitionContext& ctx, std::int32_t index);
std::int32_t GetOtherSymbolCode(const RecognitionContext& ctx, std::int32_t index);
// Indexes of the live records whose code is in the class, in table order.
std::vector<std::int32_t> CollectOtherSymbols(const RecognitionContext& ctx, SymbolClass symbolClass);

// Staff nearest to (reference y, box middle x) and the staff position there; no staff: (-1, 10, 0).
struct OtherSymbolPlace {
    std::int32_t staff = -1;
    std::int32_t position = 10;  // half spaces, -4 top line .. 4 bottom line
    std::int32_t remainder = 0;
};
OtherSymbolPlace GetOtherSymbolPlace(const RecognitionContext& ctx, std::int32_t index);
// 2 for 58, -2 for 60; for 59 the staff position of the box centre made even (an odd position moves up when
// its remainder is at most 0, else down). Any other code is an internal failure.
std::int32_t GetClefReferenceLine(const RecognitionContext& ctx, std::int32_t index);
// How far, in spacings, a clef's box from `top` to `bottom` spacings below the middle line (negative above) stands
// from the nearest height its kind is printed at: a treble clef's box is centred on the middle line; a bass clef
// hangs from the top line, its box centred half a spacing above the middle line in the shorter music fonts and
// lower in the taller ones, so its top at the top line counts as well; a C clef's box is centred on the line it
// marks as middle C (the middle line for the alto clef, the fourth line for the tenor clef). Any other code is
// an internal failure.
double ClefHeightOffset(std::int32_t clefCode, double top, double bottom);
// Whether a key signature whose first member stands at firstPosition fits the clef.
bool KeyFitsClef(std::int32_t keyCode, std::int32_t firstPosition, std::int32_t clefCode, std::int32_t referenceLine);

// Cost of an offset (c across, d along) inside a window of half-sizes a and b, all in pixels, against the
// page spacing: 10 (dead centre of a small window) .. 1024; 1025 outside the window.
std::int32_t WindowCost(const RecognitionContext& ctx, double a, double b, double c, double d);
inline constexpr std::int32_t kNoRelation = 1025;

// Adds a dot to a rest record (53 -> 705 ... 109 -> 700, 700..706 -> 710..716, 710..716 stay); any other code is
// an internal failure.
void AddDotToSymbol(RecognitionContext& ctx, std::int32_t index);
// 0 for a plain rest, 1 for 700..706, 2 for 710..716, 3 for 720..726; other codes are internal failures.
std::int32_t CountSymbolDots(std::int32_t code);

struct TimeSignature {
    std::int32_t beats = 0;
    std::int32_t value = 0;   // note value as a power of two (4 = quarter)
    std::int32_t common = 0;  // 1 for the common and cut time signs
};
// 490 and 491 and 1001..1999; any other code is an internal failure.
TimeSignature DecodeTimeSignature(std::int32_t code);

}  // namespace recognition
