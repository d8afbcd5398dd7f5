// Measure numbers over (or under) a block and the ending brackets over the measures of an ending.
//
// Decision, where a measure keeps its ending's layout (the block drawing reads these saved words): the
// bracket height in quarter staff spaces in m_byReserved4 (before the first layout, the least height wanted);
// the hook drop (low byte) and the laid-out flag
// (bit 15) with the start offset in quarter staff spaces (bits 8..14) in m_wReserved5; the text offsets
// x (low byte) and y (high byte) in m_wReserved6; the end indent in m_wReserved3. The bracket's end, as an
// offset from the measure's left edge, goes into the measure's id word, which the block layout limits.
// The ending option byte is the line style: 0 solid with a closing hook, 1 solid and open, 2 dashed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/editing/page_fit.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/draw_text_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace quorbel {

// Takes the count of measures before this one and gives the number to print, or nothing. Let c be
// that count, less one with a pickup, and b the number of the first counted measure, 0 or 1. The
// printed number is c + b, and the interval is tested on that sum. With interval 5 and numbering
// from one, before = 4 gives c = 4 and b = 1, so 5 is shown; before = 5 gives 6, which is hidden.
std::optional<int> measureNumberShown(int index, long before, bool blockFirst, int interval, std::uint32_t flags) {
    const bool firstUnnumbered = (flags & kMeasNumFirstUnnumbered) != 0;
    const bool pickup = (flags & kMeasNumPickup) != 0;
    if (index == 0 && firstUnnumbered) return std::nullopt;
    const long c = pickup ? before - 1 : before;
    const long b = (flags & kMeasNumFromZero) ? 0 : 1;
    bool shown = false;
    if (interval < 0) {
        // A negative interval numbers the first measure of a block. The measure with c == 0 is
        // numbered too, wherever it stands, so after a pickup the first full measure gets its
        // number even in the middle of a block. The pickup itself, at index 0, stays bare.
        shown = (blockFirst && !(index == 0 && (firstUnnumbered || pickup))) || (c == 0 && !firstUnnumbered);
    } else {
        // An interval of 0 means every measure; it becomes 1 because the remainder below cannot be
        // taken by zero.
        const long n = interval == 0 ? 1 : interval;
        // The pickup has to be excluded before the remainder test: counting from one, its c + b is
        // 0, which divides by any interval and would print a 0.
        if (c == -1 && pickup) shown = false;
        else if (c == 0) shown = !firstUnnumbered;
        else shown = (b + c) % n == 0;
    }
    if (!shown) return std::nullopt;
    return static_cast<int>(c + b);
}

}  // namespace quorbel

namespace {

// The measures a measure stands for: a multi-measure rest's count, else 1.
long measuresOf(CKvMeas& meas) {
    // A rest count of 0 means an ordinary measure and must still count as 1, or the numbers after
    // it would fall behind.
    const unsigned short rest = meas.IsRestCompMeas(nullptr);
    return rest > 0 ? rest : 1;
}

}  // namespace

// Keeps a running total so that drawing blocks in order does not recount the staff from its start.
// measNumCount_ is the number of measures that the entries before measNumIndex_ stand for. If
// entry 2 is a rest of four measures and the others are plain, index 5 gives 1 + 1 + 4 + 1 + 1 =
// 8. The count follows staff 0 of the main system; without that staff the index itself is
// returned.
long CScoreView::measuresBefore(int index) {
    CKvSystem* system = doc_ ? doc_->mainSystem() : nullptr;
    CKvStaff* staff = system && system->GetStaffNum() > 0 ? system->GetStaff(0) : nullptr;
    if (!staff) return index;
    // Counted on from the last block of the pass when it lies before this one.
    if (measNumStaff_ != staff || measNumIndex_ > index) {
        // The total can only be extended forwards, so another staff or an earlier index starts it
        // again from zero.
        measNumStaff_ = staff;
        measNumIndex_ = 0;
        measNumCount_ = 0;
    }
    const long count = staff->GetMeasNum();
    for (; measNumIndex_ < index; ++measNumIndex_) {
        CKvMeas* meas = measNumIndex_ < count ? staff->GetMeas(measNumIndex_) : nullptr;
        // An index past the end, or an empty slot, counts as one measure, so the total still moves
        // on with the index.
        measNumCount_ += meas ? measuresOf(*meas) : 1;
    }
    return measNumCount_;
}

