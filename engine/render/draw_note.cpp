// Notes, note heads with ledger lines, dots and parentheses, and chords; the colour of a symbol by voice,
// the staff a cross-staff note is shown on, and the preview drawers.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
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

// A COLORREF keeps red in its low byte, so 255 is pure red.
constexpr COLORREF kMeasureErrorColour = 255;
// Bit of m_wFlags that suppresses the stem in DrawNote even when the caller asks for one.
constexpr std::uint16_t kNoStem = 0x0040;
constexpr int kLedgerThousandths = 50;  // ledger ink height in thousandths of the staff height
// Stem heights are stored in 32 bits but drawn in 16: a file's value is held inside this range.
constexpr std::int64_t kMaxStem = 0x3FFF;

// Takes 64 bits so that callers can add or scale stems before the clamp without overflow. The
// range is symmetric, so a result can be negated and still fit: 40000 gives 16383 and -40000 gives
// -16383.
int stemOf(std::int64_t v) { return static_cast<int>(std::clamp(v, -kMaxStem, kMaxStem)); }

// The glyph of a head type (a zero entry falls back to the standard head); 0 for text heads.
std::uint8_t headGlyph(int headType, int value) {
    std::uint8_t code = 0;
    // Must come before the switch: its default case would otherwise take a text head for a drum
    // head and index the drum table with it. DrawHead draws such heads as digits.
    if (headType >= roles::kHeadText) return 0;
    switch (headType) {
        case 0: code = tableAt(codeStdHead, 1); break;
        case roles::kHeadStandard: code = tableAt(codeStdHead, value); break;
        case roles::kHeadCross: code = tableAt(codeCrossHead, 3); break;
        case roles::kHeadSlash: code = tableAt(codeSlashHead, value); break;
        case roles::kHeadBox: code = tableAt(codeBoxHead, 1); break;
        case 5: code = tableAt(codeBoxHead, 0); break;
        // The remaining types index the drum table from 6 up, so type 6 reads entry 0 and type 8
        // entry 2.
        default: code = tableAt(codeDrumHead, headType - 6); break;
    }
    return code ? code : tableAt(codeStdHead, 1);
}

// Whether a note of a lower voice stands at the note's place and staff position, inside parent (a measure,
// chord or beam group) or below it, with a head that would hide this one's: of another key or accidental, or
// another glyph. One head of the same pitch and glyph is shared by the voices.
bool hiddenByLowerVoice(CKvObject& parent, const CKvMsg& note) {
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m || m == &note) continue;
        // A container's own position is not compared; the search goes into its members, and one
        // hit inside ends it.
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) {
            if (hiddenByLowerVoice(*m, note)) return true;
            continue;
        }
        // The voice test is strict, so of two clashing heads the one in the lower voice stays and
        // the other moves. With >= replaced by >, notes of one voice would push each other aside.
        if (m->m_nKind != MsgKind::Note || roles::voice(*m) >= roles::voice(note) || m->m_nX != note.m_nX ||
            m->m_nY != note.m_nY)
            continue;
        // Glyphs are compared rather than head types, because two types can resolve to the same
        // glyph through the fallback in headGlyph and then look alike on the page.
        if (m->GetMidiKey() != note.GetMidiKey() || roles::accidentalByte(*m) != roles::accidentalByte(note) ||
            headGlyph(roles::headType(*m), roles::value(*m)) != headGlyph(roles::headType(note), roles::value(note)))
            return true;
    }
    return false;
}

// Puts back the text colour, alignment and font of a DC.
class TextStateScope {
public:
    // With a null DC nothing is read here, and the destructor returns before it touches the saved
    // values.
    explicit TextStateScope(CDC* dc) : dc_(dc) {
        if (!dc_) return;
        colour_ = dc_->GetTextColor();
        align_ = dc_->GetTextAlign();
        font_ = dc_->GetCurrentFont();
    }
    ~TextStateScope() {
        if (!dc_) return;
        dc_->SetTextColor(colour_);
        dc_->SetTextAlign(align_);
        if (font_) dc_->SelectObject(font_);
    }
    // A copy would put the same state back a second time, at a moment when the DC may have moved
    // on.
    TextStateScope(const TextStateScope&) = delete;
    TextStateScope& operator=(const TextStateScope&) = delete;

private:
    CDC* dc_;
    COLORREF colour_ = 0;
    UINT align_ = 0;
    HFONT font_;
};

}  // namespace

