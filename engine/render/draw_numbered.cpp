// Numbered notation: a note of voice 1 on a staff of type 6 is a digit 1..7 naming its degree in the key,
// with octave dots, dashes for long values, underlines for short ones and augmentation dots; marks,
// tuplet brackets and slurs move when a staff changes between the two notations.
//
// The spelling that carries an accidental through the measure is computed per pass and never written
// into the notes. The numbered-notation switch of a mark is its m_byState (1 numbered).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/draw_support.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace roles = quorbel::roles;

namespace {

// Semitones above the tonic to degree. The double modulo brings negative input into the table: -1
// becomes 11 and gives 7. A note between two degrees takes the lower one, so 6 gives 4, the same
// as 5.
int degreeOf(int pitchClass) {
    static constexpr std::array<int, 12> kDegree = {1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    return kDegree[static_cast<std::size_t>(((pitchClass % 12) + 12) % 12)];
}

// The semitones to add to a sounding key to get back to the unaltered note, hence -1 for a sharp.
int accidentalRemoval(int code) {
    switch (code) {
        case quorbel::Accidental::Sharp: return -1;
        case quorbel::Accidental::Flat: return 1;
        case quorbel::Accidental::DoubleSharp: return -2;
        case quorbel::Accidental::DoubleFlat: return 2;
        default: return 0;
    }
}

// The notes of a measure in order, chord and beam members in place, up to (not including) stop.
constexpr int kMaxNesting = 3;  // measure, beam, chord

// reached is shared by the levels of the recursion: once stop is found inside a chord, the loops
// around it end too. Chords and beams are entered but not listed themselves.
void notesBefore(CKvObject& parent, const CKvMsg* stop, std::vector<CKvMsg*>& out, bool& reached, int depth = 0) {
    if (depth > kMaxNesting) return;
    for (short i = 0; i < parent.GetMsgNum() && !reached; ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m == stop) {
            reached = true;
            return;
        }
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
        else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)
            notesBefore(*m, stop, out, reached, depth + 1);
    }
}

// Rounds down where C++ division rounds toward zero: -1 / 12 gives -1 here, not 0. Notes just
// below the middle octave need this to get their lower octave dot.
long floorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// k of the note (MIDI key less the tonic and the accidental) and the accidental code in force.
int CScoreView::numberedSpelling(CKvMsg& msg, int* accidental) {
    CKvMeas* meas = quorbel::seams::measOf(msg);
    const int keyType = meas ? meas->m_byKeyType : 0;
    // Key signatures end at seven accidentals, so a larger count is held at 7. A note without a
    // measure is spelled with type 0 and count 0.
    const int count = meas ? std::min<int>(meas->m_byKeyCount, 7) : 0;
    const int tonic = quorbel::tonicOffset(keyType, count);
    const int midi = msg.GetMidiKey();
    int code = msg.m_byAccidental & quorbel::Accidental::CodeMask;
    if (meas) {
        std::vector<CKvMsg*> earlier;
        bool reached = false;
        notesBefore(*meas, &msg, earlier, reached);
        bool found = false;
        // Goes backwards, so the nearest earlier note at the same staff position decides. If it
        // sounds the same key, its accidental carries over; if it sounds another, this note keeps
        // its own. The search stops there in either case.
        for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
            if ((*it)->m_nY != msg.m_nY) continue;
            found = true;
            if ((*it)->GetMidiKey() == midi) code = (*it)->m_byAccidental & quorbel::Accidental::CodeMask;
            break;
        }
        // Decision: a note that is the measure's first symbol follows the same rule.
        if (!found && code == quorbel::Accidental::Natural) {
            // Semitones above the tonic. A natural outside the major scale is spelled as a sharp:
            // with a tonic offset of 0, key 66 gives 6 and becomes a sharp, so k is 65 and the
            // digit a 4.
            const int pc = (((midi - tonic - 60) % 12) + 12) % 12;
            if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) code = quorbel::Accidental::Sharp;
        }
    }
    if (accidental) *accidental = code;
    return midi - tonic + accidentalRemoval(code);
}

