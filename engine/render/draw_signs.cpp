// Signs that are one glyph or a short text: marks held by notes, coda signs and their texts, small digits,
// the single-glyph signs, MIDI event labels and chord names.
//
// Decision, the symbol fields these signs read: the type word (m_wType) holds a mark's MarkTB entry, the
// sub-kind of a measure-repeat sign, a chord name's root letter and, when non-zero, shows a MIDI label; the
// value word (m_wValue) holds a small digit's index and a chord name's root accidental (as the chord-name
// reader writes them). A coda keeps its style in the type word (1: a text with a sign before or after it,
// as its control points are built) and in its value word the sign index (low byte) and the content bits
// (high byte: 1 text, 2 sign). A coda of style 1 keeps its sign switch in m_wLayoutA (1: a sign), the
// sign index in m_wLayoutB and the sign's place in m_wLayoutC (0 before the text, 1 after it).
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "engine/editing/kv_doc.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/jump_mark.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/draw_support.h"
#include "engine/render/draw_text_support.h"
#include "engine/render/score_view.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view_options.h"

namespace {

constexpr int kTextGap = 8;
constexpr std::uint8_t kNumberedBlankedMark = 0x4E;
constexpr std::size_t kCodaTextOffset = 5;  // font number, point size, style byte, then the text

// The note a symbol hangs on (none for a measure or page symbol).
CKvMsg* parentNote(const CKvMsg& msg) {
    CKvObject* parent = msg.m_pParent;
    return parent && parent->m_nObjType == ObjType::Symbol ? static_cast<CKvMsg*>(parent) : nullptr;
}

int sizeOf(const CKvMsg& msg) { return msg.m_wSize ? msg.m_wSize : 16; }

}  // namespace

// x by the measure's placement rule (or the page place), y by the size percent.
static CPoint placeOf(CScoreView& view, CKvMsg& msg) { return view.symbolAnchor(msg); }

short CScoreView::DrawGerneralFont(CKvMsg& msg) {
    const int index = msg.m_wValue;
    if (index > 5) return -1;
    if (!dc_ || !doc_) return 1;
    quorbel::DcStateScope state(dc_);
    const CPoint at = placeOf(*this, msg);
    if (sizeOf(msg) != 16) SelectFont(static_cast<short>(MulDiv(sizePercent_, sizeOf(msg), 16)));
    dc_->SetTextColor(GetColorByVoice(msg));
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    DrawGlyph(at.x, at.y, tableAt(codeSmallDigit, index));
    DrawCtrlRectOfMsg(&msg, at.x, at.y);
    return 1;
}

short CScoreView::DrawMark(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvMsg* note = parentNote(msg);
    CKvMeas* meas = note ? quorbel::seams::measOf(*note) : quorbel::parentMeasure(msg);
    const bool numbered = meas && quorbel::staffKind(meas->staff()) == kNumberedStaff;
    if (note) {
        if (numbered && msg.m_byState == 0) ChangeToNumMark(*note, msg);
        else if (!numbered && msg.m_byState == 1) ChangeToStaffMark(*note, msg);
    }
    std::uint8_t code = tableAt(MarkTB, msg.m_wType).mainCode;
    if (numbered && code == kNumberedBlankedMark) code = 0x20;
    if (!code) return 1;
    int x = static_cast<int>(originX_) +
            (quorbel::parentMeasure(msg) ? quorbel::parentMeasure(msg)->MeasXToAbsX(msg.m_nX, msg.m_nKind) : msg.m_nX);
    int y = static_cast<int>(originY_) + MulDiv(msg.m_nY, sizePercent_, 100);
    // A note's mark lies at its offsets from the note's head (the origin is its measure's).
    if (note && !numbered)
        if (const std::optional<CPoint> head = heldSymbolOrigin(*note)) {
            x = head->x + msg.m_nX;
            y = head->y + msg.m_nY;
        }
    if (numbered && note) y = MulDiv(msg.m_nY, sizePercent_, 100) + note->m_rcDraw.top;
    quorbel::DcStateScope state(dc_);
    dc_->SetTextColor(GetColorByVoice(msg));
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    DrawGlyph(x, y, code);
    return 1;
}