// Prints the numbers of one block in a single row: the height is worked out once, then the loop
// finds x for each numbered measure. An ossia block returns 0; the other ways out return 1. The
// position array needs one entry more than there are measures, because the right edge of measure j
// is read from entry j + 1.
short CScoreView::DrawMeasNum(CKvBlock& block) {
    if (block.isOssia()) return 0;
    if (!dc_ || !doc_ || !options_) return 1;
    const int n = block.m_nMeasNum;
    const int rows = block.GetStaffNum();
    if (n <= 0 || rows <= 0 || static_cast<int>(block.m_arrMeasX.size()) < n + 1 ||
        static_cast<int>(block.m_arrStaffY.size()) < rows)
        return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int size = quorbel::staffSize(block.GetStaff(0));
    // The staff size is a percentage, so a staff space of 10 at size 80 gives 8, and the distances
    // below shrink with the staff.
    const int s = MulDiv(staffSpace_, size, 100);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    quorbel::DcStateScope state(dc_);
    const LOGFONTA lf = quorbel::pointFont(o.measureNumberFont, dpiY);
    CFont font;
    font.CreateFontIndirect(&lf);
    dc_->SelectObject(font.handle());
    dc_->SetTextColor(o.measureNumberColour);
    const bool below = o.measureNumberPlace == 2;
    const UINT across = o.measureNumberAlign == 2 ? TA_RIGHT : o.measureNumberAlign == 3 ? TA_CENTER : TA_LEFT;
    const bool framed = (o.measureNumberFlags & quorbel::kMeasNumFramed) != 0;
    // Framed text is centred on its baseline because the box is built outwards from that point.
    // Unframed text hangs from y when below and stands on y when above, so a larger font grows
    // away from the staff.
    dc_->SetTextAlign(framed ? TA_CENTER | TA_BASELINE : across | (below ? TA_TOP : TA_BOTTOM));
    // The distance is in quarter staff spaces: 6 with a space of 8 gives 12 device units.
    const int distance = o.measureNumberDistance * s / 4;
    const int y = static_cast<int>(originY_) +
                  (below ? block.lastRowY() + distance : block.rowY(0) - 4 * s - distance);
    CPen pen(PS_SOLID, std::max(1, MulDiv(1, dpiY, 144)), o.measureNumberColour);
    if (framed) {
        dc_->SelectObject(pen.handle());
        // The frame is drawn after the digits, so a filling brush would paint over them.
        dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
    }
    TEXTMETRICA tm{};
    dc_->GetTextMetrics(&tm);
    for (int j = 0; j < n; ++j) {
        const int index = block.m_nFirstMeas + j;
        const std::optional<int> number =
            quorbel::measureNumberShown(index, measuresBefore(index), j == 0, o.measureNumberInterval,
                                        o.measureNumberFlags);
        if (!number) continue;
        const std::string text = std::to_string(*number);
        const int left = block.m_arrMeasX[static_cast<std::size_t>(j)];
        const int right = block.m_arrMeasX[static_cast<std::size_t>(j + 1)];
        int x = static_cast<int>(originX_) + (o.measureNumberAlign == 2 ? right
                                              : o.measureNumberAlign == 3 ? (left + right) / 2 : left);
        if (!framed) {
            dc_->TextOutA(x, y, text);
            continue;
        }
        const CSize extent = dc_->GetTextExtent(text);
        const int pad = std::max(2, s / 4);
        // Framed text is centred on x, so x moves inwards by half the text width plus the padding.
        // That puts the side of the box on the measure's edge instead of the middle of the number.
        if (o.measureNumberAlign == 1) x += extent.cx / 2 + pad;
        else if (o.measureNumberAlign == 2) x -= extent.cx / 2 + pad;
        // Below the staff y is the upper limit of the text, above it the lower one. The baseline
        // is moved by the ascent or descent and the padding, which leaves room for the box edge
        // between the digits and y.
        const int baseline = below ? y + tm.tmAscent + pad : y - tm.tmDescent - pad;
        dc_->TextOutA(x, baseline, text);
        const CRect box(x - extent.cx / 2 - pad, baseline - tm.tmAscent - pad / 2, x + extent.cx / 2 + pad,
                        baseline + tm.tmDescent + pad / 2);
        switch (o.measureNumberFrame) {
            case 1: dc_->Ellipse(box.left - pad, box.top, box.right + pad, box.bottom); break;
            case 2: {
                const int corner = std::min(box.Width(), box.Height()) / 4;
                dc_->RoundRect(box.left, box.top, box.right, box.bottom, corner, corner);
                break;
            }
            case 3: {
                // The triangle's tip rises half a box height above the box. The first corner is
                // repeated at the end because Polyline does not close the figure itself.
                const POINT points[4] = {{box.left - pad, box.bottom}, {box.right + pad, box.bottom},
                                         {(box.left + box.right) / 2, box.top - box.Height() / 2},
                                         {box.left - pad, box.bottom}};
                dc_->Polyline(points, 4);
                break;
            }
            default: dc_->Rectangle(box.left, box.top, box.right, box.bottom); break;
        }
    }
    return 1;
}