// Draws the digit centred on x, then dashes, underlines and dots around it. It sets headWidth_,
// digitBox_ and the note's m_rcDraw, so it has to run before GetLineSpace, drawNumberedAccidental
// and NumberTupletPosOrder, which read them.
void CScoreView::drawHeadDigit(CKvMsg& msg, int x, int, BYTE inverted) {
    CKvMeas* meas = quorbel::seams::measOf(msg);
    const CKvStaff* staff = meas ? meas->staff() : nullptr;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const bool grace = (msg.m_wFlags & MsgFlag::Grace) != 0;
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const int s2 = std::max(1, staffSpace_ * size / kFullSize);
    int code = 0;
    const int k = numberedSpelling(msg, &code);
    // k = 60 is the digit 1 without octave dots. 59 gives a 7 with octave -1, and 72 a 1 with
    // octave 1.
    const int digit = degreeOf(k - 60);
    const long octave = floorDiv(k - 60, 12);
    const COLORREF colour = GetColorByVoice(msg);

    LOGFONTA lf{};
    int h = MulDiv(s2, o.digitSize, 4);
    if (grace) h = h * 2 / 3;
    lf.lfHeight = -std::max(1, h);
    lf.lfWeight = 700;
    lf.lfOutPrecision = kOutlinePrecision;
    lf.lfQuality = kAntialiasedQuality;
    lf.setFaceName(o.digitFace);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc_->SelectObject(font.handle());
    const UINT oldAlign = dc_->SetTextAlign(TA_BOTTOM | TA_CENTER);
    const std::string text = std::to_string(digit);
    const CSize ext = GetTextExtent(text);
    const int w = ext.cx;
    const int cy = ext.cy;
    const int lines = quorbel::staffLineCount(staff);
    const int H = (lines - 1) * s2;
    const int base = static_cast<int>(originY_);
    const int bottom = grace ? base - H : base - H / 2 + cy / 2;
    DrawTextOut(x, bottom, text, inverted);
    if (oldFont) dc_->SelectObject(oldFont);
    headWidth_ = static_cast<short>(w);
    digitBox_ = CRect(x - w / 2, bottom - cy, x - w / 2 + w, bottom);
    msg.m_rcDraw = digitBox_;
    if (!msg.m_arrCtrlPoint.empty()) {
        CRect box = digitBox_;
        // The control rectangle is kept relative to the note, while digitBox_ is in drawing
        // coordinates. The cast replaces the rectangle alone and leaves the rest of the control
        // point as it was.
        box.OffsetRect(-x, -base - msg.m_nY);
        static_cast<CRect&>(*msg.m_arrCtrlPoint[0]) = box;
    }

    int t = MulDiv(s2, o.numberLineThickness, 4);
    if (grace) t /= 2;
    t = std::max(1, t);
    CPen pen(PS_SOLID | PS_GEOMETRIC | PS_ENDCAP_SQUARE, t, colour);
    const HPEN oldPen = dc_->SelectObject(pen.handle());
    const int value = roles::value(msg);
    // Dashes after the digit for half, whole and breve.
    if (value < 3) {
        // One dash for a half, three for a whole, seven for a breve. A dotted half shows its dot
        // as a second dash, which is why augmentation dots are drawn further down only for values
        // above 2.
        int n = (1 << (3 - value)) - 1;
        if (value == 2 && roles::dotCount(msg)) n = 2;
        int avail = 0;
        GetLineSpace(msg, x, n, w, &avail);
        int gap = 3;
        int dw = w;
        // If dashes as wide as the digit fit with gaps of 3, the spare room is spread evenly: 100
        // free, 3 dashes of 10 give a gap of 70 / 4 = 17. Otherwise the gap stays 3 and the dashes
        // shrink: 30 free gives (30 - 12) / 3 = 6.
        if ((w + 3) * n + 3 < avail) gap = (avail - n * w) / (n + 1);
        else dw = (avail - (3 * n + 3)) / n;
        const int dy = bottom - cy / 2;
        // Dashes this short would be unreadable, so one line fills the room, less 2 at either end,
        // and nothing is drawn if there are 4 or fewer.
        if (dw < 2) {
            if (avail > 4) {
                dc_->MoveTo(digitBox_.right + 2, dy);
                dc_->LineTo(digitBox_.right + avail - 2, dy);
            }
        } else {
            int at = digitBox_.right;
            for (int i = 0; i < n; ++i) {
                at += gap;
                dc_->MoveTo(at, dy);
                dc_->LineTo(at + dw, dy);
                at += dw;
            }
            // Stretches the control rectangle over the dashes, so that they belong to the note's
            // area.
            if (!msg.m_arrCtrlPoint.empty()) msg.m_arrCtrlPoint[0]->right = at - x;
        }
    }
    // Underlines for eighths and shorter outside a beam.
    int below = bottom;
    // An eighth gets one line, a sixteenth two. below ends at the lowest of them, and the lower
    // octave dots start from there, clear of the lines.
    if (value > 3 && !(msg.m_wFlags & MsgFlag::InBeam)) {
        const int step = MulDiv(s2, o.numberUnderlineGap, 4) + t;
        for (int i = 0; i < value - 3; ++i) {
            below += step;
            dc_->MoveTo(digitBox_.left, below);
            dc_->LineTo(digitBox_.right, below);
        }
    }
    // The old pen goes back before the local one is destroyed at the end of the method.
    dc_->SelectObject(oldPen);

    // Augmentation dots after the digit; octave dots above or below it.
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    const int dots = roles::dotCount(msg);
    if (value > 2 && dots >= 1 && dots <= 4) {
        const HFONT old = SelectFont(static_cast<short>(o.numberDotSize * 100 / kFullSize));
        const int spacing = std::max(1, MulDiv(s2, o.numberDotSpacing, 4));
        for (int i = 0; i < dots; ++i) DrawGlyph(digitBox_.right + spacing * (i + 1), bottom - cy / 2, codeDot);
        if (old) dc_->SelectObject(old);
    }
    if (octave != 0) {
        const HFONT old = SelectFont(static_cast<short>(o.numberOctaveDotSize * 100 / kFullSize));
        const int spacing = std::max(1, MulDiv(s2, o.numberOctaveDotSpacing, 4));
        dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
        const int n = static_cast<int>(std::min<long>(std::labs(octave), 4));
        for (int i = 0; i < n; ++i) {
            // Upper dots start half a spacing above the digit, lower ones a full spacing under the
            // last line: with a spacing of 6, 3 and 9 above, 6 and 12 below. No more than four are
            // drawn.
            const int dy = octave > 0 ? digitBox_.top - spacing * (i + 1) + spacing / 2 : below + spacing * (i + 1);
            DrawGlyph(x, dy, codeDot);
        }
        if (old) dc_->SelectObject(old);
    }
    dc_->SetTextAlign(oldAlign);
}