short CScoreView::DrawSingle_Msg(CKvMsg& msg) {
    if (!dc_ || !doc_ || !msg.m_pParent) return 1;
    CKvMsg* note = parentNote(msg);
    CKvMeas* noteMeas = note ? quorbel::seams::measOf(*note) : nullptr;
    CPoint at = placeOf(*this, msg);
    if (noteMeas && quorbel::staffKind(noteMeas->staff()) == kNumberedStaff) {
        at = CPoint(static_cast<int>(originX_), static_cast<int>(originY_));
    } else if (note) {
        // A note's sign (a slide mark) lies at its offsets from the note.
        if (const std::optional<CPoint> origin = heldSymbolOrigin(*note))
            at = CPoint(origin->x + msg.m_nX, origin->y + msg.m_nY);
    }
    std::uint8_t code = 0;
    switch (msg.m_nKind) {
        case MsgKind::Breath: code = codeBreath; break;
        case MsgKind::Flower: code = codeFlowerMark; break;
        case MsgKind::Caesura: code = codeCesura; break;
        case MsgKind::MeasRepeat: code = msg.m_wType == 1 ? codeMeasOneRepeat : codeMeasRepeat; break;
        case MsgKind::Slide1:
        case MsgKind::Slide2:
        case MsgKind::Slide3:
        case MsgKind::Slide4: code = tableAt(codeSlid, msg.m_nKind - MsgKind::Slide1); break;
        case MsgKind::CircleUp: code = codeCircleUp; break;
        case MsgKind::CircleDown: code = codeCircleDown; break;
        case MsgKind::BigCircleDown: code = codeBigCircleDown; break;
        default: return 1;
    }
    quorbel::DcStateScope state(dc_);
    if (sizeOf(msg) != 16) SelectFont(static_cast<short>(MulDiv(sizePercent_, sizeOf(msg), 16)));
    if (msg.m_nKind == MsgKind::MeasRepeat) {
        if (msg.m_wType == 1) emptyMeas_ = 0;
        at.x -= GetTextExtent(static_cast<char>(code)).cx / 2;
    }
    dc_->SetTextColor(GetColorByVoice(msg));
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    DrawGlyph(at.x, at.y, code);
    DrawCtrlRectOfMsg(&msg, at.x, at.y);
    return 1;
}

// A coda sign (value word: sign index in the low byte, content bits in the high byte) with its text
// drawn in the coda text font before the sign.
short CScoreView::DrawCoda(CKvMsg& msg) {
    if (msg.m_wType == quorbel::kJumpMarkTextForm) return DrawCodaEx(msg);
    const int content = msg.m_wValue >> 8;
    if ((content & 3) == 0) return -1;
    if (!dc_ || !doc_ || !options_) return 1;
    quorbel::DcStateScope state(dc_);
    CPoint start = placeOf(*this, msg);
    const COLORREF colour = msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
    dc_->SetTextColor(colour);
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    LOGFONTA lf = options_->fonts_[CKvCtrlTool::F5];
    lf.lfHeight = -std::abs(MulDiv(lf.lfHeight, sizePercent_ * dc_->GetDeviceCaps(LOGPIXELSY), 7200));
    CFont font;
    font.CreateFontIndirect(&lf);
    const auto head = std::as_const(msg).head();
    const std::string text(head.begin(), std::find(head.begin(), head.end(), std::uint8_t{0}));
    const std::uint8_t sign = tableAt(codeCoda, msg.m_wValue & 0xFF);
    // The text, then the sign, each standing on the base line; laid out first, then drawn where the box they
    // fill together stands clear of the chord names.
    auto lay = [&](bool draw) {
        int x = start.x;
        const int y = start.y;
        CRect box(x, y, x, y);
        if (content & 1) {
            dc_->SelectObject(font.handle());
            const CSize size = dc_->GetTextExtent(text);
            if (draw) MyDrawTextOut(dc_, x, y, text);
            box.UnionRect(box, CRect(x, y - size.cy, x + size.cx, y));
            x += size.cx + kTextGap;
            dc_->SelectObject(state.font());
        }
        if ((content & 2) && sign) {
            const int w = GetTextExtent(static_cast<char>(sign)).cx;
            if (draw) DrawGlyph(x, y, sign);
            box.UnionRect(box, CRect(x, y - w, x + w, y));
        }
        return box;
    };
    start.y -= static_cast<int>(liftOverChordNames(msg, lay(false)));
    lay(true);
    DrawCtrlRectOfMsg(&msg, start.x, start.y);
    return 1;
}

