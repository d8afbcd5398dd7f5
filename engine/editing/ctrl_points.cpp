// Control points of symbols: how many each kind has, where they lie and which type they carry; the head,
// accidental and dot rectangles of notes; tremolo points; the end offsets of beam lines.
#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "engine/editing/chords.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

using platform::wrap16;

constexpr int kSquareHalf = 3;  // a point's square reaches 3 units around it (7 x 7)
constexpr int kTextInset = 2;   // kinds anchored two units inside their box
constexpr std::uint16_t kPlain = 6;
constexpr std::uint16_t kAlong = 10;
constexpr std::uint16_t kAcross = 11;
constexpr int kNoteMarkPoints = 3;  // head, accidental, dots
constexpr int kBracketShift = 3;    // a bracketed accidental sits this much further left

// The document whose glyph table a symbol uses: its system's, or its page's for a page symbol.
const CKvDoc* docOf(const CKvMsg& m) {
    // The system's document wins over the page's. With neither at hand the result is null, which
    // glyph() turns into an empty size.
    if (m.m_pSystem && m.m_pSystem->m_pDoc) return m.m_pSystem->m_pDoc;
    return m.m_pPage ? m.m_pPage->m_pDoc : nullptr;
}

// Entry i of a section of count entries; empty outside the section or without a document.
CSize glyph(const CKvDoc* doc, int section, int count, int i) {
    // Callers pass type numbers read from the symbol without checking them first, so the range
    // test here keeps a bad type from reading a neighbouring section. A one-based mark type of 0
    // arrives as i = -1 and gives an empty size.
    if (!doc || i < 0 || i >= count) return CSize();
    return doc->SymbolSize(section + i);
}

CRect square(int dx, int dy) { return CRect(dx - kSquareHalf, dy - kSquareHalf, dx + kSquareHalf, dy + kSquareHalf); }
// The glyph stands on the anchor.
CRect glyphBox(CSize g) { return CRect(0, -g.cy, g.cx, 0); }
// A rectangle without area still carries a position, so a point can be located at an offset
// although it covers nothing.
CRect emptyAt(int dx, int dy) { return CRect(dx, dy, dx, dy); }

// One point of a layout: its rectangle relative to the symbol's anchor, and the type code that
// MakeMsgCtrlPoint copies beside it.
struct Point {
    CRect rect;
    std::uint16_t type = kPlain;
};

// The points of a kind; nullopt keeps the points the symbol has.
using Layout = std::optional<std::vector<Point>>;

// Each triple is {dx, dy, type}, the offset from the anchor followed by the type code; the order
// of the triples becomes the index order of the control points.
std::vector<Point> squares(std::initializer_list<std::array<int, 3>> points) {
    std::vector<Point> out;
    for (const auto& [dx, dy, type] : points) out.push_back({square(dx, dy), static_cast<std::uint16_t>(type)});
    return out;
}

// Mark types count from 1 and table entries from 0, hence t - 1. A type outside the table ends up
// with an empty box, but the mark still has its one point.
Layout markBox(const CKvMsg& m, const CKvDoc* doc) {
    const int t = m.m_wStyle;
    const CSize g = glyph(doc, SymbolEntry::Marks, SymbolEntry::MarkCount, t - 1);
    CRect box = glyphBox(g);
    const bool centred = t == 15 || t == 16 || t == 31 || t == 32 || (t >= 41 && t <= 46) || t == 48;
    // The listed types stand centred on the anchor instead of on top of it. A 10 x 8 glyph has the
    // box (0, -8, 10, 0), and moving it down by 4 gives (0, -4, 10, 4).
    if (centred) box.OffsetRect(0, g.cy >> 1);
    return std::vector<Point>{{box, kPlain}};
}