namespace {

constexpr std::uint16_t kEndingLaidOut = 0x8000;

// Single answers yes here and in closesEnding, so an ending of one measure gets both its opening
// and its closing treatment.
bool isEndingStart(std::uint8_t part) { return part == EndingPart::First || part == EndingPart::Single; }
bool closesEnding(std::uint8_t part) { return part == EndingPart::Last || part == EndingPart::Single; }

// The measure after meas in its staff (none at the end).
CKvMeas* nextInStaff(CKvMeas& meas) {
    CKvStaff* staff = meas.staff();
    const long index = meas.indexInStaff();
    if (!staff || index < 0 || index + 1 >= staff->GetMeasNum()) return nullptr;
    return staff->GetMeas(index + 1);
}

// Only adds points; those already there keep their contents. The new ones are empty until setPoint
// fills them.
void ensureCtrlPoints(CKvMeas& meas, std::size_t count) {
    while (meas.m_arrCtrlPoint.size() < count) meas.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
}

// Places a square of 6 units around the point, with x counted from the measure's origin and y from
// the top staff line. An index without a point is skipped, so callers need not check how many the
// measure has.
void setPoint(CKvMeas& meas, std::size_t i, int x, int y, std::uint16_t code) {
    if (i >= meas.m_arrCtrlPoint.size() || !meas.m_arrCtrlPoint[i]) return;
    CKvCtrlPoint& p = *meas.m_arrCtrlPoint[i];
    static_cast<CRect&>(p) = CRect(x - 3, y - 3, x + 3, y + 3);
    p.m_wCtrlType = code;
}

// The following measures of the ending that starts at meas take its height and drop.
void passLayoutOn(CKvMeas& meas) {
    for (CKvMeas* next = nextInStaff(meas); next; next = nextInStaff(*next)) {
        if (next->m_byEndingPart != EndingPart::Last && next->m_byEndingPart != EndingPart::Middle) break;
        next->m_byReserved4 = meas.m_byReserved4;
        // Only the low byte, the drop, is taken over. The high byte holds the following measure's
        // own flag and start offset and must survive.
        next->m_wReserved5 = static_cast<std::uint16_t>((next->m_wReserved5 & 0xFF00) | (meas.m_wReserved5 & 0xFF));
        // Last belongs to this ending, so it is updated before the walk stops; going further could
        // reach the measures of another ending.
        if (next->m_byEndingPart == EndingPart::Last) break;
    }
}

// The options' ending font at the device's resolution, selected into the device until the scope ends, when the
// device's earlier state comes back.
class EndingFontScope {
public:
    EndingFontScope(CDC* dc, const quorbel::RenderOptions& o, int dpiY) : state_(dc) {
        const LOGFONTA lf = quorbel::pointFont(o.endingFont, dpiY);
        font_.CreateFontIndirect(&lf);
        dc->SelectObject(font_.handle());
    }

private:
    quorbel::DcStateScope state_;
    CFont font_;
};

}  // namespace

