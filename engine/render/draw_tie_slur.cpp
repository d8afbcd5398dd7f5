// Ties and slurs between notes, split at the ends of a block, and free slurs: two quarter-ellipse arcs that
// meet at a peak, thickened by redrawing them with the peak moved one unit at a time at four times the
// resolution.
//
// Field roles of a tie or slur: start offset (m_nX, m_nY), end offset (m_nX2, m_nY2), peak heights
// m_wLayoutA (whole curve and first piece) and m_wLayoutB (second piece), the slur's peak x offset in the
// value word, the relayout mark m_byState. The piece being drawn is kept in m_nBeamState (not saved; 0 when
// idle). The direction word, and a free slur's thickness in points, is the 32-bit thickness field
// (m_dwReserved) that lines and shapes use too.
//
// A second piece that has less than half a staff space between its start at the block's left and its end
// starts two staff spaces further left, so that it still shows as a curve.
#include <algorithm>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/draw_support.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

constexpr int kWholeCurve = 1;
constexpr int kFirstPiece = 2;   // runs off the right end of the block
constexpr int kSecondPiece = 3;  // comes in from the left end of the block
constexpr std::uint16_t kEndHandle = 6;
constexpr std::uint16_t kPeakHandle = 11;
constexpr std::uint16_t kFarEndHandle = 10;
constexpr int kPrecision = 4;
constexpr int kDefaultTieThickness = 5;  // sixteenths of a staff space
constexpr int kMaxTieThickness = 16;
// A thickness from a file beyond this many passes (at four times the resolution) draws this many.
constexpr int kMaxCurvePasses = 512;

int tieThickness(const CKvCtrlTool* options) {
    if (!options) return kDefaultTieThickness;
    return std::clamp<int>(options->proportions_[CKvCtrlTool::kTieShapeFirst + 3], 0, kMaxTieThickness);
}

int signedWord(std::uint16_t w) { return static_cast<std::int16_t>(w); }

// One quarter of the ellipse centred at (cx, cy) that joins the end (ex, cy) to the peak (cx, py), on the
// peak's side; a straight line when it has no height or width.
void quarterArc(CDC& dc, int cx, int cy, int ex, int py) {
    const int rx = std::abs(ex - cx);
    const int ry = std::abs(py - cy);
    if (rx == 0 || ry == 0) {
        dc.MoveTo(ex, cy);
        dc.LineTo(cx, py);
        return;
    }
    // Angles counter-clockwise as seen: right 0, top 90, left 180, bottom 270.
    const int endAngle = ex > cx ? 0 : 180;
    const int peakAngle = py < cy ? 90 : 270;
    const bool endFirst = (peakAngle - endAngle + 360) % 360 == 90;
    const int sx = endFirst ? ex : cx, sy = endFirst ? cy : py;
    const int tx = endFirst ? cx : ex, ty = endFirst ? py : cy;
    if (!dc.Arc(cx - rx, cy - ry, cx + rx, cy + ry, sx, sy, tx, ty)) {
        dc.MoveTo(ex, cy);
        dc.LineTo(cx, py);
    }
}

}  // namespace

// The curve from (x1, y1) over the peak to (x2, y2) (the left half mirrored about y1, the right about y2), `passes` times with the peak raised one unit per pass;
// with `down` the first pass starts that many units below the peak. Pen and extents are put back.
void CScoreView::drawCurve(int x1, int y1, int x2, int y2, int peakX, int peakY, int passes, bool down,
                           COLORREF colour, bool dotted) {
    if (!dc_) return;
    quorbel::PrecisionScope precision(dc_, false);
    const int k = precision.k();
    CPen pen(dotted ? PS_DOT : PS_SOLID, dotted ? 0 : 1, colour);
    quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
    const int ax = x1 * k, ay = y1 * k, bx = x2 * k, by = y2 * k, px = peakX * k;
    int py = peakY * k;
    if (down) py += passes;
    for (int i = 0; i < std::max(1, passes); ++i) {
        --py;
        quarterArc(*dc_, px, ay, ax, py);
        quarterArc(*dc_, px, by, bx, py);
    }
}