// Without a document, or with a line space of zero in it, the current staffSpace_ stands in. That
// value changes while a note is drawn, so in this case the result depends on when the method is
// called.
int CScoreView::notePercent(const CKvStaff* staff) const {
    const int space = doc_ && doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    return quorbel::effectivePercent(space, quorbel::staffSize(staff));
}

// Moves the view from its present size percent to that of the staff. It reads doc_ without a
// check, so the caller has to make sure there is a document, as DrawNote does. The font object
// comes from the caller because it has to outlive this call.
void CScoreView::scaleToStaff(const CKvStaff* staff, CFont& font) {
    const int p = notePercent(staff);
    if (p == sizePercent_ || sizePercent_ <= 0) return;
    // Read before staffSpace_ changes: as the fallback it must be the old space, or the new ratio
    // would enter the font size on top of p.
    const int full = doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    // Scaled by the ratio of the two percents, as the space already carries the old one: 8 at 100
    // % becomes 6 at 75 %. sizePercent_ must follow at once, so that a second call for the same
    // staff finds nothing to do.
    staffSpace_ = static_cast<short>(MulDiv(staffSpace_, p, sizePercent_));
    sizePercent_ = static_cast<short>(p);
    selectScaledMusicFont(MulDiv(full, p * 2880, resY_ * 100), font);
}

// Gives the staff's space without changing the view: a line space of 8 at 75 % gives 6. MulDiv
// rounds to nearest instead of cutting off.
int CScoreView::noteStaffSpace(const CKvStaff* staff) const {
    const int space = doc_ && doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    return MulDiv(space, notePercent(staff), 100);
}

// Later tests override earlier ones: the symbol's own colour, then the colour for other voices,
// then the selection colour, then the measure error colour. A selected note in a faulty measure
// therefore shows the error colour.
COLORREF CScoreView::GetColorByVoice(CKvMsg& msg) {
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    COLORREF colour = msg.m_clrColor;
    // A current voice of 0 singles out no voice, and the symbols keep their own colours.
    if (o.currentVoice != 0 && roles::voice(msg) != o.currentVoice) colour = o.otherVoices;
    if (msg.m_bSelected && !printing_) colour = CKvCtrlTool::m_clrSelected;
    if (CKvCtrlTool::m_bIsMeasErrorCheck && msg.m_nKind == MsgKind::Note) {
        CKvMeas* meas = quorbel::seams::measOf(msg);
        CKvSystem* system = msg.m_pSystem;
        // The beat unit is a divisor below, so a measure with a unit of zero is left unchecked.
        if (meas && meas->m_nBeatUnit != 0) {
            const long tpq = system ? static_cast<long>(system->m_nTimeBase) : 240;
            // Nominal length in ticks. With a time base of 240, 3/4 gives 3 * 240 * 4 / 4 = 720,
            // and 6/8 gives 6 * 240 * 4 / 8 = 720 as well.
            const unsigned long nominal =
                static_cast<unsigned long>(meas->m_nBeats) * static_cast<unsigned long>(tpq) * 4u /
                static_cast<unsigned long>(static_cast<unsigned short>(meas->m_nBeatUnit));
            long actual = static_cast<long>(meas->GetCurWholeCountDouble());
            // One sixty-fourth of the time base, cut to whole ticks: 240 gives 3. The comparison
            // below is strict, so a total of 718 against 720 passes and 717 does not. This absorbs
            // rounding in the summed note lengths.
            const long tolerance = static_cast<long>(static_cast<double>(tpq) * 0.015625);
            if (std::labs(static_cast<long>(nominal) - actual) < tolerance) actual = static_cast<long>(nominal);
            // A measure whose count is still 0 is not an error, nor is one for which IsPeakupMeas
            // holds.
            if (actual != 0 && !meas->IsPeakupMeas() && actual != static_cast<long>(nominal))
                colour = kMeasureErrorColour;
        }
    }
    return colour;
}

// The cross-staff flags select the neighbouring measure above or below. If there is no such
// neighbour, the note's own staff is returned; the result is null when the note has no measure.
CKvStaff* CScoreView::GetNoteViewStaff(CKvMsg& msg) {
    CKvMeas* meas = quorbel::seams::measOf(msg);
    if (!meas) return nullptr;
    CKvMeas* other = nullptr;
    if (msg.m_wFlags & MsgFlag::CrossUp) other = quorbel::seams::upMeas(*meas);
    else if (msg.m_wFlags & MsgFlag::CrossDown) other = quorbel::seams::downMeas(*meas);
    return other ? other->staff() : meas->staff();
}