// Gives three points in fixed order: the symbol itself, its fret board and its rhythm. A message
// of this kind that is not a CChordSymbol object gets zero offsets for the last two instead of
// failing.
Layout chordSymbolPoints(const CKvMsg& m) {
    const auto* chord = dynamic_cast<const CChordSymbol*>(&m);
    const CPoint fret = chord ? CPoint(chord->m_FretBoard.m_nX, chord->m_FretBoard.m_nY) : CPoint();
    const CRhythm* rhythm = chord ? chord->m_pRhythm.get() : nullptr;
    const CPoint at = rhythm ? CPoint(rhythm->m_nX, rhythm->m_nY) : CPoint();
    // As the drawing decides: the program's option or the document's own.
    const CKvDoc* doc = docOf(m);
    // Outside a system the point is placed whatever the options say, at (0, 0) if there is no
    // rhythm. Inside a system it needs both a rhythm and one of the two options.
    const bool shown = !m.m_pSystem || (rhythm && (CKvCtrlTool::m_bShowRhythm || (doc && doc->showRhythm_)));
    // A hidden rhythm keeps its slot as an empty rectangle, so the count stays 3 and the indices
    // of the points do not depend on the options.
    return std::vector<Point>{{emptyAt(0, 0), kPlain}, {emptyAt(fret.x, fret.y), kPlain},
                              {shown ? emptyAt(at.x, at.y) : CRect(), kPlain}};
}