short CScoreView::DrawTieSlur(CKvMsg& msg, int owner) {
    CKvSystem* system = msg.m_pSystem;
    if (!system || !doc_) return -1;
    // An id the map does not hold is a missing note.
    CKvMsg* start = system->GetMsgFromMap(msg.m_dwLinkID);
    CKvMsg* end = system->GetMsgFromMap(static_cast<std::uint32_t>(msg.m_nStem));
    if (!start || !end) return -1;
    CKvMsg* decisive = owner ? end : start;
    if (decisive->m_nKind != MsgKind::Note || !quorbel::seams::isValidNote(*start) ||
        !quorbel::seams::isValidNote(*end))
        return -1;
    CKvMeas* startMeas = quorbel::seams::measOf(*start);
    CKvMeas* endMeas = quorbel::seams::measOf(*end);
    CKvMeas* decisiveMeas = owner ? endMeas : startMeas;
    if (!startMeas || !endMeas || !decisiveMeas) return -1;
    const bool numbered = quorbel::staffKind(startMeas->staff()) == kNumberedStaff;
    if (numbered && msg.m_byState == 1) NumberSlurPosOrder(msg);
    const long m = decisiveMeas->indexInStaff();
    if (m < 0) return -1;

    struct PieceScope {
        CKvMsg& msg;
        ~PieceScope() { msg.m_nBeamState = 0; }
    } piece{msg};
    const int P = sizePercent_;
    const int L = staffSpace_;
    const int blockX = measOriginX_;
    const int staffY = measOriginY_ - (meas_ ? meas_->m_nTop : 0);
    auto noteX = [&](CKvMsg& note, CKvMeas& meas) {
        return blockX + meas.m_nLeftInset + meas.MeasXToAbsX(note.m_nX, MsgKind::Note);
    };
    auto noteY = [&](CKvMsg& note, CKvMeas& meas) { return staffY + meas.m_nTop + MulDiv(note.m_nY, P, 100); };
    auto ctrlCentre = [](const CKvMsg& note) {
        if (note.m_arrCtrlPoint.empty() || !note.m_arrCtrlPoint[0]) return 0;
        const CKvCtrlPoint& c = *note.m_arrCtrlPoint[0];
        return (c.top + c.bottom) / 2;
    };
    auto ctrlLeft = [](const CKvMsg& note) {
        return note.m_arrCtrlPoint.empty() || !note.m_arrCtrlPoint[0] ? 0 : static_cast<int>(note.m_arrCtrlPoint[0]->left);
    };
    CKvStaff* staff = decisiveMeas->staff();

    if (m < firstMeasIndex_ && owner == 0) {
        CKvMeas* first = staff ? staff->GetMeas(firstMeasIndex_) : nullptr;
        if (!first) return 1;
        msg.m_nBeamState = kSecondPiece;
        msg.m_nCtrlNum = 4;
        const int x1 = blockX + first->m_nLeftInset + first->m_nHeaderWidth;
        DrawTie(msg, x1, noteY(*end, *endMeas), noteX(*end, *endMeas), 0, doc_->GetHeadWidth(end));
        return 1;
    }
    if (m > lastMeasIndex_ && owner != 0) {
        CKvMeas* last = staff ? staff->GetMeas(lastMeasIndex_) : nullptr;
        if (!last) return 1;
        msg.m_nBeamState = kFirstPiece;
        msg.m_nCtrlNum = 4;
        DrawTie(msg, noteX(*start, *startMeas), noteY(*start, *startMeas), blockX + last->m_rcMeas.right,
                doc_->GetHeadWidth(start), 0);
        return 1;
    }
    if (m < firstMeasIndex_ || m > lastMeasIndex_ || !owner) return 1;

    int x1 = noteX(*start, *startMeas);
    int y1 = noteY(*start, *startMeas) + ctrlCentre(*start);
    int x2 = noteX(*end, *endMeas) + ctrlLeft(*end);
    int y2 = noteY(*end, *endMeas) + ctrlCentre(*end);
    if (numbered) y1 = y2 = staffY + startMeas->m_nTop - 4 * L * P / 100;
    msg.m_nBeamState = kWholeCurve;
    msg.m_nCtrlNum = 3;
    const int hw1 = doc_->GetHeadWidth(start);
    const int hw2 = doc_->GetHeadWidth(end);
    if (msg.m_nKind == MsgKind::Slur) DrawSlur(msg, 1, x1, y1, x2, y2, hw1, hw2);
    else DrawTie(msg, x1, y1, x2, hw1, hw2);
    return 1;
}

