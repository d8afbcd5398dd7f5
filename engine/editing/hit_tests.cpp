// Which control point of a symbol lies under the pointer: the symbol's own test, the walks through
// sub-symbols, beam groups and chords, and the measure's and page's tests that start them.
#include <optional>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/outline_guides.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

namespace {

// Takes a symbol's position off the pointer position, so that the symbol can compare the point
// with its control rectangles in its own coordinates. A measure or page starts the walk; beam
// groups and chords follow one path, other symbols another, and both end in GetCtrlPoint, which
// leaves the hit index in m_nCtrlIndex. The document's m_pHitBeam and m_pHitChord name the
// containers the walk went through. The first hit ends the walk, except in GetNoteMsg, which picks
// the nearest of the note heads under the point.
constexpr std::uint16_t kBeamEndFree = 10;   // a beam end dragged with Shift
constexpr std::uint16_t kBeamEndAlong = 11;
constexpr int kDefaultDpi = 96;

CKvDoc* docOf(const CKvObject& o) { return o.m_pSystem ? o.m_pSystem->m_pDoc : nullptr; }

CKvDoc* anyDocOf(const CKvMsg& m) {
    if (CKvDoc* doc = docOf(m)) return doc;
    return m.m_pPage ? m.m_pPage->m_pDoc : nullptr;
}

// The staff asked is the document's current one, not the one that holds the symbol; without a
// current staff the answer is false.
bool onOwnStaff(const CKvDoc* doc) {
    return doc && doc->m_pCurStaff && doc->m_pCurStaff->m_byStaffType == kOwnStaffType;
}

POINT minus(POINT p, int dx, int dy) { return POINT{p.x - dx, p.y - dy}; }

CKvMeas* measureOf(const CKvMsg& m) { return quorbel::measureOfNote(m); }

// Whether the view hides a symbol's voice, by the display word the renderer reads: a note, chord or beam
// group of voice v (1..8) is hidden while bit 0x80 << v is set, a rest of voice v while bit v - 1 is clear.
// What the view does not draw, the pointer does not find.
bool voiceHiddenInView(const CKvDoc* doc, const CKvMsg& m) {
    // Notes use bits 8 to 15 and rests bits 0 to 7: voice 1 tests 0x80 << 1 = 0x100 for a note and
    // 0x01 for a rest, voice 8 tests 0x8000 and 0x80. A voice outside 1..8 counts as shown.
    const int v = m.m_nVoice;
    if (!doc || v < 1 || v > 8) return false;
    const unsigned mask = doc->m_CtrlTool.word255_;
    if (m.m_nKind == MsgKind::Rest) return (mask & (1u << (v - 1))) == 0;
    if (m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Chord || m.m_nKind == MsgKind::Beam)
        return (mask & (0x80u << v)) != 0;
    return false;
}

// The probe's resolution: the document's, as the renderer last set it for the screen.
POINT probeDpi(const CKvMsg& m) {
    const CKvDoc* doc = anyDocOf(m);
    // Each axis falls back by itself, so an unset resolution of 0 does not reach the outline
    // guide.
    const auto dpi = [](std::uint32_t v) { return v > 0 ? static_cast<int>(v) : kDefaultDpi; };
    return doc ? POINT{dpi(doc->m_CtrlTool.resolutionX_), dpi(doc->m_CtrlTool.resolutionY_)}
               : POINT{kDefaultDpi, kDefaultDpi};
}

// The document records where a symbol was grabbed, except while the left button holds a drag.
void storeLastPointed(CKvObject& object, POINT p) {
    CKvDoc* doc = docOf(object);
    if (!doc || quorbel::engineContext().currentInput().leftButton) return;
    doc->m_ptLastPointed = CPoint(p);
}

bool chordSymbolPointShown(const CKvMsg& m, int i) {
    const auto* chord = dynamic_cast<const CChordSymbol*>(&m);
    if (!chord) return true;
    // A part that is switched off keeps its index, so the points after it are not renumbered; only
    // the test passes over it.
    switch (i) {
    case 0: return chord->m_bShowName != 0;
    case 1: return chord->m_bShowFret != 0;
    case 2: return chord->m_pRhythm != nullptr;
    default: return true;
    }
}

template <typename F>
void forEachHandle(CKvObject& object, F f) {
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        // The flag is copied before GetMsg runs, because a failed lookup there is expected to
        // change the handle list.
        const std::uint8_t flag = object.m_arrHandle[static_cast<std::size_t>(i)].flag;
        CKvMsg* sub = object.GetMsg(i);
        if (!sub) {
            // Stepping back tests the same index again, which relies on GetMsg having removed the
            // entry it could not resolve. If the entry stayed, this loop would not end; without
            // the step the entry that moved into its place would be skipped.
            --i;
            continue;
        }
        if (f(*sub, flag)) return;
    }
}

}  // namespace

