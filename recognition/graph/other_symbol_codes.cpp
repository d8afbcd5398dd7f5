/*
 * Sorts symbol codes into classes and answers questions about the records of the other-symbol
 * table, such as their box, staff place and clef line. Functions that take a record index go
 * through one check that refuses dropped records, while the collector walks the table itself and
 * skips them. Functions that take only a code need no context. AddDotToSymbol alone changes a
 * record, rewriting its code in place.
 */
#include "recognition/graph/other_symbol_codes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/core/rounding.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"

namespace recognition {

namespace {

// Plain rests in the order of their dotted forms: 700 + k is rest k with one dot.
constexpr std::array<std::int32_t, 7> kRestsByDottedOrder = {109, 57, 56, 55, 54, 53, 82};
// The last digit of a dotted code is the rest's index in the table above, so a further dot adds
// ten: a quarter rest, 55, has index 3 and goes to 703, then 713.
constexpr std::int32_t kOneDotRests = 700;
constexpr std::int32_t kTwoDotRests = 710;
constexpr std::int32_t kThreeDotRests = 720;
// Must equal the length of kRestsByDottedOrder, which AddDotToSymbol indexes up to this bound.
constexpr std::int32_t kDottedRestKinds = 7;

bool isPlainRest(std::int32_t code) {
    for (std::int32_t rest : kRestsByDottedOrder)
        if (code == rest) return true;
    return false;
}

bool isDottedRest(std::int32_t code) {
    return inRange(code, kOneDotRests, kOneDotRests + kDottedRestKinds - 1) ||
           inRange(code, kTwoDotRests, kTwoDotRests + kDottedRestKinds - 1) ||
           inRange(code, kThreeDotRests, kThreeDotRests + kDottedRestKinds - 1);
}

// A dropped record keeps its slot, so an old index can still point at one; the check stops it from
// being read as a symbol.
const OtherSymbol& liveSymbol(const RecognitionContext& ctx, std::int32_t index) {
    const OtherSymbol& s = OtherSymbolAt(ctx, index);
    EngineCheck(s.dropped == 0, "dropped other symbol");
    return s;
}

// Positions the first member of a key signature takes after a clef (-4 top line .. 4 bottom line), for
// sharps (500..507) and for the others (flats 510..517 and the natural 47); kNever: no key fits.
constexpr std::int32_t kNever = 100;
struct KeyStart {
    std::int32_t sharps;
    std::int32_t others;
};
KeyStart keyStartFor(std::int32_t clefCode, std::int32_t referenceLine) {
    switch (clefCode) {
    case kCodeTrebleClef: return {-4, 0};
    case kCodeBassClef: return {-2, 2};
    // The starts follow middle C's line. With C on the middle line, F stands three steps up (-3)
    // and B one step down (1). With C at -2, F would stand at -5, above the top line, so it is
    // taken an octave lower, at 2.
    case kCodeAltoClef:
        switch (referenceLine) {
        case -4: return {0, -3};
        case -2: return {2, -1};
        case 0: return {-3, 1};
        case 2: return {-1, 3};
        case 4: return {1, -2};
        // Another reference line is no failure here: kNever makes KeyFitsClef answer false.
        default: return {kNever, kNever};
        }
    default: InternalFailure("not a clef code");
    }
}

}  // namespace

// A code outside the class gives false, so any number may be asked about; only a class without a
// case fails. The composite classes call back into the simple ones, so a change to Accidental, for
// example, reaches ChordOverlap too.
bool CodeInClass(SymbolClass symbolClass, std::int32_t code) {
    switch (symbolClass) {
    case SymbolClass::Dot: return code == kCodeDot;
    case SymbolClass::DotPartner: return isPlainRest(code) || isDottedRest(code);
    case SymbolClass::HeadMark: return inRange(code, 49, 52) || code == 81;
    case SymbolClass::Accidental: return inRange(code, 45, 47) || code == 73 || code == 74 || code == 101 || code == 102;
    case SymbolClass::BarMark: return code == kCodeBarMark;
    case SymbolClass::LinkedFlag: return inRange(code, 41, 44) || code == 68 || code == 70;
    case SymbolClass::LineCheckedRest: return code == 56 || code == 57 || code == 109;
    // Classes may overlap: the natural, 47, is both an accidental and a key signature.
    case SymbolClass::KeySignature: return isKeySignature(code);
    case SymbolClass::Clef: return inRange(code, kCodeTrebleClef, kCodeBassClef);
    case SymbolClass::Dynamics: return inRange(code, 300, 307);
    case SymbolClass::ChordOverlap:
        return CodeInClass(SymbolClass::Dynamics, code) || CodeInClass(SymbolClass::DotPartner, code) ||
               CodeInClass(SymbolClass::Accidental, code) || CodeInClass(SymbolClass::HeadMark, code) || code == 64 ||
               code == 34;
    case SymbolClass::ClefKeyOrTime:
        return CodeInClass(SymbolClass::Clef, code) || isKeySignature(code) || code == kCodeCommonTime ||
               code == kCodeCutTime || inRange(code, 1001, 1999);
    }
    InternalFailure("unknown symbol class");
}

OtherSymbolBox GetOtherSymbolBox(const RecognitionContext& ctx, std::int32_t index) {
    const OtherSymbol& s = liveSymbol(ctx, index);
    return {s.x0, s.y0, s.x1, s.y1};
}

std::int32_t GetOtherSymbolCode(const RecognitionContext& ctx, std::int32_t index) {
    return liveSymbol(ctx, index).code;
}

std::vector<std::int32_t> CollectOtherSymbols(const RecognitionContext& ctx, SymbolClass symbolClass) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        // Read without liveSymbol, which would fail on the first dropped record instead of passing
        // over it.
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped == 0 && CodeInClass(symbolClass, s.code)) out.push_back(i);
    }
    return out;
}

