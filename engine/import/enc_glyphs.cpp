// Encore glyph, line and shape symbols: point symbols (dynamics, signs, single glyphs, a MIDI message) from
// one table, and the extent symbols (lines, shapes, hairpins, slurs, trills, rolls) that run from a start
// to an end point some measures on. A symbol whose data is too short for a field its converter reads, or
// whose extent reaches past the last Encore measure, is dropped (result 1).
#include <cstdlib>
#include <new>

#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_symbol_values.h"
#include "engine/import/import_support.h"
#include "engine/model/jump_mark.h"
#include "engine/model/kv_msg.h"

using platform::wrap16;
using platform::wrapU16;
using namespace quorbel::enc;

namespace {

// Each converter reads a symbol's data through bounded accessors, fills an engine message on the
// stack and adds it to the given measure. Point symbols share one routine steered by a constant
// rule; extent symbols first turn their end, given as an x and a measure count, into a width from
// the start. Positions inside the measure go through measX for the message's kind, while widths
// stay unscaled. A result of 0 comes only from a message the engine refuses, so dropped symbols do
// not look like failures to the caller.
constexpr std::uint8_t kTrillMarkCode = 25;
constexpr std::int32_t kDrawnLine = 1;  // the style word of lines the Encore file draws solid

// How the file's x becomes the glyph's x: unchanged, moved left by half the dynamic's width, the
// same with that half cut to 16 bits, or moved left by two thirds of a line space.
enum class XRule : std::uint8_t { Plain, DynamicCentre, DynamicCentre16, Slide };

struct PointRule {
    std::uint8_t kind;
    std::uint16_t code;      // code word; with codeBase the code is byKind - codeBase
    // Zero selects the fixed code; any other value makes the code depend on byKind.
    std::uint8_t codeBase;
    XRule x;
    std::uint16_t subKind;   // signs only
};

// With base 127, byKind 128 gives code 1, the first dynamic; the second rule reaches the same code
// 1 from byKind 159.
constexpr PointRule kDynamic1{MsgKind::Dynamic, 0, 127, XRule::DynamicCentre, 0};
constexpr PointRule kDynamic2{MsgKind::Dynamic, 0, 158, XRule::DynamicCentre16, 0};
constexpr PointRule kPedal{MsgKind::PedalLine, 3, 0, XRule::Plain, 0};
constexpr PointRule kRepeatMeas{MsgKind::MeasRepeat, 3, 0, XRule::Plain, 0};
// For the two jump signs, code ends up in the style word and the last value in m_dwLinkID, as
// convertPoint swaps in the text form's type word.
constexpr PointRule kSegno{MsgKind::CodaSegno, 513, 0, XRule::Plain, 10};
constexpr PointRule kDalSegno{MsgKind::CodaSegno, 769, 0, XRule::Plain, 8};
constexpr PointRule kCesura{MsgKind::Caesura, 0, 0, XRule::Plain, 0};
constexpr PointRule kBreath{MsgKind::Breath, 0, 0, XRule::Plain, 0};
constexpr PointRule kFlower{MsgKind::Flower, 0, 0, XRule::Plain, 0};
constexpr PointRule kSlide1{MsgKind::Slide1, 0, 0, XRule::Slide, 0};
constexpr PointRule kSlide2{MsgKind::Slide2, 0, 0, XRule::Slide, 0};
constexpr PointRule kSlide3{MsgKind::Slide3, 0, 0, XRule::Slide, 0};
constexpr PointRule kSlide4{MsgKind::Slide4, 0, 0, XRule::Slide, 0};
constexpr PointRule kMarkUp{MsgKind::CircleUp, 0, 0, XRule::Plain, 0};
constexpr PointRule kMarkDown{MsgKind::CircleDown, 0, 0, XRule::Plain, 0};
constexpr PointRule kMarkBigDown{MsgKind::BigCircleDown, 0, 0, XRule::Plain, 0};
constexpr PointRule kMidiMsg{MsgKind::MidiShort, 0, 0, XRule::Plain, 0};
constexpr std::uint16_t kMidiMessageForm = 1;  // the type word a read gives every MIDI message

// The message lives on the caller's stack and may go out of scope after this call, because the
// engine stores a copy.
int add(CKvDoc& doc, CKvMeas& meas, CKvMsg& proto) { return doc.AddMsg(&meas, &proto, 1, 0) ? 1 : 0; }

// Needs 4 data bytes for the position, or 20 for a MIDI message, whose three bytes sit at offsets
// 17 to 19. Shorter data returns before anything is added.
int convertPoint(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v, const PointRule& rule) {
    const auto a = symbol.dataI16(0);
    const auto b = symbol.dataI16(2);
    if (!a || !b) return 1;
    std::optional<std::uint32_t> packed;
    if (rule.kind == MsgKind::MidiShort) {
        const auto status = symbol.dataU8(17), first = symbol.dataU8(18), second = symbol.dataU8(19);
        if (!status || !first || !second) return 1;
        // The status goes into the lowest byte: 192, 5 and 0 pack to 192 + 1280 + 0 = 1472.
        packed = std::uint32_t{*status} + std::uint32_t{*first} * 256u + std::uint32_t{*second} * 65536u;
    }
    const std::int32_t s = lineSpace(doc);
    // A byKind below the base wraps to a large 16-bit code, which the range check below keeps away
    // from the size table.
    const std::uint16_t code = rule.codeBase ? static_cast<std::uint16_t>(symbol.byKind - rule.codeBase) : rule.code;
    std::int32_t x = *a;
    if (rule.x == XRule::DynamicCentre || rule.x == XRule::DynamicCentre16) {
        // Codes count from 1 and the table from 0, hence the - 1. A code outside the range counts
        // as width 0 and moves the glyph by 2 only.
        const std::int32_t width = code >= 1 && code <= SymbolEntry::DynamicCount
                                       ? doc.SymbolSize(SymbolEntry::Dynamics + code - 1).cx
                                       : 0;
        const std::int32_t half = rule.x == XRule::DynamicCentre16 ? wrap16(width / 2) : width / 2;
        // The file's x marks the centre, the engine's the left edge. At x 100 a glyph 31 wide has
        // half 15 and lands at 87.
        x = x - half + 2;
    } else if (rule.x == XRule::Slide) {
        // The product is formed before the division: a line space of 20 moves the slide 13 to the
        // left.
        x -= 2 * s / 3;
    }
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    proto.m_nKind = rule.kind;
    proto.m_nVoice = v;
    proto.m_wType = code;
    if (rule.kind == MsgKind::CodaSegno) {
        // The text form of the jump marks without text (engine/model/jump_mark.h): the sign word, the jump
        // type.
        proto.m_wType = quorbel::kJumpMarkTextForm;
        proto.m_wStyle = code;
        proto.m_dwLinkID = rule.subKind;
    }
    if (packed) {
        // A packed value of 0 is still stored, since the test asks whether a value exists and not
        // whether it is nonzero.
        proto.m_dwLinkID = *packed;
        proto.m_wType = kMidiMessageForm;
    }
    // Must follow the shifts above, which are in the file's unscaled units.
    proto.m_nX = measX(meas, x, rule.kind);
    proto.m_nY = heightHalf(s, *b);
    proto.m_clrColor = symbolColor(enc, symbol.wColor);
    return add(doc, meas, proto);
}

// The 18-byte line layout from offset 4: start x, start y, measure count of the end, end x, end y, then
// the style (14) and the direction (16) values when asked for.
struct LineData {
    // count is the number of measures from the symbol's own measure to the one that ex belongs to;
    // 0 means both ends share a measure.
    std::int32_t sx = 0, sy = 0, count = 0, ex = 0, ey = 0;
};
// All five fields must be present, so fewer than 14 data bytes give none, even for a caller that
// uses only some of them.
std::optional<LineData> lineData(const CEncSymbol& symbol) {
    const auto sx = symbol.dataI16(4), sy = symbol.dataI16(6), k = symbol.dataI16(8), ex = symbol.dataI16(10),
               ey = symbol.dataI16(12);
    if (!sx || !sy || !k || !ex || !ey) return std::nullopt;
    return LineData{*sx, *sy, *k, *ex, *ey};
}

// Sets what all extent symbols have in common; position, size and the type or style words stay
// with the caller.
void fillExtent(CKvMsg& proto, CEncDoc& enc, const CEncSymbol& symbol, std::uint8_t v, std::uint8_t kind) {
    proto.m_nKind = kind;
    proto.m_nVoice = v;
    proto.m_clrColor = symbolColor(enc, symbol.wColor);
}

// Directions 1 and 2 mean that the line uses the other diagonal of its box, so the caller swaps
// its upper and lower end.
bool fromOtherEnd(std::int32_t direction) { return direction == 1 || direction == 2; }

}  // namespace