// A sign or jump mark of the text form: its text (head bytes: u16 font number, u16 point size, style byte,
// the text) with the sign of its sign word before or after it; the symbol's end offsets are the step from
// one part to the next.
short CScoreView::DrawCodaEx(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    quorbel::DcStateScope state(dc_);
    const short oldPercent = sizePercent_;
    sizePercent_ = static_cast<short>(MulDiv(sizePercent_, sizeOf(msg), 16));
    CPoint start = placeOf(*this, msg);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    const std::uint8_t sign = quorbel::jumpMarkHasSign(msg.m_wStyle) ? tableAt(codeCoda, quorbel::jumpMarkSignIndex(msg.m_wStyle)) : 0;
    const bool signFirst = sign && msg.m_wLayoutC == 0;
    const COLORREF colour = msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
    dc_->SetTextColor(colour);
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    LOGFONTA music;
    GetDefaultLogFont(music, static_cast<short>(MulDiv(MulDiv(staffSpace_, 2880, dpiY), sizePercent_, 100)),
                      kScoreMusicFace, 0, dc_);
    CFont musicFont;
    musicFont.CreateFontIndirect(&music);
    const auto head = std::as_const(msg).head();
    CFont font;
    std::string text;
    if (head.size() > kCodaTextOffset) {
        const int number = head[0] | head[1] << 8;
        const int points = head[2] | head[3] << 8;
        const int style = head[4];
        LOGFONTA lf;
        lf.lfHeight = -MulDiv(points, sizePercent_ * dpiY, 7200);
        lf.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (style & 2) ? 1 : 0;
        lf.lfUnderline = (style & 4) ? 1 : 0;
        lf.lfCharSet = doc_->m_FontDatas.GetCharSet(number);
        lf.lfPitchAndFamily = doc_->m_FontDatas.GetPitchAndFamily(number);
        lf.lfOutPrecision = 3;
        lf.lfClipPrecision = 2;
        lf.lfQuality = 1;
        std::string face;
        doc_->m_FontDatas.GetFontName(number, face);
        lf.setFaceName(face);
        font.CreateFontIndirect(&lf);
        text.assign(head.begin() + static_cast<std::ptrdiff_t>(kCodaTextOffset), head.end());
    }
    // The parts laid out in order, each a step from the one before; laid out first, then drawn where the box they
    // fill together stands clear of the chord names. The drawing keeps each part's box as a control point.
    auto lay = [&](bool draw) {
        int x = start.x;
        int y = start.y;
        CRect box(x, y, x, y);
        std::size_t point = 0;
        auto setPoint = [&](const CRect& part) {
            box.UnionRect(box, part);
            if (!draw || point >= msg.m_arrCtrlPoint.size() || !msg.m_arrCtrlPoint[point]) return;
            CRect& kept = *msg.m_arrCtrlPoint[point];
            kept = part;
            kept.OffsetRect(-start.x, -start.y);
            ++point;
        };
        auto step = [&](int width) {
            x += width + msg.m_nX2;
            y += MulDiv(msg.m_nY2, sizePercent_, 100);
        };
        auto drawSign = [&] {
            dc_->SelectObject(musicFont.handle());
            const int w = GetTextExtent(static_cast<char>(sign)).cx;
            if (draw) DrawGlyph(x, y, sign);
            setPoint(CRect(x, y - w, x + w, y));
            step(w);
        };
        if (signFirst) drawSign();
        if (!text.empty()) {
            dc_->SelectObject(font.handle());
            if (draw) MyDrawTextOut(dc_, x, y, text);
            const CSize size = dc_->GetTextExtent(text);
            setPoint(CRect(x, y - size.cy, x + size.cx, y));
            step(size.cx);
            dc_->SelectObject(state.font());
        }
        if (sign && !signFirst) drawSign();
        return box;
    };
    start.y -= static_cast<int>(liftOverChordNames(msg, lay(false)));
    lay(true);
    sizePercent_ = oldPercent;
    DrawCtrlRectOfMsg(&msg, start.x, start.y);
    return 1;
}