void CScoreView::LayOutEndings(CKvDoc& doc) {
    for (const auto& system : doc.m_arrSystem) {
        if (!system) continue;
        for (short k = 0; k < system->GetStaffNum(); ++k) {
            const CKvStaff* staff = system->GetStaff(k);
            for (long i = 0; staff && i < staff->GetMeasNum(); ++i) {
                CKvMeas* meas = staff->GetMeas(i);
                // A start already laid out is passed over, which keeps the stored height and text
                // offsets from being worked out again.
                if (!meas || !isEndingStart(meas->m_byEndingPart) || (meas->m_wReserved5 & kEndingLaidOut)) continue;
                LayOutEnding(*meas);
                passLayoutOn(*meas);
            }
        }
    }
}

// Works out height, hook drop and text offsets from the ending font and stores them in the
// starting measure alone. The caller has to run passLayoutOn afterwards, or the rest of the
// bracket would be drawn at another height.
void CScoreView::LayOutEnding(CKvMeas& meas) {
    if (!dc_ || !doc_ || !options_ || !isEndingStart(meas.m_byEndingPart)) return;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    const int s = std::max(1, static_cast<int>(doc_->m_nLineSpace));
    const EndingFontScope font(dc_, o, dpiY);
    TEXTMETRICA tm{};
    dc_->GetTextMetrics(&tm);
    // The number hangs under the line from half a space down and keeps half a space over what is under it: the
    // staff, or the tallest chord name of the ending's measures. A height set before the first layout (where a
    // recognised page printed the bracket) stays when it is above that.
    const int numberRoom = s + tm.tmAscent + tm.tmDescent;
    const int chords = quorbel::chordNamesOverEnding(meas, s, dpiY);
    // Converts to quarter spaces. With s = 10, ascent 12 and descent 3, numberRoom is 25 and gives
    // 10 quarters. Chord names reaching 14 make it 39, or 15.6 quarters, rounded up to 16 so that
    // the number does not sink into the names.
    const int wanted = chords > 0 ? ((chords + numberRoom) * 4 + s - 1) / s : numberRoom * 4 / s;
    const int height = std::clamp(std::max<int>(wanted, meas.m_byReserved4), 0, 255);
    const int drop = std::clamp(static_cast<int>(tm.tmDescent) + 2, 0, 255);
    meas.m_byReserved4 = static_cast<std::uint8_t>(height);
    // The mask keeps the start offset in bits 8 to 14. The drop was limited to 255 above, so it
    // cannot spill into those bits.
    meas.m_wReserved5 = static_cast<std::uint16_t>((meas.m_wReserved5 & 0x7F00) | kEndingLaidOut | drop);
    const int tx = std::clamp(s / 2 + 2, 0, 255);
    const int ty = std::clamp(s / 2 + static_cast<int>(tm.tmAscent), 0, 255);
    meas.m_wReserved6 = static_cast<std::uint16_t>(tx | ty << 8);
}