void CScoreView::drawNumberedAccidental(CKvMsg& msg, int code, BYTE) {
    int spelled = 0;
    numberedSpelling(msg, &spelled);
    // The stored accidental shows; a natural turned into a sharp by the key shows as the sharp.
    const int shown = code == quorbel::Accidental::Natural ? spelled : code;
    const std::uint8_t glyph = tableAt(codeAcci, shown);
    // Without a digit box there is no place to put the sign. The box is that of the digit drawn
    // last, so the accidental has to follow its own note.
    if (!glyph || digitBox_.IsRectEmpty()) return;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
    DrawGlyph(digitBox_.left - roles::accidentalGap(msg) - 1, digitBox_.bottom - digitBox_.Height() / 3, glyph);
    dc_->SetTextAlign(oldAlign);
}

// Measures the room right of the digit in digitBox_, up to the next note or rest of the same voice
// or else to the right bar line. The room goes out through available; the return value is the gap
// between dashes of the given width.
int CScoreView::GetLineSpace(CKvMsg& msg, int, int dashes, int dashWidth, int* available) {
    CKvMeas* meas = quorbel::seams::measOf(msg);
    int avail = 0;
    if (meas) {
        const int right = digitBox_.right;
        const CKvMsg* next = nullptr;
        bool after = false;
        for (short i = 0; i < meas->GetMsgNum() && !next; ++i) {
            CKvMsg* m = meas->GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            if (m == &msg || (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)) {
                bool holds = m == &msg;
                // The note may be a member of this chord or beam; the search for its successor
                // then starts after the whole container.
                for (short j = 0; !holds && j < m->GetMsgNum(); ++j) holds = m->GetMsg(j) == &msg;
                if (holds) {
                    after = true;
                    continue;
                }
            }
            if (!after || roles::voice(*m) != roles::voice(msg)) continue;
            if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) next = m;
            else if ((m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) && m->GetMsgNum() > 0)
                next = m->GetMsg(0);
        }
        if (next) {
            avail = static_cast<int>(originX_) + meas->MeasXToAbsX(next->m_nX, MsgKind::Note) - right;
        } else {
            const int s = staffSpace_;
            int bar = 0;
            switch (meas->m_byRightBar) {
                case 1:
                case 16: bar = MulDiv(1, resX_, 144); break;
                case 2:
                // Clearing the lowest bit rounds the staff space down to an even number: 9 gives
                // 8.
                case 3: bar = s & ~1; break;
                case 4: bar = MulDiv(1, resX_, 144) + s / 2; break;
                default: break;
            }
            avail = static_cast<int>(originX_) + meas->m_nHeaderWidth + meas->m_nRealWidth - bar - right;
        }
    }
    // A successor left of the digit's edge would give a negative room, which counts as none.
    avail = std::max(0, avail);
    if (available) *available = avail;
    return (avail - dashes * dashWidth) / (dashes + 1);
}

