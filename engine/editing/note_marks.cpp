// Marks that hang on notes (kind 8 children): placed above or below the head or at the stem end, sorted by
// priority, stacked and kept off the staff lines; slide marks; nudging.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

namespace {

using platform::wrap16;

constexpr int kStackStep = 13;  // marks of one side stack 13 units apart
constexpr int kNudge = 2;

// These types get a fixed height in markRoom and extra clearance in ReArrangeNoteMarkPos.
bool isLongMark(int t) { return t >= 41 && t <= 46; }

// The glyph size a mark of type t takes in the stack.
CSize markRoom(const CKvDoc& doc, int t) {
    // A type outside the mark range has no glyph and starts from an empty size, so type 0 falls
    // through to the last branch and comes out 0 wide and 2 high.
    CSize g = t >= 1 && t <= SymbolEntry::MarkCount ? doc.SymbolSize(SymbolEntry::Marks + t - 1) : CSize();
    int& w = g.cx;
    int& h = g.cy;
    // The first matching branch wins. Branches with += or -= adjust the glyph's own size, while
    // those with a plain = replace it, so a new type needs the right form; type 15 keeps its glyph
    // size unchanged.
    if (t == 5 || t == 6) h += 4;
    else if (t >= 7 && t <= 10) w -= 2, h -= 2;
    else if (t == 13) w -= 2, h -= 5;
    else if (t == 14 || t == 47) w = h = 2;
    else if (t == 15) {
    } else if (t == 16 || t == 31 || t == 32) h = 2;
    else if (t == 17 || t == 18) w -= 2, h = 6;
    else if (t == 19 || t == 20) h = 4;
    else if (t >= 21 && t <= 24) w -= 2, h = 4;
    else if (t == 25) h = 8;
    else if (t >= 26 && t <= 28) h = 12;
    else if (t == 29 || t == 30) w -= 2;
    else if (t >= 33 && t <= 35) h = 6;
    else if (t >= 37 && t <= 39) w -= 2, h = 3;
    else if (t == 40) w += 2, h = 3;
    else if (isLongMark(t)) h = 3;
    else if (t == 48) w -= 2, h = 2;
    else h += 2;
    return g;
}

// The engine's mark priority: the type itself, except a few types that go nearer the head.
int markPriority(int t) {
    // Lower values are stacked first. The negative ones put 14, 16 and 41 to 45 ahead of every
    // unlisted type above zero; 12 and 13 change places, and type 1 takes the value 14 that type
    // 14 gave up. Type 46 is not listed and keeps its own number.
    switch (t) {
    case 1: return 14;
    case 12: return 13;
    case 13: return 12;
    case 14: return -10;
    case 16: return -9;
    case 41: return -5;
    case 42: return -4;
    case 43: return -3;
    case 44: return -2;
    case 45: return -1;
    default: return t;
    }
}

std::vector<CKvMsg*> childrenOfKind(CKvMsg& note, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < note.GetMsgNum(); ++i) {
        CKvMsg* child = note.GetMsg(i);
        if (!child) {
            // Trying the same index again counts on GetMsg having dropped the handle it could not
            // resolve; if the list did not shrink, the loop would stay here.
            --i;
            continue;
        }
        if (child->m_nKind == kind) out.push_back(child);
    }
    return out;
}

const CKvDoc* constDocOf(const CKvMsg& m) { return m.m_pSystem ? m.m_pSystem->m_pDoc : nullptr; }

// The kind's own type word: the style for marks, the value code for the others.
int typeOf(const CKvMsg& m) { return m.m_nKind == MsgKind::Mark ? m.m_wStyle : m.m_wType; }

}  // namespace

// Moves what hangs on the note to the other side: marks are mirrored, slides are placed anew from
// the stem. Calling it twice brings the marks back to where they were, so it must run once per
// change of side.
void CKvMsg::UpdateNoteMarkPos() {
    if (m_nKind != MsgKind::Note) return;
    const CKvDoc* doc = constDocOf(*this);
    const int sp = quorbel::lineSpaceOf(*this);
    // Read as signed, this is the stem end relative to the head, negative when the stem points up.
    const int a = static_cast<std::int16_t>(m_wLayoutA);
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* child = GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        if (child->m_nKind == MsgKind::Mark) {
            child->m_nY = wrap16(-child->m_nY);
            continue;
        }
        if (child->m_nKind < MsgKind::Slide1 || child->m_nKind > MsgKind::Slide4) continue;
        // Without a document the slide counts as 0 high and is still placed.
        const int h = doc ? doc->SymbolSize(SymbolEntry::Singles + child->m_nKind - 53).cy : 0;
        // Types below 2 have no stem, so the slide sits above the head: a line space of 16 and a
        // height of 10 give y = -(8 + 5) = -13.
        if (m_wType < 2) {
            child->m_nX = 0;
            child->m_nY = wrap16(-((sp >> 1) + (h >> 1)));
        } else {
            // With a stem, the slide goes half a space to the left for a >= 0 and to the right
            // otherwise, at about half the stem's length: a = -56 and h = 10 give y = -23.
            child->m_nX = wrap16(a >= 0 ? -(sp >> 1) : sp >> 1);
            child->m_nY = wrap16((h + a) >> 1);
        }
    }
}