// Compares horizontal places, not pitch: TRUE means that a note of another voice stands at the
// same m_nX. drawDots uses this to make room for dots.
BOOL CScoreView::IsEqualNoteInOtherVoice(CKvMsg& msg) {
    if (msg.m_nKind != MsgKind::Note) return FALSE;
    CKvMeas* meas = quorbel::seams::measOf(msg);
    if (!meas) return FALSE;
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (!m) break;
        // The first note of another voice at or right of msg decides the answer, so the search
        // relies on the measure's symbols standing in rising m_nX. Chords and beams are passed
        // over without looking at their members.
        if (m->m_nKind != MsgKind::Note || roles::voice(*m) == roles::voice(msg) || m->m_nX < msg.m_nX) continue;
        return m->m_nX == msg.m_nX ? TRUE : FALSE;
    }
    return FALSE;
}

// Returns the number of notes and the two outer ones. A symbol that is not a chord counts as one
// note that is both first and last; an empty chord gives 0 and two null pointers.
short CScoreView::GetChordStatus(CKvMsg& msg, CKvMsg** first, CKvMsg** last) {
    if (msg.m_nKind != MsgKind::Chord) {
        if (first) *first = &msg;
        if (last) *last = &msg;
        return 1;
    }
    const short n = msg.GetMsgNum();
    CKvMsg* top = n > 0 ? msg.GetMsg(0) : nullptr;
    CKvMsg* bottom = n > 0 ? msg.GetMsg(static_cast<short>(n - 1)) : nullptr;
    // The stored order is used as it is, unlike DrawChord, which sorts by m_nY. With a negative
    // stem the last member becomes first.
    if (msg.m_nStem < 0) std::swap(top, bottom);
    if (first) *first = top;
    if (last) *last = bottom;
    return n;
}