// The control points of every kind but notes, rests, beam groups and chords.
Layout layoutOf(CKvMsg& m) {
    // Offsets are relative to the symbol's anchor. Several fields change meaning with the kind:
    // m_wValue, the low half of m_dwLinkID, and for some shapes even the flags and the stem hold
    // coordinates, so a field must be read as its own case reads it.
    const CKvDoc* doc = docOf(m);
    const int x2 = m.m_nX2;
    const int y2 = m.m_nY2;
    // The unsigned fields are reread as signed 16-bit numbers because these offsets may point left
    // or up: 0xFFF6 becomes -10.
    const int v = static_cast<std::int16_t>(m.m_wValue);
    const int l = static_cast<std::int16_t>(m.m_dwLinkID & 0xFFFF);
    // A symbol attached to neither a system nor a page has no document for its glyphs; most glyph
    // cases then give an empty box but keep their point count.
    const bool placed = m.m_pSystem || m.m_pPage;
    switch (m.m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
    case MsgKind::Beam:
    case MsgKind::Chord:
        return std::nullopt;  // MakeNoteCtrlPoint
    case MsgKind::OldMultiLineText:
    case MsgKind::FontSymbol:
    case 59:
        return squares({{kTextInset, kTextInset, kPlain}});
    case MsgKind::Dynamic: {
        const int d = m.m_wType;
        const CSize g = glyph(doc, SymbolEntry::Dynamics, SymbolEntry::DynamicCount, d - 1);
        CRect box = placed ? glyphBox(g) : CRect();
        // Types 1 to 3 are centred on the anchor's height; the other dynamics stand on it.
        if (d >= 1 && d <= 3) box.OffsetRect(0, g.cy / 2);
        return std::vector<Point>{{box, kPlain}};
    }
    case MsgKind::Breath:
    case MsgKind::Flower:
    case MsgKind::Slide1:
    case MsgKind::Slide2:
    case MsgKind::Slide3:
    case MsgKind::Slide4:
    case MsgKind::BigCircleDown: {
        // BigCircleDown is the starting value and the other kinds replace it. The slide entries
        // follow one another in the same order as the slide kinds, so Slide3 resolves to the
        // Slide1 entry plus 2.
        int entry = SymbolEntry::BigCircleDown;
        if (m.m_nKind == MsgKind::Breath) entry = SymbolEntry::Breath;
        if (m.m_nKind == MsgKind::Flower) entry = SymbolEntry::Flower;
        if (m.m_nKind >= MsgKind::Slide1 && m.m_nKind <= MsgKind::Slide4)
            entry = SymbolEntry::Slide1 + m.m_nKind - MsgKind::Slide1;
        return std::vector<Point>{{placed ? glyphBox(glyph(doc, entry, 1, 0)) : CRect(), kPlain}};
    }
    case MsgKind::CircleUp:
    case MsgKind::CircleDown: {
        const int entry = m.m_nKind == MsgKind::CircleUp ? SymbolEntry::CircleUp : SymbolEntry::CircleDown;
        const CSize g = glyph(doc, entry, 1, 0);
        CRect box = placed ? glyphBox(g) : CRect();
        // Moves the box left by a quarter of its width and down by half its height: a 16 x 12
        // glyph goes from (0, -12, 16, 0) to (-4, -6, 12, 6).
        if (placed) box.OffsetRect(-(g.cx >> 2), g.cy >> 1);
        return std::vector<Point>{{box, kPlain}};
    }
    case MsgKind::MeasRepeat: {
        // Type 1 takes the first of the two repeat glyphs and every other type the second. In a
        // system the glyph is centred on the anchor's x; on a page it starts there.
        const CSize g = glyph(doc, SymbolEntry::MeasRepeat, 2, m.m_wType == 1 ? 0 : 1);
        CRect box;
        if (m.m_pSystem) box = CRect(-g.cx / 2, -g.cy, g.cx / 2, 0);
        else if (m.m_pPage) box = glyphBox(g);
        return std::vector<Point>{{box, kPlain}};
    }
    case MsgKind::MultiLineText:
        // For text x2 and y2 are the width and height of the box, not an end point, so the inset
        // is added to both corners.
        return std::vector<Point>{{CRect(kTextInset, kTextInset, kTextInset + x2, kTextInset + y2), kPlain}};
    case MsgKind::Metronome:
        return squares({{0, 0, kPlain}, {x2, m.ConvertYbyZoom(static_cast<short>(y2)), kPlain}});
    case MsgKind::Tie:
        // The four points start out together on the anchor; this layout settles their number and
        // types, and leaves the curve's geometry out.
        return squares({{0, 0, kPlain}, {0, 0, kAcross}, {0, 0, kAlong}, {0, 0, kAcross}});
    case MsgKind::Slur:
        return squares({{0, 0, kPlain}, {0, 0, kPlain}, {0, 0, kPlain}, {0, 0, kPlain}});
    case MsgKind::CodaSegno:
        if (m.m_wType == 1) return squares({{0, 0, kPlain}, {0, 0, kPlain}});
        return squares({{0, 0, kPlain}});
    case MsgKind::RolledChord:
        return squares({{0, 0, kPlain}, {x2, y2, kPlain}});
    case MsgKind::OctaveLine:
    case MsgKind::PedalLine: {
        const CSize g = m.m_nKind == MsgKind::OctaveLine ? glyph(doc, SymbolEntry::OctaveLines, 2, m.m_wType - 1)
                                                         : glyph(doc, SymbolEntry::Pedal, 1, 0);
        // The flags choose between two arrangements of the line's points, with different offsets
        // and types. The first square is a placeholder in both, replaced below by the box of the
        // glyph that begins the line.
        std::vector<Point> out = m.m_wFlags == 0 ? squares({{0, 0, kPlain}, {x2, -5, kAlong}, {x2, y2, kAcross}})
                                                 : squares({{0, 0, kPlain}, {x2, y2, kAlong}, {0, y2, kAcross}});
        out[0].rect = placed ? glyphBox(g) : CRect();
        return out;
    }
    case MsgKind::MeasTuplet: {
        // Just the low byte of the flags selects the layout. Value 5 yields an empty list, which
        // sets the point count to 0, whereas a higher value yields nullopt and leaves the present
        // points and count alone.
        const int flags = m.m_wFlags & 0xFF;
        if (flags <= 3) return squares({{0, 0, kAcross}, {0, 0, kPlain}, {0, 0, kAcross}, {0, 0, kPlain}});
        if (flags == 4) return squares({{0, 0, kPlain}});
        if (flags == 5) return std::vector<Point>{};
        return std::nullopt;
    }
    case MsgKind::Hairpin:
        // The second and third points share the x offset v and differ in height, l against y2; the
        // first and fourth both lie on the anchor.
        return squares({{0, 0, kPlain}, {v, l, kPlain}, {v, y2, kPlain}, {0, 0, kPlain}});
    case MsgKind::FretData:
    case MsgKind::ChordNameText:
        return squares({{0, 0, kPlain}});
    case MsgKind::Line:
    case MsgKind::ShapeN:
        return squares({{0, 0, kPlain}, {x2, y2, kPlain}, {0, 0, kPlain}});
    case MsgKind::Text:
        return squares({{0, 0, kAlong}});
    case MsgKind::Clef: {
        const int c = m.m_wType;
        const CSize g = glyph(doc, SymbolEntry::Clefs, SymbolEntry::ClefCount, c - 1);
        CRect box = placed ? glyphBox(g) : CRect();
        // Type 4 is raised by half its glyph height. Type 7 is raised by its full height, but just
        // outside a system; within one it keeps the plain box.
        if (c == 4) box.OffsetRect(0, -(g.cy / 2));
        if (c == 7 && !m.m_pSystem) box.OffsetRect(0, -g.cy);
        return std::vector<Point>{{box, kAlong}};
    }
    case MsgKind::TrillLine: {
        std::vector<Point> out = squares({{0, 0, kPlain}, {x2, y2, kPlain}, {0, 0, kPlain}});
        // The third point covers the line from end to end instead of marking a spot: x2 = 40 and
        // y2 = 0 give (-3, -3, 43, 3).
        out[2].rect = CRect(-kSquareHalf, -kSquareHalf, x2 + kSquareHalf, y2 + kSquareHalf);
        return out;
    }
    case MsgKind::Tremolo:
        return squares({{0, 0, kAcross}, {0, 0, kAcross}, {0, 0, kAcross}});
    case MsgKind::Ellipse:
        // The first four points sit at the middles of the sides: top, left, bottom, right. The
        // fifth lies on the first again but carries another type.
        return squares({{x2 >> 1, 0, kAcross}, {0, y2 >> 1, kAlong}, {x2 >> 1, y2, kAcross}, {x2, y2 >> 1, kAlong},
                        {x2 >> 1, 0, kPlain}});
    case MsgKind::Rectangle:
    case MsgKind::RoundRect:
    case MsgKind::CustomSymbol:
    case MsgKind::Bitmap:
        // The corners run from the anchor down the left side, across the bottom and up the right
        // side; the fifth point lies on the first.
        return squares({{0, 0, kPlain}, {0, y2, kPlain}, {x2, y2, kPlain}, {x2, 0, kPlain}, {0, 0, kPlain}});
    case MsgKind::ShapeInvertedM:
        // Here y2 is a horizontal offset, so the three points share the anchor's height.
        return squares({{0, 0, kPlain}, {y2, 0, kPlain}, {x2, 0, kAlong}});
    case MsgKind::MultiMeasRest:
        return std::vector<Point>{{CRect(), kPlain}};
    case MsgKind::FreeSlur:
        return squares({{0, 0, kPlain}, {x2, y2, kPlain}, {v, l, kPlain}, {0, 0, kPlain}});
    case MsgKind::CurvedLine:
        return squares({{0, 0, kPlain}, {x2, 0, kAlong}, {x2, y2, kPlain}});
    case MsgKind::ChordSymbol:
        return chordSymbolPoints(m);
    case MsgKind::FourPointShape:
        // Four corners need three offset pairs, so the flags and the low 16 bits of the stem serve
        // as the third point's signed x and y. Changing either as a flag or stem value would move
        // that corner.
        return squares({{0, 0, kPlain},
                        {v, l, kPlain},
                        {static_cast<std::int16_t>(m.m_wFlags), static_cast<std::int16_t>(m.m_nStem & 0xFFFF), kPlain},
                        {x2, y2, kPlain},
                        {0, 0, kPlain}});
    case MsgKind::Mark:
        if (!placed) return std::vector<Point>{{CRect(), kPlain}};
        return markBox(m, doc);
    case MsgKind::Caesura:
        return std::vector<Point>{{placed ? glyphBox(glyph(doc, SymbolEntry::Caesura, 1, 0)) : CRect(), kPlain}};
    case 0:
    case 2:
    case 7:
    case 11:
    case 14:
    case 15:
    case MsgKind::KeySignature:
    case 26:
    case 28:
    case 29:
    case 30:
    case 32:
    case 34:
    case 36:
    case MsgKind::MidiEvent:
    case 49:
    case 50:
    case 51:
    case 54:
    case MsgKind::HeaderFooter63:
    case MsgKind::HeaderFooter64:
    case MsgKind::OldMark:
    case MsgKind::MidiShort:
    case MsgKind::MidiEvent2:
    case MsgKind::FretBoard:
    case MsgKind::Rhythm:
    case 72:
    case MsgKind::StaffName:
    case 75:
    case 76:
    case 77:
    case MsgKind::TrillLike:
    case 79:
    case 81:
        return squares({{0, 0, kPlain}});
    default:  // kinds 83 and above
        return squares({{0, 0, kPlain}});
    }
}