int EncToKVC_Dynamic1(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kDynamic1);
}
int EncToKVC_Dynamic2(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kDynamic2);
}
int EncToKVC_Segno(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kSegno);
}
int EncToKVC_DalSegno(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kDalSegno);
}
int EncToKVC_RepeatMeas(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kRepeatMeas);
}
int EncToKVC_Cesura(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kCesura);
}
int EncToKVC_Breath(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kBreath);
}
int EncToKVC_Flower(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kFlower);
}
int EncToKVC_Slide1(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kSlide1);
}
int EncToKVC_Slide2(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kSlide2);
}
int EncToKVC_Slide3(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kSlide3);
}
int EncToKVC_Slide4(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kSlide4);
}
int EncToKVC_MarkUp(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kMarkUp);
}
int EncToKVC_MarkDown(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kMarkDown);
}
int EncToKVC_MarkBigDown(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kMarkBigDown);
}
int EncToKVC_MidiMsg(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kMidiMsg);
}
// Takes the parameter list of the extent converters but uses none of the extra arguments: only the
// start point is read.
int EncToKVC_Pedal(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas& meas,
                   std::uint8_t v) {
    return convertPoint(doc, enc, symbol, meas, v, kPedal);
}

int EncToKVC_Graphic(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                     CKvMeas& meas, std::uint8_t v) {
    // Any byKind other than 25 to 27 becomes a line, 44 among them.
    std::uint8_t kind = MsgKind::Line;
    switch (symbol.byKind) {
    case 25: kind = MsgKind::Rectangle; break;
    case 26: kind = MsgKind::RoundRect; break;
    case 27: kind = MsgKind::Ellipse; break;
    default: break;
    }
    const auto d = lineData(symbol);
    if (!d) return 1;
    std::int32_t styleWord = 0;
    // byKind 44 keeps style 0 and its style field is not even asked for.
    if (symbol.byKind != 44) {
        const auto style = symbol.dataI16(14);
        if (!style) return 1;
        styleWord = *style;
    }
    std::int32_t direction = 0;
    // Only lines have a direction here, so a rectangle or ellipse is complete with 16 data bytes
    // where a line needs 18.
    if (kind == MsgKind::Line) {
        const auto dir = symbol.dataI16(16);
        if (!dir) return 1;
        direction = *dir;
    }
    const auto width = distance(enc, n, d->sx, d->ex, d->count);
    if (!width) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, kind);
    proto.m_dwReserved = static_cast<std::uint32_t>(styleWord);
    proto.m_nX = measX(meas, d->sx, kind);
    std::int32_t y = heightLogical(s, d->sy);
    std::int32_t height = d->ey - d->sy;
    // Start and height change together, which keeps the box: y 50 with height 20 becomes y 70 with
    // height -20, running back to 50.
    if (kind == MsgKind::Line && fromOtherEnd(direction)) {
        y += height;
        height = -height;
    }
    proto.m_nY = wrap16(y);
    proto.m_nX2 = wrap16(*width);
    proto.m_nY2 = wrap16(height);
    return add(doc, meas, proto);
}

