// What is written on a note: up to two articulation marks and the accidental in front of the head; then
// the symbols the note owns (ties, slurs, tuplet brackets, attached symbols) through their drawers.
#include <algorithm>
#include <string>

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
constexpr std::uint8_t kMarkParenthesis = 0x80;
constexpr std::uint8_t kCautionary = 0x08;
constexpr int kWholeHeadMark = 3;  // MarkTB entry placed a whole head width right of the origin
constexpr int kMaxSubMsgDepth = 4;
}  // namespace

// The accidental shown: the stored code, or with the automatic-accidental setting on the one the pitch
// needs against its written place under the key. Computed per pass, never stored.
int CScoreView::noteAccidentalCode(CKvMsg& msg) {
    const int stored = msg.m_byAccidental & quorbel::Accidental::CodeMask;
    const bool automatic = doc_ && doc_->automaticAccidentals_;
    if ((msg.m_wFlags & MsgFlag::TieEnd) && !automatic) return 0;
    if (stored != 0 || !automatic || msg.m_nKind != MsgKind::Note) return stored;
    CKvMeas* meas = quorbel::seams::measOf(msg);
    if (!meas) return 0;
    const short clef = static_cast<short>(meas->GetClefType());
    const int natural = msg.GetDoReMiFromPosY(clef, 0, 0);
    const int step = msg.GetDoReMiFromPosY(clef, 1, 0);
    const auto sig = quorbel::signatureSteps(meas->m_byKeyType, static_cast<std::uint8_t>(std::min<int>(meas->m_byKeyCount, 7)));
    int underKey = natural;
    if (step >= 0 && step < 7) {
        const std::uint8_t k = sig[static_cast<std::size_t>(step)];
        underKey += k == 1 ? 1 : k == 2 ? -1 : 0;
    }
    switch (underKey - msg.GetMidiKey()) {
        case 1: return quorbel::Accidental::Flat;
        case 2: return quorbel::Accidental::DoubleFlat;
        case -1: return quorbel::Accidental::Sharp;
        case -2: return quorbel::Accidental::DoubleSharp;
        default: return 0;
    }
}

short CScoreView::DrawNoteMarks(CKvMsg& msg, short headWidth, BYTE inverted) {
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = quorbel::seams::measOf(msg);
    const bool numbered = meas && quorbel::staffKind(meas->staff()) == kNumberedStaff;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
    const HFONT oldFont = dc_->GetCurrentFont();
    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const int s = staffSpace_;
    const int value = roles::value(msg);

    // A small note with a rising flagged stem: its accidental keeps clear of the flag of the note before.
    // Decision: the flag width is the measured width of its codeUpTail glyph (0 without one), converted
    // from 96 pixels per inch to the device.
    int accShift = 0;
    if (size != kFullSize && msg.m_nStem < 0 && value >= 2 && !numbered) {
        const std::uint8_t flag = tableAt(codeUpTail, value);
        const int f = flag ? MulDiv(GetTextExtent(static_cast<char>(flag)).cx, resX_, 96) : 0;
        accShift = headWidth - f;
        msg.MakeNoteMarkCtrl();
        if (msg.m_arrCtrlPoint.size() > 1) msg.m_arrCtrlPoint[1]->OffsetRect(f - headWidth, 0);
    }

    // Articulation marks.
    auto drawMark = [&](std::uint8_t byte, int x, int y) {
        const STMARK e = tableAt(MarkTB, byte & 0x7F);
        if (!e.mainCode) return;
        if (byte & kMarkParenthesis) {
            const int w = GetTextExtent(static_cast<char>(e.mainCode)).cx;
            const int pw = GetTextExtent(static_cast<char>(codeParenthLeft)).cx;
            DrawGlyph(x - w / 2 - pw / 2, y, codeParenthLeft);
            DrawGlyph(x, y, e.mainCode);
            DrawGlyph(x + w / 2 + pw / 2, y, codeParenthRight);
        } else {
            DrawGlyph(x, y, e.mainCode);
        }
        if (e.secondCode) DrawGlyph(ox + headWidth / 2 + e.xOffset, numbered ? oy : y + e.yOffset, e.secondCode);
    };
    if (msg.m_byMark1 && msg.m_byMark1 != 'O') {
        const int x = ox + ((msg.m_byMark1 & 0x7F) == kWholeHeadMark ? headWidth : headWidth / 2);
        drawMark(msg.m_byMark1, x, numbered ? oy : oy - roles::drawnStem(msg));
    }
    // Decision: the second articulation is placed by its own entry (half a head width right of the
    // origin), not by the first articulation's.
    if (msg.m_byMark2) drawMark(msg.m_byMark2, ox + headWidth / 2, numbered ? oy : oy + roles::secondMarkOffset(msg));

    // The accidental.
    if (msg.m_nKind == MsgKind::Note) {
        if (size != kFullSize) SelectFont(static_cast<short>(size * 100 / kFullSize));
        const int code = noteAccidentalCode(msg);
        const bool cautionary = (msg.m_byAccidental & kCautionary) != 0;
        const std::uint8_t glyph = tableAt(codeAcci, code);
        if (numbered && roles::voice(msg) == 1) {
            drawNumberedAccidental(msg, code, inverted);
        } else if (!cautionary && glyph) {
            const int w = GetTextExtent(static_cast<char>(glyph)).cx;
            DrawGlyph(ox - accShift - roles::accidentalGap(msg) - s / 4 - w / 2, oy, glyph);
        } else if (cautionary && code) {
            // Right to left from the accidental's place: ")", the glyph, "(", one unit apart.
            dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
            const int low = numbered && !(msg.m_wFlags & MsgFlag::TieEnd) ? 0 : MulDiv(6, s, 8);
            int right = ox - accShift - roles::accidentalGap(msg) - s / 4;
            DrawGlyph(right, oy + low, codeParenthRight);
            right -= GetTextExtent(static_cast<char>(codeParenthRight)).cx + 1;
            if (glyph) {
                DrawGlyph(right, oy, glyph);
                right -= GetTextExtent(static_cast<char>(glyph)).cx + 1;
            }
            DrawGlyph(right, oy + low, codeParenthLeft);
        }
    }
    if (oldFont) dc_->SelectObject(oldFont);
    dc_->SetTextAlign(oldAlign);
    return 1;
}