// ---- one symbol -------------------------------------------------------------------------------------------

int CKvObject::GetCtrlPoint(POINT ptObject, POINT ptDraw, int headOnly, int ends) {
    auto* self = dynamic_cast<CKvMsg*>(this);
    const std::uint8_t kind = self ? self->m_nKind : 0;
    CKvDoc* doc = self ? anyDocOf(*self) : docOf(*this);
    const int sp = doc ? static_cast<std::int16_t>(doc->m_nLineSpace) : 0;
    POINT p = ptObject;
    // Decision: a text of kind 25 whose parent is not a note is tested where it is.
    if (kind == MsgKind::Text) {
        auto* note = dynamic_cast<CKvMsg*>(m_pParent);
        if (note && note->m_nKind == MsgKind::Note) {
            const CKvMeas* meas = measureOf(*note);
            // Moves the origin from the note's y to the lyric line's: with the note at 40 and the
            // line at 100 the point's y changes by 40 - 100 = -60. When no line is known, y stays
            // and only the half line space in x applies.
            if (const std::optional<int> line = meas ? quorbel::lyricLineY(*meas, self->m_nY) : std::nullopt)
                p.y += note->m_nY - *line;
            p.x -= sp >> 1;
        }
    }
    const bool tie = kind == MsgKind::Tie || kind == MsgKind::Slur;
    // A tie or slur ignores the point the caller worked out and uses the one kept in the engine
    // context.
    if (tie) p = quorbel::engineContext().lastPointedPoint;

    std::size_t count = m_arrCtrlPoint.size();
    // A symbol tests only its first m_nCtrlNum points, even if the array holds more; an object
    // that is not a CKvMsg tests the whole array.
    if (self) count = std::min<std::size_t>(count, m_nCtrlNum);
    int hit = -1;
    // Points are tried in index order, so the lower index wins where two rectangles overlap.
    for (std::size_t n = 0; n < count && hit < 0; ++n) {
        const int i = static_cast<int>(n);
        const CKvCtrlPoint* point = m_arrCtrlPoint[n].get();
        if (!point) continue;
        // A non-zero ends limits a tie to points 0 and 1; zero limits it to the points from 2 on.
        if (tie && ((ends != 0 && i > 1) || (ends == 0 && i < 2))) continue;
        // With headOnly equal to 1 a note gives up here after point 0, which also keeps it from
        // reaching the outline guide below.
        if (kind == MsgKind::Note && headOnly == 1 && i > 0) return 0;
        CRect rect = *point;
        // The rectangle is moved on a copy, so the stored point stays as it is and repeated tests
        // do not add up.
        if (kind == MsgKind::Note && i == 2 && self->m_wType >= 4 && self->m_nStem < 0 && m_pSystem && doc &&
            !doc->m_pHitBeam)
            rect.OffsetRect(sp >> 1, 0);
        if (kind == MsgKind::ChordSymbol && !chordSymbolPointShown(*self, i)) continue;
        CRect converted;
        ConvertRectByZoom(rect, converted, static_cast<short>(i));
        if (kind == MsgKind::Mark && onOwnStaff(doc)) {
            const auto* note = dynamic_cast<const CKvMsg*>(m_pParent);
            // y is worked out from ptDraw afresh for each point, replacing the caller's value; x
            // stays relative to the mark.
            p.y = ptDraw.y - (self->m_nY + (note ? note->m_rcDraw.top : 0));
        }
        if (converted.PtInRect(p)) hit = i;
    }
    if (hit >= 0) {
        m_nCtrlIndex = static_cast<std::int8_t>(hit);
        // The type is written at the moment of the hit, so Shift has to be down when the beam end
        // is grabbed to give it type 10.
        if (kind == MsgKind::Beam && (hit == 1 || hit == 2))
            m_arrCtrlPoint[static_cast<std::size_t>(hit)]->m_wCtrlType =
                quorbel::engineContext().currentInput().shift ? kBeamEndFree : kBeamEndAlong;
        storeLastPointed(*this, p);
        return 1;
    }
    if (!self || !quorbel::hasOutlineGuide(kind)) return 0;
    const POINT dpi = probeDpi(*self);
    const quorbel::GuideResult guide = quorbel::outlineGuide(*self, ptDraw, dpi.x, dpi.y);
    if (!guide.painted) return 0;
    // A painted outline without an index is still a hit, but m_nCtrlIndex then keeps its earlier
    // value.
    if (guide.index >= 0) {
        m_nCtrlIndex = static_cast<std::int8_t>(guide.index);
        storeLastPointed(*this, p);
    }
    return 1;
}