int EncToKVC_Crescendo(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                       CKvMeas& meas, std::uint8_t v) {
    const auto d = lineData(symbol);
    const auto dir = symbol.dataI16(16);
    if (!d || !dir) return 1;
    const auto span = distance(enc, n, d->sx, d->ex, d->count);
    if (!span) return 1;
    const std::int32_t s = lineSpace(doc);
    // Half the opening. The shift rounds down, so a difference of 7 gives 3 and one of -7 gives
    // -4.
    const std::int32_t h = (d->ey - d->sy) >> 1;
    std::int32_t w = *span - s / 2;
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, MsgKind::Hairpin);
    proto.m_wType = 1;
    // Opening the other way: the legs at the start, the tip w further on. The engine keeps a hairpin of
    // negative width at its left end (where its legs are) and draws the tip at x - width; anchoring it at
    // start x + w would draw it one width right of its place.
    if (*dir == 1 || *dir == 3) w = -w;
    proto.m_nX = measX(meas, d->sx, MsgKind::Hairpin);
    // A decrescendo so kept already stands in the measure under its left end; unmarked, the view would move it
    // into the measure a width further left at its first drawing, keeping its place as a position past that
    // measure's end, where every later re-fit of that measure scales it.
    if (w < 0) proto.m_byState = kHairpinReanchored;
    // The hairpin is anchored on its axis, half an opening from sy. abs keeps the offset positive
    // even when ey is the smaller value.
    proto.m_nY = wrap16(std::int64_t{heightLogical(s, d->sy)} + std::abs(h));
    proto.m_wValue = wrapU16(w);
    // The signed half opening is stored in an unsigned field; a negative h keeps its bit pattern
    // and reads back correctly when cast to a signed 32-bit value.
    proto.m_dwLinkID = static_cast<std::uint32_t>(h);
    proto.m_nX2 = wrap16(w);
    proto.m_nY2 = wrap16(-h);
    return add(doc, meas, proto);
}