// Draws the piece of the bracket that lies over meas_; a longer ending is put together from one
// call per measure. The start draws the left hook, line and text, a middle measure just the line,
// and the last the line and its closing hook. The shared height and drop make the pieces meet.
short CScoreView::DrawEndings(int) {
    CKvMeas* meas = meas_;
    if (!dc_ || !doc_ || !options_ || !meas) return 1;
    const std::uint8_t part = meas->m_byEndingPart;
    if (part == EndingPart::None || part > EndingPart::Single) return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    const int s = std::max(1, static_cast<int>(doc_->m_nLineSpace));
    const EndingFontScope font(dc_, o, dpiY);
    // The length is bounded by the array, so a text that fills it without a terminating zero is
    // not read past its end.
    const std::string text(meas->m_szEndingText, ::strnlen(meas->m_szEndingText, sizeof meas->m_szEndingText));

    if (isEndingStart(part)) {
        if (!(meas->m_wReserved5 & kEndingLaidOut)) LayOutEnding(*meas);
        if (meas->m_arrCtrlPoint.empty()) ensureCtrlPoints(*meas, part == EndingPart::Single ? 4 : 3);
        passLayoutOn(*meas);
        // Middle measures carry no handles and no end indent, so leftovers from a time when one of
        // them opened or closed a bracket are cleared.
        for (CKvMeas* next = nextInStaff(*meas); next && next->m_byEndingPart == EndingPart::Middle;
             next = nextInStaff(*next)) {
            next->m_wReserved3 = 0;
            next->m_arrCtrlPoint.clear();
        }
    }
    if (part == EndingPart::Last && meas->m_arrCtrlPoint.empty()) ensureCtrlPoints(*meas, 1);

    const int height = meas->m_byReserved4 * s / 4;
    const int drop = meas->m_wReserved5 & 0xFF;
    const int top = static_cast<int>(originY_) - 4 * s;
    const int lineY = top - height;
    const int hookY = top - drop;
    int startX = static_cast<int>(originX_);
    if (isEndingStart(part)) {
        startX += ((meas->m_wReserved5 >> 8) & 0x7F) * s / 4;
        // When another ending closes at the bar just before, the start moves half a space right,
        // so the two brackets stay apart.
        if (prevMeas_ && closesEnding(prevMeas_->m_byEndingPart) &&
            (prevMeas_->m_byRightBar == 1 || prevMeas_->m_byRightBar == BarType::Normal))
            startX += s / 2;
    } else if (!prevMeas_ && meas->m_nHeaderWidth - 2 * s > 0) {
        // With no measure before it, a continued line begins two spaces before the end of the
        // header instead of running over all of it.
        startX += meas->m_nHeaderWidth - 2 * s;
    }
    const int measLeft = measOriginX_ + meas->m_rcMeas.left;
    int right = measOriginX_ + meas->m_rcMeas.right;
    CKvMeas* next = nextInStaff(*meas);
    // The line stops a full space before the right edge, not half a space, at bar type 2, or where
    // a closing measure with a bar other than 0 and 1 is followed by another ending measure and is
    // not in the last column.
    const bool wide = meas->m_byRightBar == 2 ||
                      (closesEnding(part) && meas->m_byRightBar != 0 && meas->m_byRightBar != 1 && next &&
                       next->m_byEndingPart != EndingPart::None && !lastColumn_);
    right -= wide ? s : s / 2;
    if (closesEnding(part)) right -= meas->m_wReserved3;
    // Held at zero because the word is unsigned: an indent wider than the measure would otherwise
    // wrap round to a huge offset.
    meas->m_dwMsgID = static_cast<std::uint32_t>(std::max(0, right - measLeft));

    const COLORREF colour = o.endingColour;
    CPen pen(PS_SOLID, std::max(1, MulDiv(1, dpiY, 144)), colour);
    dc_->SelectObject(pen.handle());
    const bool dashed = meas->m_byEndingOption == 2;
    auto line = [&](int x1, int y1, int x2, int y2) {
        if (dashed) {
            DrawThickDash(x1, y1, x2, y2, colour, 2);
        } else {
            dc_->MoveTo(x1, y1);
            dc_->LineTo(x2, y2);
        }
    };
    const bool open = meas->m_byEndingOption == 1;
    const int ox = static_cast<int>(originX_);
    if (isEndingStart(part)) {
        line(startX, hookY, startX, lineY);
        line(startX, lineY, right, lineY);
        if (part == EndingPart::Single && !open) line(right, lineY, right, hookY);
        const int tx = meas->m_wReserved6 & 0xFF;
        const int ty = meas->m_wReserved6 >> 8;
        if (!text.empty()) {
            dc_->SetTextColor(colour);
            dc_->SetTextAlign(TA_LEFT | TA_BASELINE);
            dc_->TextOutA(startX + tx, lineY + ty, text);
        }
        // Handles are stored relative to the measure's origin and the top staff line, so they do
        // not depend on where the measure lies on the page.
        setPoint(*meas, 0, startX - ox, hookY - top, 6);
        setPoint(*meas, 1, startX + tx - ox, lineY + ty - top, 6);
        setPoint(*meas, 2, startX - ox, lineY - top, 11);
        if (part == EndingPart::Single) setPoint(*meas, 3, right - ox, hookY - top, 10);
    } else {
        line(startX, lineY, right, lineY);
        if (part == EndingPart::Last && !open) {
            line(right, lineY, right, hookY);
            setPoint(*meas, 0, right - ox, hookY - top, 10);
        }
    }
    return 1;
}