// Works in passes: each mark gets a base position from its side and the stem, then the marks are
// stacked by priority, then shifted against the staff lines. The parameter is unused. The
// document's insertion chord must be this note's chord or null, because its outer notes push the
// marks outwards.
void CKvMsg::ReArrangeNoteMarkPos(CKvMsg*) {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Rest) return;
    CKvMeas* meas = quorbel::measureOfNote(*this);
    const CKvDoc* doc = constDocOf(*this);
    if (!meas || !meas->staff() || !doc) return;
    quorbel::resetIteration(*meas, 1, 1, 0, 0);
    const int sp = quorbel::lineSpaceOf(*this);
    const int a = static_cast<std::int16_t>(m_wLayoutA);
    const bool stemless = m_wType < 2;
    const int head = doc->GetHeadWidth(this);
    const bool ownStaff = meas->staff()->m_byStaffType == kOwnStaffType;
    CKvMsg* chord = doc->m_pHitChord;
    int chordBelow = 0;
    int chordAbove = 0;
    if (chord && chord->GetMsgNum() > 0) {
        // The first chord note sets the clearance for marks below and the last one that for marks
        // above; with this note at y 0 and the first at 20, marks below move 20 further down.
        if (CKvMsg* first = chord->GetMsg(0)) chordBelow = std::abs(first->m_nY - m_nY);
        if (CKvMsg* last = chord->GetMsg(static_cast<short>(chord->GetMsgNum() - 1)))
            chordAbove = std::abs(last->m_nY - m_nY);
    }

    std::vector<CKvMsg*> marks = childrenOfKind(*this, MsgKind::Mark);
    for (CKvMsg* mark : marks) {
        const int t = mark->m_wStyle;
        const CSize room = markRoom(*doc, t);
        const int w = room.cx;
        const int h = room.cy;
        int x = 0;
        // Only the sign of the old y matters from here on: it tells which side the mark is on, and
        // the distance is worked out again.
        int y = mark->m_nY;
        if (stemless) {
            x = (head - w) / 2;
            const bool below = (a < 0 && y > 0) || (a > 0 && y < 0);
            y = below ? sp + h + chordBelow : -sp - chordAbove;
        } else if (a < 0) {
            // A y of 0 counts as above. With the stem up, such a mark goes just past the stem end,
            // and long marks 4 units further.
            if (y < 1) {
                x = sp - w / 2;
                y = a - 2 - (isLongMark(t) ? 4 : 0);
            } else {
                x = (sp - w) / 2;
                y = sp + h + chordBelow;
            }
        } else if (y < 1) {
            x = (sp - w) / 2;
            y = -sp - chordAbove - (!chord && isLongMark(t) ? sp / 2 : 0);
        } else {
            // Stem down and mark below: it goes right to the stem end, centred on x 0.
            x = -w / 2;
            y = a;
        }
        if (ownStaff) x = stemless ? (head - w) / 2 : (sp - w) / 2;
        mark->m_nX = wrap16(x);
        mark->m_nY = wrap16(y);
    }

    // The stable sort keeps marks of equal priority in child order; only this local list is
    // sorted, not the note's children.
    std::stable_sort(marks.begin(), marks.end(), [](const CKvMsg* p, const CKvMsg* q) {
        return markPriority(p->m_wStyle) < markPriority(q->m_wStyle);
    });
    int below = 0;
    int above = 0;
    for (CKvMsg* mark : marks) {
        // Each side has its own running offset, so two marks below with base 24 end at 24 and 37,
        // while two above with base -16 end at -16 and -29.
        if (mark->m_nY >= 0) {
            mark->m_nY = wrap16(mark->m_nY + below);
            below += kStackStep;
        } else {
            mark->m_nY = wrap16(mark->m_nY + above);
            above -= kStackStep;
        }
    }
    for (CKvMsg* mark : marks) {
        int y = mark->m_nY;
        // Guards the remainder below against a line space of zero.
        if (sp > 0) {
            const int rest = std::abs(m_nY + y) % sp;
            if (rest != sp / 2) y = y > 0 ? y + rest + sp / 2 : y - rest - sp / 2;
        }
        // Types 15 and 16 go half a space further out. Coming after the stacking, this does not
        // push the other marks along.
        if (mark->m_wStyle == 15 || mark->m_wStyle == 16) y += y > 0 ? sp / 2 : -(sp / 2);
        mark->m_nY = wrap16(y);
    }
}

// Acts on every child of the same kind and type as pMark, not on pMark alone. Ties, slurs, measure
// tuplets, texts and chord symbols are left untouched.
void CKvMsg::NoteMarkUpDown(int mode, CKvMsg* pMark) {
    if (!pMark) return;
    const std::uint8_t kind = pMark->m_nKind;
    if (kind == MsgKind::Tie || kind == MsgKind::Slur || kind == MsgKind::MeasTuplet || kind == MsgKind::Text ||
        kind == MsgKind::ChordSymbol)
        return;
    std::vector<CKvMsg*> same = childrenOfKind(*this, kind);
    std::erase_if(same, [&](const CKvMsg* m) { return typeOf(*m) != typeOf(*pMark); });
    const auto nudge = [&](auto pick, int dy) {
        for (CKvMsg* m : same)
            if (pick(*m)) m->m_nY = wrap16(m->m_nY + dy);
    };
    if (mode == 1) {
        // Marks above take precedence: with y values -16 and 24 only the first moves, to -18. With
        // none above, all of them move down, so 0 and 24 become 2 and 26.
        const bool anyAbove = std::any_of(same.begin(), same.end(), [](const CKvMsg* m) { return m->m_nY < 0; });
        if (anyAbove) nudge([](const CKvMsg& m) { return m.m_nY < 0; }, -kNudge);
        else nudge([](const CKvMsg& m) { return m.m_nY >= 0; }, kNudge);
        return;
    }
    nudge([](const CKvMsg& m) { return m.m_nY > 0; }, kNudge);
}