namespace {

// The start x comes from offset 0 and the height from ey. The sx and sy of the line layout go
// unused, but data too short to hold them still drops the symbol.
int convertBracket(CKvDoc& doc, CEncDoc& enc, int n, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v, bool peak) {
    const auto a = symbol.dataI16(0);
    const auto d = lineData(symbol);
    if (!a || !d) return 1;
    const auto span = distance(enc, n, *a, d->ex, d->count);
    if (!span) return 1;
    const std::int32_t s = lineSpace(doc);
    const std::uint8_t kind = peak ? MsgKind::ShapeInvertedM : MsgKind::ShapeN;
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, kind);
    proto.m_wType = 1;
    proto.m_dwReserved = kDrawnLine;
    proto.m_nX = measX(meas, *a, kind);
    proto.m_nY = heightLogical(s, d->ey);
    // The two shapes use the size fields differently. A span of 120 is stored as 60 and 120 for
    // the peaked shape, and as 120 and minus one line space for the other.
    proto.m_nX2 = wrap16(peak ? *span >> 1 : *span);
    proto.m_nY2 = wrap16(peak ? *span : -s);
    return add(doc, meas, proto);
}

}  // namespace

int EncToKVC_InversN(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                     CKvMeas& meas, std::uint8_t v) {
    return convertBracket(doc, enc, n, symbol, meas, v, false);
}

int EncToKVC_InversM(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                     CKvMeas& meas, std::uint8_t v) {
    return convertBracket(doc, enc, n, symbol, meas, v, true);
}

int EncToKVC_Alpegio(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                     CKvMeas& meas, std::uint8_t v) {
    auto d = lineData(symbol);
    if (!d) return 1;
    // Ordering the two heights makes m_nY2 zero or positive, whichever end the file names first.
    if (d->sy > d->ey) std::swap(d->sy, d->ey);
    const auto own = measureWidth(enc, n);
    // Stricter than the span alone: a start beyond its own measure's width, or a count above the
    // number of measures in the file, drops the roll.
    if (!own || d->sx > *own || d->count > static_cast<std::int32_t>(enc.m_arrMeas.size())) return 1;
    const auto span = distance(enc, n, d->sx, d->ex, d->count);
    if (!span) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, MsgKind::RolledChord);
    proto.m_wType = symbol.byKind == 54 ? 1 : 0;
    proto.m_dwReserved = kDrawnLine;
    proto.m_nX = measX(meas, d->sx, MsgKind::RolledChord);
    proto.m_nY = heightLogical(s, d->sy);
    proto.m_nX2 = wrap16(*span);
    proto.m_nY2 = wrap16(d->ey - d->sy);
    return add(doc, meas, proto);
}