void CScoreView::ChangeToNumMark(CKvMsg& note, CKvMsg& mark) {
    // Takes back the distance the mark stood above a rising stem, so that it comes down to the
    // digit: a drawn stem of 28 moves it down by 24.
    if (note.m_nStem < 0) mark.m_nY = static_cast<std::int16_t>(mark.m_nY + std::abs(roles::drawnStem(note)) - 4);
    mark.m_byState = 1;
}

void CScoreView::ChangeToStaffMark(CKvMsg& note, CKvMsg& mark) {
    // Negative m_nY is above the note, so a mark below it is first mirrored to the other side.
    if (mark.m_nY > 0) mark.m_nY = static_cast<std::int16_t>(-mark.m_nY);
    const int key = note.GetMidiKey();
    const int up = std::abs(roles::drawnStem(note)) - 4;
    // With a rising stem the mark goes up by the stem less 4 in all three key ranges. Keys from 71
    // up also get a new m_nX, and there a stem of 0 counts too. With a staffSpace_ of 8, an m_nX
    // of 6 becomes 8 - 3 = 5.
    if (key >= 59 && key <= 70 && note.m_nStem < 0) {
        mark.m_nY = static_cast<std::int16_t>(mark.m_nY - up);
    } else if (key >= 71 && note.m_nStem <= 0) {
        mark.m_nX = static_cast<std::int16_t>(staffSpace_ - mark.m_nX / 2);
        mark.m_nY = static_cast<std::int16_t>(mark.m_nY - up);
    } else if (key < 59 && note.m_nStem < 0) {
        mark.m_nY = static_cast<std::int16_t>(mark.m_nY - up);
    }
    mark.m_byState = 0;
}

// Sets a tuplet bracket over the digits of its first and last note. Nothing changes unless both
// notes are found, both staves are numbered and both digits have been drawn.
void CScoreView::NumberTupletPosOrder(CKvMsg& tuplet, long x, long y, short sizePercent) {
    CKvSystem* system = tuplet.m_pSystem;
    if (!system || sizePercent <= 0) return;
    CKvMsg* first = system->GetMsgFromMap(tuplet.m_dwLinkID);
    // In a tuplet m_nStem holds the id of the last note, not a stem length; slurs and ties use the
    // field the same way below.
    CKvMsg* last = system->GetMsgFromMap(static_cast<std::uint32_t>(tuplet.m_nStem));
    if (!first || !last) return;
    CKvMeas* m1 = quorbel::seams::measOf(*first);
    CKvMeas* m2 = quorbel::seams::measOf(*last);
    if (!m1 || !m2 || quorbel::staffKind(m1->staff()) != 6 || quorbel::staffKind(m2->staff()) != 6) return;
    if (first->m_rcDraw.IsRectEmpty() || last->m_rcDraw.IsRectEmpty()) return;
    const int measDistance = m2->m_rcMeas.left - m1->m_rcMeas.left;
    const long left = first->m_rcDraw.left + 3;
    // The distance between the two measures is added for a bracket that ends in a later one;
    // within one measure it is 0.
    const long right = last->m_rcDraw.right - 3 + measDistance;
    const long top = std::min(first->m_rcDraw.top, last->m_rcDraw.top) - 3;
    // Stored at 100 %, so the size percent is divided out: 60 at 75 % is stored as 80.
    tuplet.m_nX = static_cast<std::int16_t>((left - x) * 100 / sizePercent);
    tuplet.m_nX2 = static_cast<std::int16_t>((right - x) * 100 / sizePercent);
    tuplet.m_nY = tuplet.m_nY2 = static_cast<std::int16_t>((top - y) * 100 / sizePercent);
    // The field is unsigned but holds a signed height. Forcing the sign instead of flipping it
    // means that a second call changes nothing.
    tuplet.m_wLayoutA = static_cast<std::uint16_t>(-std::abs(static_cast<std::int16_t>(tuplet.m_wLayoutA)));
    tuplet.m_wLayoutB = static_cast<std::uint16_t>(-std::abs(static_cast<std::int16_t>(tuplet.m_wLayoutB)));
}