// Draws one note at its staff's size: place, head, stem and flag, then marks and owned symbols.
// Returns the stem length used, also for a note of a hidden voice, or 0 when there is no DC,
// document, measure or staff. With inverted at 2 no stem is drawn, and with inverted nonzero the
// owned symbols are left out. farSide puts the head across the stem.
short CScoreView::DrawNote(CKvMsg& msg, int stemStyle, BYTE inverted, int withStem, int noFlag, int farSide) {
    if (!dc_ || !doc_) return 0;
    CKvMeas* meas = quorbel::seams::measOf(msg);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (!meas || !staff) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const bool numbered = quorbel::staffKind(staff) == kNumberedStaff;

    // The tremolo's value is lowered for the call and restored on every path.
    struct ValueScope {
        CKvMsg& m;
        std::uint16_t stored;
        ~ValueScope() { m.m_wType = stored; }
    } valueScope{msg, msg.m_wType};
    bool stemWanted = withStem != 0 && !(msg.m_wFlags & kNoStem);
    if (msg.m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd)) {
        // The field is unsigned, so a value of 0 must not be lowered: it would wrap to 65535.
        if (msg.m_wType > 0) msg.m_wType = static_cast<std::uint16_t>(msg.m_wType - 1);
        // Tested on the lowered value: a stored 5 becomes 4 and loses its stem, a stored 4 becomes
        // 3 and keeps it.
        if (msg.m_wType >= 4) stemWanted = false;
    }

    // State put back at the end: origin, staff space, size percent, font, colour, alignment.
    TextStateScope text(dc_);
    const long ox = originX_;
    const long oy = originY_;
    const short oldSpace = staffSpace_;
    const short oldPercent = sizePercent_;
    CFont staffFont;
    // Taken before the scaling, since notePercent falls back on staffSpace_ when the document has
    // no line space, and scaleToStaff changes that field.
    const int p = notePercent(staff);
    scaleToStaff(staff, staffFont);
    // The font after scaling to the staff. A reduced note returns to this one, not to the font the
    // caller had selected.
    const HFONT noteFont = dc_->GetCurrentFont();
    struct Restore {
        CScoreView& v;
        long x, y;
        short space, percent;
        ~Restore() {
            v.KvSetOrgXY(x, y);
            v.staffSpace_ = space;
            v.sizePercent_ = percent;
        }
    } restore{*this, ox, oy, oldSpace, oldPercent};

    // Place.
    const int docSpace = doc_->m_nLineSpace ? doc_->m_nLineSpace : 1;
    // The origin is the measure's left edge (the traversal's convention for every symbol of a measure).
    const int x0 = static_cast<int>(ox) + meas->MeasXToAbsX(msg.m_nX, MsgKind::Note);
    // x moves with the alignment and the side of the stem, while x0 stays as the reference for
    // marks and owned symbols.
    int x = x0;
    // Counts half spaces, so that the head lands exactly on a line or in a space of the scaled
    // staff. With a line space of 8, m_nY 12 gives 3 steps; at a staffSpace_ of 6 that is 6 + 3 =
    // 9 below the origin. Taking whole spaces first keeps an odd staffSpace_ exact: two steps of 7
    // give 7, not 6.
    const int steps = msg.m_nY * 2 / docSpace;
    int y = static_cast<int>(oy) + (steps / 2) * staffSpace_ + (steps % 2) * (staffSpace_ / 2);
    // Moves the note to the neighbouring staff. At 100 % y ends at otherY plus m_nY2. A negative
    // otherY leaves y as it is, and so does a size percent of zero, which would be a divisor.
    auto crossTo = [&](short otherY) {
        if (otherY < 0 || sizePercent_ <= 0) return;
        y = y - MulDiv(y - (MulDiv(msg.m_nY2, sizePercent_, 100) + otherY), 100, sizePercent_);
    };
    if ((msg.m_wFlags & MsgFlag::CrossDown) && below_) crossTo(belowY_);
    else if ((msg.m_wFlags & MsgFlag::CrossUp) && above_) crossTo(aboveY_);

    dc_->SetTextColor(GetColorByVoice(msg));
    const int v = roles::voice(msg);
    // Voice v is hidden by bit 7 + v of the mask, so voice 1 by 0x100. The current voice shows
    // whatever the mask says.
    const bool visible = v == o.currentVoice || !(o.hiddenVoiceMask & (0x80u << v));

    int length = stemOf(msg.m_nStem);
    const int cap = stemLengthCap_;
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    // Only the part beyond the cap is stretched for a reduced note. At half size with a cap of 20,
    // a stem of 30 becomes 10 * 2 + 20 = 40; at full size it stays 30. The sign is put back
    // afterwards.
    if (std::abs(length) > cap)
        length = stemOf((length < 0 ? -1 : 1) * (static_cast<std::int64_t>(std::abs(length) - cap) * kFullSize / size + cap));

    int markX = x0;
    if (visible) {
        if (size != kFullSize) {
            // The note's own size on top of the staff's: three quarters of full size on a staff at
            // 80 % gives 60. sizePercent_ has to agree with the selected font while head and stem
            // are drawn.
            const short small = static_cast<short>(size * sizePercent_ / 100 * 100 / kFullSize);
            SelectFont(small);
            sizePercent_ = small;
        }
        const int value = roles::value(msg);
        const int headType = roles::headType(msg);
        const std::uint8_t glyph = headGlyph(headType, value);
        const int hw = glyph ? GetTextExtent(static_cast<char>(glyph)).cx : headWidth_;
        dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
        // A negative length is a rising stem, which stands at the right of the head. x then names
        // the head's right edge, with the text aligned to match, so head and stem can share one x.
        // The head itself covers the same place as before.
        if (length < 0 && value >= 2) {
            dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
            if (!numbered) x += hw;
        }
        // A head another voice's head would hide at this place goes beside it, as the upper note of a second
        // in a chord does; its accidental and marks keep their place, left of both heads.
        const bool beside = !(msg.m_wFlags & MsgFlag::InChord) && hiddenByLowerVoice(*meas, msg);
        if (roles::headShifted(msg) || beside) x += hw + hw / 10;
        if (roles::headShifted(msg)) markX += hw + hw / 10;
        // Only the clearance of a tenth is added here; DrawHead moves the head by its full width
        // because keepPlace is false. With a width of 10 and a rising stem the head goes 11 to the
        // right.
        if (farSide) x += (length <= 0 ? 1 : -1) * (hw / 10);
        const short drawn = DrawHead(msg, x, static_cast<short>(y), static_cast<short>(length), !farSide, inverted);
        if (roles::headShifted(msg) || beside) msg.NoteCtrlOffset(drawn);
        if (stemWanted && inverted != 2 && !numbered)
            DrawNoteBar_Tail(msg, x, static_cast<short>(y), drawn, static_cast<short>(length), stemStyle, inverted,
                             noFlag);
        if (size != kFullSize) {
            if (noteFont) dc_->SelectObject(noteFont);
            sizePercent_ = static_cast<short>(p);
        }
        // DrawChord has already set the drawn stem of chord members, so it is not overwritten
        // here. Values below 2 have no stem and store one staff space instead.
        if (!(msg.m_wFlags & MsgFlag::InChord)) roles::setDrawnStem(msg, value >= 2 ? length : staffSpace_);
        if (farSide) markX += (length > 0 ? -1 : 1) * drawn;
    }
    // Marks and owned symbols from the head's place.
    KvSetOrgXY(markX, y);
    if (visible) {
        dc_->SetTextColor(GetColorByVoice(msg));
        DrawNoteMarks(msg, headWidth_, inverted);
        if (!inverted) {
            KvSetOrgXY(ox, oy);
            DrawSubMsgs(msg, 1, markX - x0);
        }
    }
    return static_cast<short>(length);
}