// At least n control points, the missing ones appended; false after the out-of-memory report.
bool ensurePoints(CKvMsg& m, std::size_t n) {
    // The list grows and is not cut back, so it may hold more points than the kind uses;
    // m_nCtrlNum tells how many count for the kinds MakeMsgCtrlPoint lays out. Points appended
    // before a failed allocation stay in the list.
    try {
        while (m.m_arrCtrlPoint.size() < n) m.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return false;
    }
    return true;
}

// Does no range check of its own: callers make sure of the size first, through ensurePoints or a
// test of the list.
CKvCtrlPoint& point(CKvMsg& m, int i) { return *m.m_arrCtrlPoint[static_cast<std::size_t>(i)]; }

bool hasNotePoints(const CKvMsg& m) { return m.m_arrCtrlPoint.size() >= static_cast<std::size_t>(kNoteMarkPoints); }

template <typename F>
void forEachOwned(CKvMsg& m, F f) {
    // A null leaves the index where it is, because the loop counts on GetMsg having taken the dead
    // handle out of the list. The flag is read before that call, while entry i is still the one
    // being asked for.
    for (short i = 0; i < m.GetMsgNum(); ++i) {
        const std::uint8_t flag = m.m_arrHandle[static_cast<std::size_t>(i)].flag;
        CKvMsg* child = m.GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        // Members whose handle carries another flag value are passed over, so the callback does
        // not reach them.
        if (flag == 1) f(*child);
    }
}