// Measures from the record's reference row, not the box middle: a flat's reference is the middle
// of its bowl, while its stem would pull the box middle upward.
OtherSymbolPlace GetOtherSymbolPlace(const RecognitionContext& ctx, std::int32_t index) {
    const OtherSymbol& s = liveSymbol(ctx, index);
    if (StaffCount(ctx) == 0) return {};
    const std::int32_t middleX = (s.x0 + s.x1) / 2;
    const std::int32_t staff = NearestStaff(ctx, s.referenceY, middleX);
    const StaffPlace place = StaffPositionOf(ctx, s.referenceY, middleX, staff);
    return {place.staff, place.position, place.remainder};
}

std::int32_t GetClefReferenceLine(const RecognitionContext& ctx, std::int32_t index) {
    const OtherSymbol& s = liveSymbol(ctx, index);
    switch (s.code) {
    case kCodeTrebleClef: return 2;
    case kCodeBassClef: return -2;
    case kCodeAltoClef: {
        EngineCheck(StaffCount(ctx) > 0, "clef without a staff");
        const std::int32_t middleX = (s.x0 + s.x1) / 2, middleY = (s.y0 + s.y1) / 2;
        const StaffPlace place = StaffPositionOf(ctx, middleY, middleX, NearestStaff(ctx, middleY, middleX));
        // Lines have even positions and spaces odd ones. Position 1 becomes 0 when the remainder
        // is at most 0, else 2. The test also holds above the middle line, since -1 % 2 is -1 and
        // not 0.
        if (place.position % 2 == 0) return place.position;
        return place.remainder <= 0 ? place.position - 1 : place.position + 1;
    }
    default: InternalFailure("not a clef code");
    }
}

double ClefHeightOffset(std::int32_t clefCode, double top, double bottom) {
    const double centre = (top + bottom) / 2;
    switch (clefCode) {
        case kCodeTrebleClef:
            return std::abs(centre);
        case kCodeBassClef:
            // A tall box from -2.0 to 1.2 has its centre at -0.4, which is 0.15 off by the first
            // measure, but its top is exactly on the top line, so the offset is 0.
            return std::min(std::abs(centre + 0.55), std::abs(top + 2.0));
        case kCodeAltoClef:
            // A box from -3 to 1 is centred at -1, on the fourth line, and gives 0 just as one
            // centred on the middle line does.
            return std::min(std::abs(centre), std::abs(centre + 1.0));
        default:
            InternalFailure("not a clef code");
    }
}