// One file symbol becomes two messages, the mark at the start and the wavy line behind it. Both
// take their height from sy.
int EncToKVC_Trill(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                   CKvMeas& meas, std::uint8_t v) {
    const auto d = lineData(symbol);
    if (!d) return 1;
    const auto span = distance(enc, n, d->sx, d->ex, d->count);
    if (!span) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg line(static_cast<CKvObject*>(&meas));
    fillExtent(line, enc, symbol, v, MsgKind::TrillLine);
    line.m_wStyle = symbol.byKind == 55 ? 1 : 0;
    line.m_dwReserved = kDrawnLine;
    // The line starts three line spaces after the mark. m_nX counts in 256ths of the measure's
    // width, so that gap is converted first: with a line space of 20 and width 480, 60 becomes 32.
    line.m_nX = wrap16(std::int64_t{measX(meas, d->sx, MsgKind::TrillLine)} +
                       mulDivOr0(3 * s, 256, meas.widthForKind(MsgKind::TrillLine)));
    line.m_nY = heightLogical(s, d->sy);
    // The width loses the same three line spaces, here unscaled, so the line still ends where the
    // file's symbol does.
    line.m_nX2 = wrap16(std::int64_t{*span} - 3 * s);
    line.m_nY2 = wrap16(d->ey - d->sy);
    CKvMsg mark(static_cast<CKvObject*>(&meas));
    fillExtent(mark, enc, symbol, v, MsgKind::Mark);
    mark.m_wStyle = kTrillMarkCode;
    mark.m_nX = measX(meas, d->sx, MsgKind::Mark);
    mark.m_nY = line.m_nY;
    // Both adds run before either result is looked at, so a refused line does not cost the mark;
    // one refusal is enough for a result of 0.
    const int lineAdded = add(doc, meas, line);
    const int markAdded = add(doc, meas, mark);
    return lineAdded && markAdded ? 1 : 0;
}

int EncToKVC_PageSlur(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                      CKvMeas& meas, std::uint8_t v) {
    const auto sx = symbol.dataI16(0), sy = symbol.dataI16(2), mx = symbol.dataI16(4), my = symbol.dataI16(6),
               endCount = symbol.dataI16(8), ex = symbol.dataI16(10), ey = symbol.dataI16(12),
               midCount = symbol.dataI16(14);
    if (!sx || !sy || !mx || !my || !endCount || !ex || !ey || !midCount) return 1;
    // True when measure n + k exists and x is not beyond its width. A negative count is refused, a
    // negative x is not.
    const auto within = [&](std::int32_t x, std::int32_t k) {
        if (k < 0) return false;
        const auto w = measureWidth(enc, long{n} + k);
        return w && x <= *w;
    };
    if (!within(*sx, 0) || !within(*ex, *endCount) || !within(*mx, *midCount)) return 1;
    const auto toEnd = distance(enc, n, *sx, *ex, *endCount);
    const auto toMiddle = distance(enc, n, *sx, *mx, *midCount);
    if (!toEnd || !toMiddle) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, MsgKind::FreeSlur);
    proto.m_wType = 1;
    proto.m_nX = measX(meas, *sx, MsgKind::FreeSlur);
    proto.m_nY = heightHalf(s, *sy);
    proto.m_nX2 = wrap16(*toEnd);
    // Heights count in half line spaces: sy 4, ey 1 and a line space of 20 give 3 * 10 = 30. s / 2
    // is cut to a whole number first, so a line space of 21 gives 30 as well.
    proto.m_nY2 = wrap16(std::int64_t{*sy - *ey} * (s / 2));
    // The slur's middle point is kept as offsets from its start: the distance here, the height in
    // m_dwLinkID.
    proto.m_wValue = wrapU16(*toMiddle);
    // The offset is cut to 16 bits and then widened with its sign, so -30 is stored as 4294967266
    // and not as 65506.
    proto.m_dwLinkID = static_cast<std::uint32_t>(static_cast<std::int32_t>(wrap16(std::int64_t{*sy - *my} * (s / 2))));
    return add(doc, meas, proto);
}