short CScoreView::DrawSubMsgs(CKvMsg& msg, BYTE visible, int shift) {
    if (!dc_) return 1;
    // Owned symbols of owned symbols: a file whose symbols own each other in a ring is drawn a few levels
    // deep, never endlessly.
    if (subMsgDepth_ >= kMaxSubMsgDepth) return 0;
    struct Depth {
        int& d;
        int& shift;
        int outer;
        Depth(int& v, int& s, int inner) : d(v), shift(s), outer(s) {
            ++d;
            shift = inner;
        }
        ~Depth() {
            --d;
            shift = outer;
        }
    } depth(subMsgDepth_, subMsgShift_, shift);
    CKvSystem* system = msg.m_pSystem;
    const long ox = originX_;
    const long oy = originY_;
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        const bool owner = msg.m_arrHandle[static_cast<std::size_t>(i)].flag != 0;
        CKvMsg* sub = msg.GetMsg(i);
        if (!sub) {
            --i;
            continue;
        }
        if (sub->m_nKind == MsgKind::Tie || sub->m_nKind == MsgKind::Slur) {
            if (sub->m_nKind == MsgKind::Tie) sub->m_nY2 = sub->m_nY;
            if (!visible) continue;
            if (DrawTieSlur(*sub, owner ? 1 : 0) == -1 && system) {
                // Removed only when an end note is gone; other refusals leave it for the next pass.
                const std::uint32_t start = sub->m_dwLinkID;
                const std::uint32_t end = static_cast<std::uint32_t>(sub->m_nStem);
                if (!system->GetMsgFromMap(start) || !system->GetMsgFromMap(end)) {
                    // An owned one goes to the document's deleted list; one owned by the missing note
                    // leaves the map now.
                    const std::uint32_t id = sub->m_dwMsgID;
                    msg.RemoveMsgAt(i);
                    if (!owner) system->RemoveMsgFromMap(id);
                    --i;
                }
            }
        } else if (sub->m_nKind == MsgKind::MeasTuplet) {
            if (visible && static_cast<std::uint32_t>(sub->m_nStem) == msg.m_dwMsgID) {
                KvSetOrgXY(ox - shift, oy);
                DrawMeasTuplet(*sub);
            }
        } else {
            KvSetOrgXY(ox - shift, oy);
            KvDrawMsg(*sub, 0);
        }
        KvSetOrgXY(ox, oy);
    }
    KvSetOrgXY(ox, oy);
    return 1;
}

void CScoreView::CorrectSubMsgPos(CKvMsg& msg, int, int, int length) { roles::setDrawnStem(msg, length); }