short CScoreView::DrawTie(CKvMsg& msg, int x1, int y, int x2, int startHeadWidth, int endHeadWidth) {
    if (!dc_) return -1;
    const int L = staffSpace_;
    const int P = sizePercent_;
    const int n = std::max(1, (L * tieThickness(options_)) >> 4);
    const int piece = msg.m_nBeamState == 0 ? kWholeCurve : static_cast<int>(msg.m_nBeamState);
    int y1 = y;
    int peakY = y;
    if (piece == kSecondPiece) {
        x2 += MulDiv(msg.m_nX2, P * endHeadWidth, 1600);
        y1 = y + MulDiv(msg.m_nY2, P * L, 1600);
        peakY = y1 + MulDiv(signedWord(msg.m_wLayoutB), P * L, 1600);
        if (x2 - x1 <= L / 2) x1 -= 2 * L;
    } else {
        x1 += MulDiv(msg.m_nX, P * startHeadWidth, 1600);
        y1 = y + MulDiv(msg.m_nY, P * L, 1600);
        peakY = y1 + MulDiv(signedWord(msg.m_wLayoutA), P * L, 1600);
        if (piece == kWholeCurve) x2 += MulDiv(msg.m_nX2, P * endHeadWidth, 1600);
    }
    const int peakX = (x1 + x2) >> 1;
    switch (piece) {
        case kFirstPiece:
            quorbel::setCtrlAround(msg, 0, x1, y1, kEndHandle);
            quorbel::setCtrlAround(msg, 1, peakX, peakY, kPeakHandle);
            break;
        case kSecondPiece:
            quorbel::setCtrlAround(msg, 2, x2, y1, kEndHandle);
            quorbel::setCtrlAround(msg, 3, peakX, peakY, kPeakHandle);
            break;
        default:
            quorbel::setCtrlAround(msg, 0, x1, y1, kEndHandle);
            quorbel::setCtrlAround(msg, 1, peakX, peakY, kPeakHandle);
            quorbel::setCtrlAround(msg, 2, x2, y1, kFarEndHandle);
            break;
    }
    if (x1 == peakX && x2 == peakX) return -1;
    const int passes = std::min(kPrecision * n / 2, kMaxCurvePasses);
    drawCurve(x1, y1, x2, y1, peakX, peakY, passes, msg.m_dwReserved != 0, GetColorByVoice(msg), false);
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min(y1, peakY), std::max(x1, x2), std::max(y1, peakY));
    DrawCtrlRectOfMsg(&msg, 0, 0);
    return 1;
}

short CScoreView::DrawSlur(CKvMsg& msg, int betweenNotes, int x1, int y1, int x2, int y2, int startHeadWidth,
                           int endHeadWidth) {
    if (!dc_) return -1;
    const int L = staffSpace_;
    const int P = sizePercent_;
    int peakX = 0, peakY = 0, passes = 0;
    bool dotted = false;
    if (betweenNotes) {
        x1 += MulDiv(msg.m_nX, P * startHeadWidth, 1600);
        y1 += MulDiv(msg.m_nY, P * L, 1600);
        x2 += MulDiv(msg.m_nX2, P * endHeadWidth, 1600);
        y2 += MulDiv(msg.m_nY2, P * L, 1600);
        peakX = (x1 + x2) / 2 + MulDiv(signedWord(msg.m_wValue), P * L, 1600);
        peakY = (y1 + y2) / 2 + MulDiv(signedWord(msg.m_wLayoutA), P * L, 1600);
        const int factor = tieThickness(options_);
        int n = (factor * L) >> 4;
        if (n == 0 && factor != 0) n = 1;
        dotted = n == 0;
        passes = std::min(kPrecision * n / 2, kMaxCurvePasses);
        quorbel::setCtrlAround(msg, 0, x1, y1, kEndHandle);
        quorbel::setCtrlAround(msg, 1, peakX, peakY, kEndHandle);
        quorbel::setCtrlAround(msg, 2, x2, y2, kEndHandle);
    } else {
        int x = msg.m_nX;
        if (msg.m_nParentType == 2 && msg.m_pParent) x = static_cast<CKvMeas*>(msg.m_pParent)->GetRealPosX(&msg);
        x1 = static_cast<int>(originX_) + x;
        y1 = static_cast<int>(originY_) + msg.m_nY;
        x2 = x1 + msg.m_nX2;
        y2 = y1 + msg.m_nY2;
        peakX = x1 + signedWord(msg.m_wValue);
        peakY = y1 + static_cast<std::int32_t>(msg.m_dwLinkID);
        const std::int64_t n = std::int64_t{static_cast<std::int32_t>(msg.m_dwReserved)} * resY_ / 72;
        dotted = n == 0;
        passes = static_cast<int>(std::clamp<std::int64_t>(kPrecision * n / 2, 0, kMaxCurvePasses));
        msg.m_wLayoutD = static_cast<std::uint16_t>(x1);
        msg.m_wLayoutA = static_cast<std::uint16_t>(y1);
        msg.m_wLayoutC = static_cast<std::uint16_t>(x2 - x1);
    }
    if (x1 == peakX && x2 == peakX) return -1;
    if (dotted) passes = 1;
    drawCurve(x1, y1, x2, y2, peakX, peakY, passes, msg.m_dwReserved != 0,
                     betweenNotes ? GetColorByVoice(msg) : (msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected
                                                                                         : msg.m_clrColor),
                     dotted);
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min({y1, y2, peakY}), std::max(x1, x2), std::max({y1, y2, peakY}));
    DrawCtrlRectOfMsg(&msg, betweenNotes ? 0 : x1, betweenNotes ? 0 : y1);
    return 1;
}