CKvMsg* CKvObject::GetCtrlPointedMsg(POINT ptObject, int headOnly, POINT ptDraw, int ends) {
    auto* self = dynamic_cast<CKvMsg*>(this);
    // These two need their members placed through the measure, which GetCtrlPointedChordBeamMsg
    // does.
    if (self && (self->m_nKind == MsgKind::Beam || self->m_nKind == MsgKind::Chord)) return nullptr;
    if (headOnly != 0 || m_arrHandle.empty()) return GetCtrlPoint(ptObject, ptDraw, headOnly, ends) ? self : nullptr;
    CKvMsg* found = nullptr;
    int lastFlag = -1;
    // Attached symbols come before the symbol itself, so a mark lying over a note head is found
    // first.
    forEachHandle(*this, [&](CKvMsg& sub, std::uint8_t flag) {
        const bool tie = sub.m_nKind == MsgKind::Tie || sub.m_nKind == MsgKind::Slur;
        if (!tie && flag != 1) return false;
        // A tie can hang on two notes. The link is set to this note before the test, so the parent
        // of a returned tie is the note it was reached through.
        if (tie && flag == 1) {
            sub.m_pParent = this;
            sub.m_nParentType = m_nObjType;
        }
        lastFlag = flag;
        if (sub.GetCtrlPointedMsg(minus(ptObject, sub.m_nX, sub.ConvertYbyZoom(sub.m_nY)), 0, ptDraw, flag))
            found = &sub;
        return found != nullptr;
    });
    if (found) return found;
    // The flag of the last attached symbol tested replaces ends for the symbol's own test; ends is
    // used only when none was tested.
    return GetCtrlPoint(ptObject, ptDraw, 0, lastFlag >= 0 ? lastFlag : ends) ? self : nullptr;
}

CKvMsg* CKvObject::GetCtrlPointedChordBeamMsg(POINT pt, POINT ptDraw, int headOnly) {
    auto* self = dynamic_cast<CKvMsg*>(this);
    if (!self || (self->m_nKind != MsgKind::Beam && self->m_nKind != MsgKind::Chord)) return nullptr;
    const bool beam = self->m_nKind == MsgKind::Beam;
    CKvDoc* doc = docOf(*this);
    CKvMeas* meas = measureOf(*self);
    // Members hold their x in measure units, not relative to the group, so each is converted from
    // pt directly. Without a measure the raw x is used.
    const auto pageX = [&](CKvMsg& m) { return meas ? meas->MeasXToAbsX(m.m_nX, m.m_nKind) : m.m_nX; };
    // The group's own points are tested before its members, and even when only heads are asked
    // for, so a caller wanting notes must check the kind it gets back.
    if (beam && GetCtrlPoint(minus(pt, pageX(*self), ConvertYbyZoom(self->m_nY)), ptDraw, 0, 1))
        return onOwnStaff(doc) ? nullptr : self;
    CKvMsg* found = nullptr;
    forEachHandle(*this, [&](CKvMsg& member, std::uint8_t flag) {
        if (member.m_nKind == MsgKind::Chord) {
            found = member.GetCtrlPointedChordBeamMsg(pt, ptDraw, headOnly);
            if (found && doc) {
                // For a note in a chord in a beam group, the inner call has set the chord link;
                // this adds the group, so both containers are known.
                doc->m_pHitBeam = self;
                doc->m_pHitChord = &member;
            }
            return found != nullptr;
        }
        found = member.GetCtrlPointedMsg(minus(pt, pageX(member), member.ConvertYbyZoom(member.m_nY)), headOnly, ptDraw,
                                         flag);
        if (found && doc) (beam ? doc->m_pHitBeam : doc->m_pHitChord) = self;
        return found != nullptr;
    });
    return found;
}

// ---- measures and pages -------------------------------------------------------------------------------