// Draws the head with ledger lines, dots and parentheses and returns its width. x is the left or
// the right edge, depending on the DC's text alignment, so the caller sets that first. The widths
// of head, ledger and dot are kept in members, which drawLedgers and drawDots read.
short CScoreView::DrawHead(CKvMsg& msg, int x, short y, short stem, int keepPlace, BYTE inverted) {
    if (!dc_ || !doc_) return 0;
    CKvMeas* meas = quorbel::seams::measOf(msg);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (!staff) return 0;
    const int kind = quorbel::staffKind(staff);
    const int value = roles::value(msg);
    const int headType = roles::headType(msg);
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const std::uint8_t glyph = headGlyph(headType, value);
    headWidth_ = static_cast<short>(glyph ? GetTextExtent(static_cast<char>(glyph)).cx : 0);
    ledgerWidth_ = static_cast<short>(GetTextExtent(static_cast<char>(codeShortLine)).cx);
    dotWidth_ = static_cast<short>(GetTextExtent(static_cast<char>(codeDot)).cx);
    const bool cross = headType == roles::kHeadCross;
    const bool centred = cross && roles::stemAnchorMode(msg) == 1;

    // Horizontal place and the control rectangles.
    int ctrlDx = 0;
    // A slash head stays in place even when the far side is asked for.
    if (keepPlace || headType == roles::kHeadSlash) {
        if (size != kFullSize && stem < 0) ctrlDx = MulDiv(staffSpace_, size, kFullSize);
    } else if (!centred) {
        const int d = stem < 0 ? headWidth_ : -headWidth_;
        x += d;
        ctrlDx = d;
    }
    if (centred) {
        // Puts the middle of the cross on the stem. With a width of 10, a right-aligned head on a
        // rising stem moves from x-10..x to x-5..x+5, and a hanging stem is the mirror case.
        const int d = stem > 0 ? -headWidth_ / 2 : headWidth_ / 2;
        x += d;
        ctrlDx += d;
    }
    msg.NoteCtrlOffset(static_cast<short>(ctrlDx));

    const COLORREF oldColour = dc_->SetTextColor(GetColorByVoice(msg));
    // In the other voices, or when inverted, a numbered staff shows ordinary heads.
    if (kind == kNumberedStaff && roles::voice(msg) == 1 && !inverted) {
        drawHeadDigit(msg, x, y, inverted);
        dc_->SetTextColor(oldColour);
        return headWidth_;
    }
    int yy = y;
    if (kind == kTablatureStaff || headType >= roles::kHeadText) {
        const int p = quorbel::staffSize(staff);
        // The distance from the origin goes to full size and back, and the rounding can shift it:
        // 10 at a staff size of 75 becomes 13, then 9.
        yy = static_cast<int>(originY_) + MulDiv(y - static_cast<int>(originY_), 100, std::max(1, p)) * p / 100;
    }
    // Read now, because the text branch below changes the alignment.
    const bool rightAligned = (dc_->GetTextAlign() & TA_RIGHT) != 0;
    if (headType < roles::kHeadText) {
        DrawGlyph(x, yy, glyph);
    } else {
        const std::string digits = std::to_string(headType - roles::kHeadText);
        const int h = std::max(1, MulDiv(MulDiv(staffSpace_, quorbel::staffSize(staff), 100), size, kFullSize));
        LOGFONTA lf{};
        // A negative height asks for the character height rather than the cell height, which
        // includes internal leading.
        lf.lfHeight = -h;
        lf.lfWidth = h * 2 / 5;
        lf.lfWeight = 400;
        lf.setFaceName("Times New Roman");
        CFont font;
        font.CreateFontIndirect(&lf);
        HFONT old = dc_->SelectObject(font.handle());
        const CSize ext = GetTextExtent(digits);
        headWidth_ = static_cast<short>(ext.cx);
        const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
        // The digits are drawn centred, so half their width leads from the edge x to the middle.
        // The baseline lies h / 3 lower to bring them to the note's height.
        const int cx = rightAligned ? x - ext.cx / 2 : x + ext.cx / 2;
        DrawTextOut(cx, yy + h / 3, digits, inverted);
        dc_->SetTextAlign(oldAlign);
        if (old) dc_->SelectObject(old);
        dc_->SetTextColor(oldColour);
        // A text head ends here and gets no ledger lines, dots or parentheses.
        return headWidth_;
    }
    const int left = rightAligned ? x - headWidth_ : x;
    if (kind != kTablatureStaff) drawLedgers(msg, left, yy, headWidth_, false);
    drawDots(msg, left + headWidth_, yy, keepPlace, stem);

    if (roles::parenthesised(msg)) {
        const int gap = std::max(1, staffSpace_ / 4);
        const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
        DrawGlyph(left - gap, yy, codeParenthLeft);
        dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
        DrawGlyph(left + headWidth_ + gap, yy, codeParenthRight);
        dc_->SetTextAlign(oldAlign);
    }
    dc_->SetTextColor(oldColour);
    return headWidth_;
}