// Gives a slur or tie fixed offsets and heights for numbered notation and moves its control points
// along. The offsets depend on whether the first or the last note is a grace note; if both are,
// the first decides.
void CScoreView::NumberSlurPosOrder(CKvMsg& slur) {
    CKvSystem* system = slur.m_pSystem;
    if (!system || !doc_) return;
    CKvMsg* first = system->GetMsgFromMap(slur.m_dwLinkID);
    CKvMsg* last = system->GetMsgFromMap(static_cast<std::uint32_t>(slur.m_nStem));
    if (!first || !last || !quorbel::seams::measOf(*first) || !quorbel::seams::measOf(*last)) return;
    CKvMeas* meas = quorbel::seams::measOf(*first);
    // Used as a divisor below, so it is at least 1. With a value of 8 the ordinary offset is 80 /
    // 8 = 10.
    const int L = std::max(1, doc_->m_nLineSpace * quorbel::staffSize(meas->staff()) / 100);
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    int sdx = 0, edx = 0, sdy = 0, edy = 0, h1 = 0, h2 = 0;
    if (first->m_wFlags & MsgFlag::Grace) {
        sdx = MulDiv(3, 16, L);
        edx = -MulDiv(3, 16, L);
        sdy = 32;
        edy = -6;
        h1 = 10;
    } else if (last->m_wFlags & MsgFlag::Grace) {
        sdx = 192 / L;
        edx = MulDiv(3, 16, L);
        sdy = -6;
        edy = 32;
        h1 = 10;
    } else {
        sdx = edx = 80 / L;
        sdy = edy = -16;
        h1 = h2 = -o.numberSlurHeight;
    }
    // The shifts are differences from the old values, so they and the old mean height must be
    // taken before the fields are overwritten.
    const int dsx = sdx - slur.m_nX;
    const int dex = edx - slur.m_nX2;
    const int dsy = sdy - slur.m_nY;
    const int dey = edy - slur.m_nY2;
    const int oldMean = (static_cast<std::int16_t>(slur.m_wLayoutA) + static_cast<std::int16_t>(slur.m_wLayoutB)) / 2;
    slur.m_nX = static_cast<std::int16_t>(sdx);
    slur.m_nX2 = static_cast<std::int16_t>(edx);
    slur.m_nY = static_cast<std::int16_t>(sdy);
    slur.m_nY2 = static_cast<std::int16_t>(edy);
    // Clears the whole flag word of the slur, not single bits.
    slur.m_wFlags = 0;
    slur.m_wLayoutA = static_cast<std::uint16_t>(h1);
    slur.m_wLayoutB = static_cast<std::uint16_t>(h2);
    if (slur.m_nKind == MsgKind::Tie) {
        first->m_wFlags |= MsgFlag::TieStart;
        last->m_wFlags |= MsgFlag::TieEnd;
    }
    const int s = staffSpace_;
    // With fewer than three control points there is nothing to move. Points 1 and 2 follow the two
    // ends; point 0 follows the change in mean height.
    if (slur.m_arrCtrlPoint.size() >= 3) {
        slur.m_arrCtrlPoint[1]->OffsetRect(dsx * 7 / 16, dsy * s / 16);
        slur.m_arrCtrlPoint[2]->OffsetRect(dex * 7 / 16, dey * s / 16);
        slur.m_arrCtrlPoint[0]->OffsetRect(0, (h1 + h2) / 2 - oldMean);
    }
}