// Decision: the drawing point is passed as a point; the measure's interface gives it as its two words.
CKvMsg* CKvMeas::GetCtrlPointedMsg(POINT pt, unsigned char voice, int notesOnly, POINT ptDraw) {
    CKvDoc* doc = docOf(*this);
    // While the left button is down the links of the earlier hit are not cleared, so a drag can go
    // on using them.
    if (doc && !quorbel::engineContext().currentInput().leftButton) {
        doc->m_pHitBeam = nullptr;
        doc->m_pHitChord = nullptr;
    }
    CKvMsg* found = nullptr;
    forEachHandle(*this, [&](CKvMsg& child, std::uint8_t) {
        if (voice != 0 && child.m_nVoice != voice) return false;
        if (child.m_nKind == MsgKind::MidiShort && !CKvCtrlTool::m_bShowMidiEvent) return false;
        int x = 0;
        // A clef in this state is scaled by the clef width and given a fixed inset instead of the
        // measure's usual conversion; the test has to use the same x as the position it stands
        // for.
        if (child.m_nKind == MsgKind::Clef && child.m_nX < 1 && child.m_byAccidental == 1)
            x = MulDiv(child.m_nX, widthForKind(MsgKind::Clef), kMeasXUnits) + kLineStartClefInset;
        else
            x = MeasXToAbsX(child.m_nX, child.m_nKind);
        const bool container = child.m_nKind == MsgKind::Chord || child.m_nKind == MsgKind::Beam;
        if (notesOnly && !container && child.m_nKind != MsgKind::Note && child.m_nKind != MsgKind::Rest) return false;
        // The voices differ only when voice is 0, so asking for one voice by number also finds its
        // hidden symbols.
        if (child.m_nVoice != voice && voiceHiddenInView(doc, child)) return false;
        if (container) found = child.GetCtrlPointedChordBeamMsg(pt, ptDraw, notesOnly);
        else found = child.GetCtrlPointedMsg(minus(pt, x, child.ConvertYbyZoom(child.m_nY)), notesOnly, ptDraw, 1);
        return found != nullptr;
    });
    return found;
}

CKvMsg* CKvMeas::GetPointedNoteMsg(POINT pt, unsigned char voice) {
    CKvMsg* hit = GetCtrlPointedMsg(pt, voice, 1, POINT{});
    // The walk can also return a beam group, or a rest hit at another point; only point 0 of a
    // note or rest is accepted.
    if (!hit || (hit->m_nKind != MsgKind::Note && hit->m_nKind != MsgKind::Rest) || hit->m_nCtrlIndex != 0)
        return nullptr;
    return hit;
}

// Unlike the walks above, this leaves m_nCtrlIndex and the hit links alone, and tests the head
// rectangle without ConvertRectByZoom.
CKvMsg* CKvMeas::GetNoteMsg(POINT pt, unsigned char voice) {
    const CKvDoc* doc = docOf(*this);
    quorbel::resetIteration(*this, 0, 1, 0, 0);
    CKvMsg* best = nullptr;
    std::int64_t bestDistance = 0;
    for (short i = 0; CKvMsg* note = quorbel::nextIterated(*this, i);) {
        if (note->m_nKind != MsgKind::Note || (voice != 0 && note->m_nVoice != voice)) continue;
        if (note->m_nVoice != voice && voiceHiddenInView(doc, *note)) continue;
        if (note->m_arrCtrlPoint.empty() || !note->m_arrCtrlPoint[0]) continue;
        const CRect head = *note->m_arrCtrlPoint[0];
        const POINT p = minus(pt, MeasXToAbsX(note->m_nX, note->m_nKind), note->ConvertYbyZoom(note->m_nY));
        if (!head.PtInRect(p)) continue;
        const CPoint centre = head.CenterPoint();
        const std::int64_t dx = p.x - centre.x;
        const std::int64_t dy = p.y - centre.y;
        // Squared distances are enough for comparing: a point 3 and 4 units from the centre gives
        // 9 + 16 = 25. The 64-bit type keeps the squares from overflowing.
        const std::int64_t distance = dx * dx + dy * dy;
        // With <= the later of two equally near heads wins.
        if (!best || distance <= bestDistance) {
            best = note;
            bestDistance = distance;
        }
    }
    return best;
}

CKvMsg* CKvPage::GetCtrlPointedMsg(POINT pt, unsigned char nVoice, POINT ptDraw) {
    for (auto& msg : m_arrMsg) {
        if (!msg || (nVoice != 0 && msg->m_nVoice != nVoice)) continue;
        // Page symbols are placed in page units, so y is taken off without the zoom conversion
        // that measure symbols need.
        if (CKvMsg* hit = msg->GetCtrlPointedMsg(minus(pt, msg->m_nX, msg->m_nY), 0, ptDraw, 1)) return hit;
    }
    return nullptr;
}