// Ledger lines: each two ledger glyphs side by side, a third of a staff space past the head each way.
void CScoreView::drawLedgers(CKvMsg& msg, int left, int y, int headW, bool) {
    if (staffSpace_ <= 0) return;
    // The origin is the staff's bottom line. A note shown on a neighbouring staff is measured from
    // that staff's line instead, or it would get ledgers across the gap between the two.
    int bottom = static_cast<int>(originY_);
    if ((msg.m_wFlags & MsgFlag::CrossDown) && below_ && belowY_ >= 0) bottom = belowY_;
    else if ((msg.m_wFlags & MsgFlag::CrossUp) && above_ && aboveY_ >= 0) bottom = aboveY_;
    const int n = std::abs(y - bottom) / staffSpace_;
    // A third rounded to nearest: a space of 8 gives 3, where plain division would give 2.
    const int o = MulDiv(staffSpace_, 3, 9);
    const int L = ledgerWidth_;
    const int value = roles::value(msg);
    const int headType = roles::headType(msg);
    const bool wide = value <= 1 && headType <= roles::kHeadStandard;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    // On screen a ledger is one rectangle snapped to whole device pixels, at least one pixel high (the
    // glyph's fifth of a space is under a pixel at 100 %); on paper the two glyphs.
    const bool snapped = !printing_ && screen_;
    const int thickness = std::max(1, staffHeight_ * kLedgerThousandths / 1000);
    const COLORREF colour = dc_->GetTextColor();
    auto ledger = [&](int ly) {
        // The second glyph ends o past the head's right edge. With a space of 9, a head of 10 and
        // a glyph of 8 it starts at left + 5 and ends at left + 13.
        const int second = wide ? left : left + headW + o - L;
        if (snapped) {
            quorbel::fillSnapped(*dc_, left - o, ly - thickness / 2, second + L, ly - thickness / 2 + thickness, 0, 1,
                                 colour);
            return;
        }
        DrawGlyph(left - o, ly, codeShortLine);
        DrawGlyph(second, ly, codeShortLine);
    };
    // Spaces 0 to 4 above the bottom line hold the staff's own five lines, so ledgers start at 5
    // above and at 1 below. With a space of 8, a head 44 above has n = 5 and gets one ledger at
    // 40; a head 36 above gets none.
    if (y < bottom)
        for (int i = 5; i <= n; ++i) ledger(bottom - i * staffSpace_);
    else
        for (int i = 1; i <= n; ++i) ledger(bottom + i * staffSpace_);
    dc_->SetTextAlign(oldAlign);
}