// The page x of the ends of a beam group: first member at a, last at a + w (w may be 0).
struct BeamSpan {
    int w = 0;
};

BeamSpan beamSpan(CKvMsg& beam) {
    // Inside a measure both ends go through MeasXToAbsX and the width is their distance on the
    // page. A group held elsewhere uses the plain difference of its two x values.
    auto* meas = beam.m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(beam.m_pParent) : nullptr;
    if (!meas) return {beam.m_nX2 - beam.m_nX};
    return {meas->MeasXToAbsX(beam.m_nX2, MsgKind::Beam) - meas->MeasXToAbsX(beam.m_nX, MsgKind::Beam)};
}

// The link id of a beam group packs its end offsets: byte 0 is the left one, byte 1 the right one.
// 0x0A05 means 5 on the left and 10 on the right.
int byteOfLink(std::uint32_t link, int i) { return static_cast<int>((link >> (8 * i)) & 0xFF); }
// The clamp keeps a value from spilling into the neighbouring byte: writing 300 into byte 1 of
// 0x0A05 stores 255 and gives 0xFF05.
std::uint32_t withByte(std::uint32_t link, int i, int value) {
    const std::uint32_t mask = 0xFFu << (8 * i);
    return (link & ~mask) | (static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << (8 * i));
}

}  // namespace

// ---- every kind -------------------------------------------------------------------------------------------

void CKvMsg::MakeMsgCtrlPoint() {
    if (m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest || m_nKind == MsgKind::Beam || m_nKind == MsgKind::Chord) {
        MakeNoteCtrlPoint();
        return;
    }
    const Layout layout = layoutOf(*this);
    // No layout means that both the points and their count stay as they were.
    if (!layout) return;
    m_nCtrlNum = static_cast<std::uint8_t>(layout->size());
    if (!ensurePoints(*this, layout->size())) return;
    // Existing point objects are overwritten in place, so pointers to them stay valid. Points
    // beyond the layout's size keep old contents and are excluded by m_nCtrlNum.
    for (std::size_t i = 0; i < layout->size(); ++i) {
        CKvCtrlPoint& p = *m_arrCtrlPoint[i];
        static_cast<CRect&>(p) = (*layout)[i].rect;
        p.m_wCtrlType = (*layout)[i].type;
    }
}