bool KeyFitsClef(std::int32_t keyCode, std::int32_t firstPosition, std::int32_t clefCode, std::int32_t referenceLine) {
    EngineCheck(isKeySignature(keyCode), "not a key signature code");
    const KeyStart start = keyStartFor(clefCode, referenceLine);
    const std::int32_t wanted = inRange(keyCode, kCodeSharpKeys, kCodeSharpKeys + 7) ? start.sharps : start.others;
    // The match is exact. The kNever test comes first so that a position of 100 can never pass as
    // a fit.
    return wanted != kNever && firstPosition == wanted;
}

// The cost grows as the offset nears the window's edge and as the window widens. With a spacing of
// 20 pixels and a = b = 20, a centred offset gives m = 1 and cost 125; c = 10 halves m and gives
// 177.
std::int32_t WindowCost(const RecognitionContext& ctx, double a, double b, double c, double d) {
    // An empty window holds nothing (and would divide by zero).
    if (!(a > 0.0) || !(b > 0.0)) return kNoRelation;
    if (std::fabs(c) > a || std::fabs(d) > b) return kNoRelation;
    const double s = ctx.PageSpacing / 1024.0;
    const double m = (s * (a - std::fabs(c)) / (a * a)) * (s * (b - std::fabs(d)) / (b * b));
    // At the very edge m is 0, so this also prevents a division by zero, and the negated test
    // refuses NaN. An m of just 0.01 would cost 1250, which the clamp lowers to 1024.
    if (!(m >= 0.01)) return kNoRelation;
    const std::int64_t cost = platform::roundHalfAway(125.0 / std::sqrt(m));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cost, 10, 1024));
}

void AddDotToSymbol(RecognitionContext& ctx, std::int32_t index) {
    // Called only for its check; its result is const, so the record is fetched again below for
    // writing.
    liveSymbol(ctx, index);
    OtherSymbol& s = ctx.otherSymbols.symbols[static_cast<std::size_t>(index)];
    for (std::int32_t k = 0; k < kDottedRestKinds; ++k) {
        if (s.code == kRestsByDottedOrder[static_cast<std::size_t>(k)]) {
            s.code = kOneDotRests + k;
            return;
        }
    }
    if (inRange(s.code, kOneDotRests, kOneDotRests + kDottedRestKinds - 1)) {
        s.code += kTwoDotRests - kOneDotRests;
        return;
    }
    // A third dot is not added: two dots is as far as a recognised rest goes.
    if (inRange(s.code, kTwoDotRests, kTwoDotRests + kDottedRestKinds - 1)) return;
    InternalFailure("a dot added to a symbol that is not a rest");
}

std::int32_t CountSymbolDots(std::int32_t code) {
    if (isPlainRest(code)) return 0;
    if (inRange(code, kOneDotRests, kOneDotRests + kDottedRestKinds - 1)) return 1;
    if (inRange(code, kTwoDotRests, kTwoDotRests + kDottedRestKinds - 1)) return 2;
    if (inRange(code, kThreeDotRests, kThreeDotRests + kDottedRestKinds - 1)) return 3;
    InternalFailure("dots of a symbol that is not a rest");
}

TimeSignature DecodeTimeSignature(std::int32_t code) {
    // The last field keeps this sign apart from 1042, which also decodes to 4 over 4.
    if (code == kCodeCommonTime) return {4, 4, 1};
    if (code == kCodeCutTime) return {2, 2, 1};
    EngineCheck(inRange(code, 1001, 1999), "not a time signature code");
    const std::int32_t v = code - 1000;
    // The last digit is the exponent of the note value: 1032 gives 32, so 3 beats over 1 << 2 = 4,
    // and 1123 gives 12 over 8.
    return {v / 10, 1 << (v % 10), 0};
}

}  // namespace recognition