int EncToKVC_TwoLines(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                      CKvMeas& meas, std::uint8_t v) {
    const auto sx = symbol.dataI16(0), sy = symbol.dataI16(2), mx = symbol.dataI16(4), my = symbol.dataI16(6),
               endCount = symbol.dataI16(8), ex = symbol.dataI16(10), ey = symbol.dataI16(12),
               midCount = symbol.dataI16(14);
    if (!sx || !sy || !mx || !my || !endCount || !ex || !ey || !midCount) return 1;
    // Both distances are measured from the start, so the second line's width is their difference.
    // Either one missing drops the whole symbol, not just half of it.
    const auto d1 = distance(enc, n, *sx, *mx, *midCount);
    const auto whole = distance(enc, n, *sx, *ex, *endCount);
    if (!d1 || !whole) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg first(static_cast<CKvObject*>(&meas));
    fillExtent(first, enc, symbol, v, MsgKind::Line);
    first.m_dwReserved = kDrawnLine;
    first.m_nX = measX(meas, *sx, MsgKind::Line);
    first.m_nY = heightHalf(s, *sy);
    first.m_nX2 = wrap16(*d1);
    first.m_nY2 = wrap16(std::int32_t{heightHalf(s, *my)} - heightHalf(s, *sy));
    // A refused first line ends the conversion, so a second line never stands alone.
    if (!add(doc, meas, first)) return 0;
    CKvMsg second(static_cast<CKvObject*>(&meas));
    fillExtent(second, enc, symbol, v, MsgKind::Line);
    second.m_dwReserved = kDrawnLine;
    // The second line belongs to the same measure as the first, even when the corner lies in a
    // later one: sx 10 and d1 90 put it at 100, and a whole distance of 150 leaves it 60 wide.
    second.m_nX = measX(meas, *sx + *d1, MsgKind::Line);
    second.m_nY = heightHalf(s, *my);
    second.m_nX2 = wrap16(std::int64_t{*whole} - *d1);
    second.m_nY2 = wrap16(std::int32_t{heightHalf(s, *ey)} - heightHalf(s, *my));
    return add(doc, meas, second);
}

// Builds a bracket from three lines: an upright at the start x and an arm one line space long at
// each of its ends. The end x and measure count must be present in the data but do not affect the
// result.
int EncToKVC_PolyLine(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol,
                      CKvMeas& meas, std::uint8_t v) {
    const auto d = lineData(symbol);
    const auto dir = symbol.dataI16(16);
    if (!d || !dir) return 1;
    const std::int32_t s = lineSpace(doc);
    std::int32_t y = std::int64_t{s} + d->sy;
    std::int32_t height = d->ey - d->sy;
    // Only the drawing order changes. With a line space of 20, sy 10 and ey 50 the upright runs
    // from 30 to 70; turned round it runs from 70 to 30, and the arms still lie at 30 and 70.
    if (fromOtherEnd(*dir)) {
        y += height;
        height = -height;
    }
    const short x = measX(meas, d->sx, MsgKind::Line);
    // The three lines share x, colour and voice, so only height and size are passed in.
    const auto line = [&](std::int32_t ly, std::int32_t w, std::int32_t h) {
        CKvMsg proto(static_cast<CKvObject*>(&meas));
    fillExtent(proto, enc, symbol, v, MsgKind::Line);
        proto.m_dwReserved = kDrawnLine;
        proto.m_nX = x;
        proto.m_nY = wrap16(ly);
        proto.m_nX2 = wrap16(w);
        proto.m_nY2 = wrap16(h);
        return add(doc, meas, proto);
    };
    // The first refusal returns 0 at once; lines added before it stay in the measure.
    if (!line(y, 0, height)) return 0;
    if (!line(y, s, 0)) return 0;
    return line(std::int64_t{y} + height, s, 0);
}