// Augmentation dots: in the note's space, or the space above a note on a line (below for a head moved
// to the far side of a hanging stem). Decision: a head moved across a rising stem shows one row of dots,
// not a second row a space lower.
void CScoreView::drawDots(CKvMsg& msg, int headRight, int y, int keepPlace, short stem) {
    const int dots = roles::dotCount(msg);
    if (dots < 1 || dots > 4 || staffSpace_ <= 0) return;
    int x = headRight + roles::dotOffset(msg) + dotWidth_;
    // Clears the flag of an unbeamed eighth or shorter on a rising stem. With a hanging stem the
    // room is needed only if another voice has a note at the same place.
    if (!inBeam_ && roles::value(msg) >= 4 && (stem < 0 || (stem > 0 && IsEqualNoteInOtherVoice(msg))))
        x += staffSpace_ / 2;
    if (msg.m_wFlags & MsgFlag::DotShifted) x += headWidth_ + headWidth_ / 10;
    const int half = std::max(1, staffSpace_ / 2);
    // The second modulo keeps the remainder positive for notes below the origin. With a space of 8
    // and the origin at 100, y 96 and y 104 both give 4, in a space, while y 101 gives 7 and
    // counts as on the line.
    const int rem = ((static_cast<int>(originY_) - y) % staffSpace_ + staffSpace_) % staffSpace_;
    const bool onLine = rem < staffSpace_ / 4 || rem > staffSpace_ - staffSpace_ / 4;
    int dy = y;
    if (onLine) dy = (!keepPlace && stem >= 0) ? y + half : y - half;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    for (int i = 0; i < dots; ++i) DrawGlyph(x + i * 2 * dotWidth_, dy, codeDot);
    dc_->SetTextAlign(oldAlign);
}

// Draws the members from the far end of the stem, the first one with stem and flag and the others
// as heads only. The return value is the stem length of the first, or the stored stem for a hidden
// voice or a numbered staff.
short CScoreView::DrawChord(CKvMsg& chord, int stemStyle, int withStem, int, int) {
    if (!dc_ || !doc_) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int v = roles::voice(chord);
    if (v != o.currentVoice && (o.hiddenVoiceMask & (0x80u << v))) return static_cast<short>(chord.m_nStem);
    const short n = chord.GetMsgNum();
    if (n <= 0) return 1;
    if (n == 1) {
        CKvMsg* only = chord.GetMsg(0);
        if (!only) return 1;
        CKvObject* parent = only->m_pParent;
        const std::uint8_t parentType = only->m_nParentType;
        // A chord of one note is drawn as a plain note. For the call it is linked to the chord's
        // parent, and both link fields are put back afterwards because the chord still owns it.
        only->m_pParent = chord.m_pParent;
        only->m_nParentType = chord.m_nParentType;
        const short r = DrawNote(*only, stemStyle, 0, withStem, 0, 0);
        only->m_pParent = parent;
        only->m_nParentType = parentType;
        return r;
    }
    std::vector<CKvMsg*> notes;
    for (short i = 0; i < n; ++i)
        if (CKvMsg* m = chord.GetMsg(i)) notes.push_back(m);
    if (notes.empty()) return 1;
    // Top note first, whatever order the chord keeps.
    std::stable_sort(notes.begin(), notes.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nY < b->m_nY; });
    CKvMsg* top = notes.front();
    CKvMsg* bottom = notes.back();
    // Both outer notes need a stem for the chord to have one. The reference length comes from the
    // top note, or from the bottom one if the top has none.
    const bool stem = top->m_nStem != 0 && bottom->m_nStem != 0;
    const int reference = stemOf(top->m_nStem != 0 ? top->m_nStem : bottom->m_nStem);
    CKvMsg* refNote = top->m_nStem != 0 ? top : bottom;
    const bool hanging = reference > 0;
    for (CKvMsg* m : notes) {
        m->m_wFlags |= MsgFlag::InChord;
        if (stem) {
            // Makes m_nY plus stem come out equal across the members. At 100 %, with a reference
            // note at 0 and a stem of 28, a member at 12 gets 0 - 12 + 28 = 16.
            roles::setDrawnStem(*m, stemOf(std::int64_t{MulDiv(refNote->m_nY - m->m_nY, sizePercent_, 100)} + reference));
            // Changes the stored note, not just the drawing: a member whose stem points against
            // the reference is turned round.
            if ((m->m_nStem > 0) != (reference > 0) && m->m_nStem != 0) m->m_nStem = -stemOf(m->m_nStem);
        }
    }
    CKvMeas* meas = quorbel::seams::measOf(chord);
    if (meas && quorbel::staffKind(meas->staff()) == kNumberedStaff) {
        DrawNote(hanging ? *top : *bottom, 1, 0, 1, 0, 0);
        return static_cast<short>(chord.m_nStem);
    }
    // From the stem end: top first for a hanging stem, bottom first for a rising one.
    if (!hanging) std::reverse(notes.begin(), notes.end());
    const int span = MulDiv(std::abs(top->m_nY - bottom->m_nY), sizePercent_, 100);
    const int docSpace = doc_->m_nLineSpace ? doc_->m_nLineSpace : 1;
    const bool reverseNote = quorbel::seams::chordHasReverseNote(chord);
    int ended = reference;
    const CKvMsg* nearPrev = nullptr;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        CKvMsg& m = *notes[i];
        bool far = false;
        if (roles::dotCount(m) == 0) {
            // Two heads up to half a space apart, a second, cannot stand on one side. With a line
            // space of 8 a distance of 4 moves the head across and a distance of 8 does not.
            far = nearPrev && std::abs(m.m_nY - nearPrev->m_nY) * 2 <= docSpace;
        } else {
            const bool shifted = (m.m_wFlags & MsgFlag::DotShifted) != 0;
            far = reverseNote && (hanging ? !shifted : shifted);
        }
        // After a moved head the next one has no neighbour on the near side, so a cluster of
        // seconds alternates: near, far, near.
        nearPrev = far ? nullptr : &m;
        if (i == 0) {
            // DrawNote reads the length from m_nStem, so the stem extended by the chord's span is
            // put there for the call and the stored one comes back after it.
            const std::int32_t stored = m.m_nStem;
            if (stem)
                m.m_nStem = stemOf(hanging ? std::int64_t{stemOf(top->m_nStem)} + span : std::int64_t{stemOf(bottom->m_nStem)} - span);
            ended = DrawNote(m, stemStyle, 0, stem ? withStem : 0, 0, far ? 1 : 0);
            m.m_nStem = stored;
        } else {
            DrawNote(m, 1, 0, 0, 1, far ? 1 : 0);
        }
    }
    return static_cast<short>(ended);
}