void CKvMsg::UpdateMsgCtrlRect() {
    // Members flagged as owned are brought up to date first, recursively, and the symbol itself
    // last.
    forEachOwned(*this, [](CKvMsg& member) { member.UpdateMsgCtrlRect(); });
    MakeMsgCtrlPoint();
}

// ---- notes and rests --------------------------------------------------------------------------------------

void CKvMsg::MakeNoteCtrlPoint() {
    // Looks at the system's document alone, unlike docOf: a note on a page without a system is
    // treated as having none, so it just has its mark rectangles redone, and that only if it
    // already holds three points.
    const CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    switch (m_nKind) {
    case MsgKind::Note:
        if (!doc) {
            MakeNoteMarkCtrl();
            return;
        }
        m_nCtrlNum = kNoteMarkPoints;
        if (!ensurePoints(*this, kNoteMarkPoints)) return;
        point(*this, 0).m_wCtrlType = kPlain;
        point(*this, 1).SetRectEmpty();
        point(*this, 2).SetRectEmpty();
        // An offset of 0 builds the head at its normal place, which also undoes a sideways shift
        // that ChordCtrlPointMove gave the note earlier.
        NoteCtrlOffset(0);
        MakeNoteMarkCtrl();
        return;
    case MsgKind::Rest: {
        // A rest gets its points once: if the list is not empty it is left as it is, marks
        // included. The rest type indexes the glyph section directly, so types above 8 are turned
        // away before the lookup.
        if (!doc || !m_arrCtrlPoint.empty() || m_wType > 8) return;
        if (!ensurePoints(*this, kNoteMarkPoints)) return;
        const CSize g = doc->SymbolSize(SymbolEntry::Rests + m_wType);
        CRect head = glyphBox(g);
        // Type 3 is centred on the anchor's height instead of standing on it.
        if (m_wType == 3) head.OffsetRect(0, g.cy / 2);
        static_cast<CRect&>(point(*this, 0)) = head;
        point(*this, 0).m_wCtrlType = kPlain;
        point(*this, 1).SetRectEmpty();
        point(*this, 2).SetRectEmpty();
        m_nCtrlNum = kNoteMarkPoints;
        MakeNoteMarkCtrl();
        return;
    }
    case MsgKind::Beam:
    case MsgKind::Chord:
        MakeNoteMarkCtrl();
        return;
    default:
        return;
    }
}

// Decision: three or more dots widen the dot rectangle by one half spacing per further dot.
void CKvMsg::MakeNoteMarkCtrl() {
    if (m_nKind == MsgKind::Beam || m_nKind == MsgKind::Chord) {
        for (short i = 0; i < GetMsgNum(); ++i) {
            CKvMsg* member = GetMsg(i);
            if (!member) return;
            // A chord holds notes and rests, a beam group chords too: a file nesting containers in each
            // other (or in themselves) must not recurse without end.
            const bool container = member->m_nKind == MsgKind::Beam || member->m_nKind == MsgKind::Chord;
            // What remains is a chord inside a beam group, so the recursion goes no deeper than
            // group, chord, note.
            if (container && (m_nKind == MsgKind::Chord || member->m_nKind == MsgKind::Beam)) continue;
            member->MakeNoteMarkCtrl();
        }
        return;
    }
    if ((m_nKind != MsgKind::Note && m_nKind != MsgKind::Rest) || !hasNotePoints(*this)) return;
    // Half a line space is the unit for both mark rectangles, so they scale with the staff and not
    // with the glyphs.
    const int h = quorbel::lineSpaceOf(*this) >> 1;
    const int gap = static_cast<std::int16_t>(m_wLayoutD);
    CKvCtrlPoint& accidental = point(*this, 1);
    if (m_byAccidental != 0) {
        // The box ends gap units left of the note's x and is two half spaces wide. With h = 5 and
        // gap = 3 it is (-13, -5, -3, 5); a double flat moves the left edge on to -20, and a
        // bracket shifts the box by 3 more.
        CRect r(-gap - 2 * h, -h, -gap, h);
        if ((m_byAccidental & quorbel::Accidental::CodeMask) == quorbel::Accidental::DoubleFlat) r.left -= h + (h >> 1);
        if (m_byAccidental & quorbel::Accidental::Bracketed) r.OffsetRect(-kBracketShift, 0);
        static_cast<CRect&>(accidental) = r;
        accidental.m_wCtrlType = kAlong;
    } else {
        accidental.SetRectEmpty();
    }
    CKvCtrlPoint& dots = point(*this, 2);
    if (m_byDots != 0) {
        const int dotX = static_cast<std::int16_t>(m_wLayoutC);
        // With h = 5 and dotX = 14, one dot gives (19, -7, 29, 3) and two dots move the right edge
        // to 34. The box sits h / 2 above centre.
        static_cast<CRect&>(dots) = CRect(dotX + h, -h - (h >> 1), dotX + (2 + m_byDots) * h, h - (h >> 1));
        dots.m_wCtrlType = kAlong;
    } else {
        dots.SetRectEmpty();
    }
}