// A MIDI program or controller event as a label with a grey pointer to the staff (screen only).
short CScoreView::DrawMidiShortMsg(CKvMsg& msg) {
    if (!dc_ || !doc_ || printing_ || !CKvCtrlTool::m_bShowMidiEvent || msg.m_wType == 0) return 1;
    quorbel::DcStateScope state(dc_);
    const short oldPercent = sizePercent_;
    sizePercent_ = static_cast<short>(MulDiv(sizePercent_, sizeOf(msg), 16));
    CPoint at = placeOf(*this, msg);
    sizePercent_ = oldPercent;
    // The packed message: status, first and second data byte from the low byte up.
    std::uint32_t packed = msg.m_dwLinkID;
    if (const auto head = std::as_const(msg).head(); head.size() >= 3)
        packed = static_cast<std::uint32_t>(head[0] | head[1] << 8 | head[2] << 16);
    const int status = static_cast<int>(packed & 0xF0);
    const int d1 = static_cast<int>((packed >> 8) & 0xFF) + 1;
    const int d2 = static_cast<int>((packed >> 16) & 0xFF);
    const std::string text = status == 0xC0 ? "(Program " + std::to_string(d1) + ")"
                                            : "(Controller" + std::to_string(d1) + ", Value" + std::to_string(d2) + ")";
    LOGFONTA lf = quorbel::faceFont("Times", -MulDiv(10, dc_->GetDeviceCaps(LOGPIXELSY), 72));
    CFont font;
    font.CreateFontIndirect(&lf);
    dc_->SelectObject(font.handle());
    dc_->SetTextColor(msg.m_bSelected ? CKvCtrlTool::m_clrSelected : RGB(0, 0, 0));
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    CPen pen(PS_SOLID, 1, 0x808080);
    dc_->SelectObject(pen.handle());
    const int L = staffSpace_;
    if (msg.m_nY < -5 * L || msg.m_nY > L) {
        const int d = msg.m_nY < -5 * L ? 1 : -1;  // down to the staff from above, up from below
        const int tip = at.y + d * 2 * L;
        dc_->MoveTo(at.x, at.y);
        dc_->LineTo(at.x, tip);
        dc_->MoveTo(at.x - 3, tip - d * 3);
        dc_->LineTo(at.x, tip);
        dc_->LineTo(at.x + 3, tip - d * 3);
    }
    MyDrawTextOut(dc_, at.x, at.y, text);
    const CSize size = dc_->GetTextExtent(text);
    if (!msg.m_arrCtrlPoint.empty() && msg.m_arrCtrlPoint[0])
        static_cast<CRect&>(*msg.m_arrCtrlPoint[0]) = CRect(-3, -3 - size.cy, size.cx + 3, 3);
    return 1;
}