// Draws a note at its stored place, without scaling to the staff, colouring by voice or mapping
// through the measure. Returns 1, or -1 without a DC.
short CScoreView::DrawPreviewNoteEx(CKvMsg& msg) {
    if (!dc_) return -1;
    TextStateScope text(dc_);
    COLORREF colour = msg.m_clrColor;
    if (msg.m_bSelected && !printing_) colour = CKvCtrlTool::m_clrSelected;
    dc_->SetTextColor(colour);
    const int x = static_cast<int>(originX_) + msg.m_nX;
    const int y = static_cast<int>(originY_) + msg.m_nY;
    const auto stem = static_cast<short>(stemOf(msg.m_nStem));
    // DrawHead sets its own colour and then puts back the one chosen above, which therefore still
    // holds for stem and marks.
    const short hw = DrawHead(msg, x, static_cast<short>(y), stem, 1, 0);
    DrawNoteBar_Tail(msg, x, static_cast<short>(y), hw, stem, 0, 0, 0);
    const long ox = originX_;
    const long oy = originY_;
    KvSetOrgXY(x, y);
    DrawNoteMarks(msg, hw, 0);
    KvSetOrgXY(ox, oy);
    return 1;
}

short CScoreView::DrawPreviewRestEx(CKvMsg& msg) {
    if (!dc_) return -1;
    const int value = roles::value(msg);
    // Values from 9 up have no rest glyph. The method then returns -1 with nothing drawn.
    const std::uint8_t glyph = value < 9 ? tableAt(codeRest, value) : 0;
    if (!glyph) return -1;
    const int x = static_cast<int>(originX_) + msg.m_nX;
    const int y = static_cast<int>(originY_) + msg.m_nY;
    DrawGlyph(x, y, glyph);
    const int w = GetTextExtent(static_cast<char>(glyph)).cx;
    const int dw = GetTextExtent(static_cast<char>(codeDot)).cx;
    // From value 5 on the dots rise by 8 for each step: value 6 puts them 16 higher.
    const int dy = value > 4 ? y - (value - 4) * 8 : y;
    for (int i = 0; i < roles::dotCount(msg) && i < 4; ++i)
        DrawGlyph(x + roles::dotOffset(msg) + w + i * 2 * dw, dy, codeDot);
    return 1;
}