void CKvMsg::SetTremoloCtrlPoint(int x1, int y1, int x2, int y2, int down) {
    // The three points must exist already, as MakeMsgCtrlPoint creates them for a tremolo; this
    // method fills them in and adds none.
    if (m_arrCtrlPoint.size() < 3) return;
    const int s = quorbel::lineSpaceOf(*this) / 2;
    const auto at = [&](int left, int right, int y) {
        // The squares hang below y when down is set and stand above it otherwise.
        return down ? CRect(left, y, right, y + s) : CRect(left, y - s, right, y);
    };
    const int cx = (x1 + x2) / 2;
    // The middle square is centred between the ends at their mean height, while the outer two are
    // set inward from x1 and x2. With s = 5, x1 = 0 and x2 = 40 they span 18 to 23, 0 to 5 and 35
    // to 40.
    static_cast<CRect&>(point(*this, 0)) = at(cx - s / 2, cx - s / 2 + s, (y1 + y2) / 2);
    static_cast<CRect&>(point(*this, 1)) = at(x1, x1 + s, y1);
    static_cast<CRect&>(point(*this, 2)) = at(x2 - s, x2, y2);
    for (int i = 0; i < 3; ++i) point(*this, i).m_wCtrlType = kAcross;
}

void CKvMsg::NoteCtrlOffset(short dx) {
    if (m_nKind != MsgKind::Note || m_arrCtrlPoint.empty()) return;
    // The marks are rebuilt at their unshifted place before dx is applied, so for a note with its
    // three points dx counts from the normal position and repeated calls do not add up.
    MakeNoteMarkCtrl();
    const CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    const CSize g = glyph(doc, SymbolEntry::Heads, SymbolEntry::NoteValueCount, m_wType);
    const int size = m_wSize;
    // The size is in sixteenths, 16 being full scale: a glyph height of 10 at size 12 gives 5 * 12
    // >> 4 = 3.
    const int halfHeight = g.cy / 2 * size >> 4;
    // The limits keep the head at least 1 wide and 2 high, even when the glyph is missing and its
    // size is empty.
    CRect head(0, std::min(-halfHeight, -1), std::max(g.cx * size >> 4, 1), std::max(halfHeight, 1));
    head.OffsetRect(dx, 0);
    static_cast<CRect&>(point(*this, 0)) = head;
    if (dx == 0) return;
    for (std::size_t i = 1; i < m_arrCtrlPoint.size(); ++i) m_arrCtrlPoint[i]->OffsetRect(dx, 0);
}

// Decision: with the stem up the displaced heads of seconds stand right of the stem, with it down left of
// it; their marks move one line spacing that way.
void CKvMsg::ChordCtrlPointMove() {
    if (m_nKind != MsgKind::Chord) return;
    const int sp = quorbel::lineSpaceOf(*this);
    // A positive stem value counts as stem down here.
    const bool stemDown = m_nStem > 0;
    // Notes that are not displaced are not touched, and MakeNoteCtrlPoint resets the shift, so
    // this has to run after the notes' points have been made.
    for (CKvMsg* note : quorbel::displacedChordNotes(*this))
        note->NoteCtrlOffset(static_cast<short>(stemDown ? -sp : sp));
}

// ---- beam line end offsets ---------------------------------------------------------------------------------

int CKvMsg::GetBeamOffsetXLeft() const { return m_nKind == MsgKind::Beam ? byteOfLink(m_dwLinkID, 0) : 0; }

int CKvMsg::GetBeamOffsetXRight() const { return m_nKind == MsgKind::Beam ? byteOfLink(m_dwLinkID, 1) : 0; }

// A group whose members stand at one x has no slope to extend: its offsets rise by 0.
int CKvMsg::GetBeamOffsetYLeft() {
    if (m_nKind != MsgKind::Beam) return 0;
    const int w = beamSpan(*this).w;
    if (w == 0) return 0;
    // Extends the slope beyond the first member and returns the height difference there. With m_nY
    // = 20, m_nY2 = 10, w = 40 and a left offset of 8, 10 * 48 / 40 = 12, less the 10 between the
    // members, is 2: the line ends at 22.
    return MulDiv(m_nY - m_nY2, GetBeamOffsetXLeft() + w, w) + m_nY2 - m_nY;
}

int CKvMsg::GetBeamOffsetYRight() {
    if (m_nKind != MsgKind::Beam) return 0;
    const int w = beamSpan(*this).w;
    if (w == 0) return 0;
    // Mirror of the left side: for the same group a right offset of 4 gives -11 + 10 = -1, so the
    // line ends at 9.
    return MulDiv(m_nY2 - m_nY, GetBeamOffsetXRight() + w, w) + m_nY - m_nY2;
}

void CKvMsg::ResetBeamOffset() {
    // Clears the whole link id, not just the two offset bytes.
    if (m_nKind == MsgKind::Beam) m_dwLinkID = 0;
}

void CKvMsg::SetBeamOffsetLeft(int dx, int dy) {
    if (m_nKind != MsgKind::Beam) return;
    const int w = beamSpan(*this).w;
    const int xl = GetBeamOffsetXLeft();
    const int xr = GetBeamOffsetXRight();
    const int total = xl + w + xr;
    // The outer right end of the line is the fixed point of the change. It and the rise are taken
    // before a height is written, so both place calls below work from the same values.
    const int right = m_nY2 + GetBeamOffsetYRight();
    const int rise = m_nY + GetBeamOffsetYLeft() + dy - right;
    const auto place = [&](int t) {
        if (t == 0) return;
        // Member heights follow from their distance to the fixed end. With heights 20 and 10, w =
        // 40, left offset 8, right offset 0 and dy = 6, the rise is 18 over 48, so the first
        // member moves to 25 and the second stays at 10.
        m_nY = wrap16(right + MulDiv(rise, w + xr, t));
        m_nY2 = wrap16(right + MulDiv(rise, xr, t));
    };
    if (dy != 0) place(total);
    if (dx != 0) {
        // A positive dx lengthens the line outward. The limit stops the left offset at 0, so the
        // line cannot end inside the first member.
        dx = std::max(dx, -xl);
        // Spreads the same rise over the new length, so the outer left end keeps its height and
        // the slope changes. This replaces the heights that the dy step wrote.
        place(total + dx);
        m_dwLinkID = withByte(m_dwLinkID, 0, xl + dx);
    }
}

void CKvMsg::SetBeamOffsetRight(int dx, int dy) {
    if (m_nKind != MsgKind::Beam) return;
    const int w = beamSpan(*this).w;
    const int xl = GetBeamOffsetXLeft();
    const int xr = GetBeamOffsetXRight();
    const int total = xl + w + xr;
    // Mirror of SetBeamOffsetLeft: the outer left end stays fixed, and the rise is measured from
    // it to the right end's new height.
    const int left = m_nY + GetBeamOffsetYLeft();
    const int rise = m_nY2 + GetBeamOffsetYRight() + dy - left;
    const auto place = [&](int t) {
        if (t == 0) return;
        m_nY2 = wrap16(left + MulDiv(rise, w + xl, t));
        m_nY = wrap16(left + MulDiv(rise, xl, t));
    };
    if (dy != 0) place(total);
    if (dx != 0) {
        // Stops the right offset at 0, so that the line still reaches the last member.
        dx = std::max(dx, -xr);
        place(total + dx);
        m_dwLinkID = withByte(m_dwLinkID, 1, xr + dx);
    }
}
