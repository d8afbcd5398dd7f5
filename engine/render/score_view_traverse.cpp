// The drawing traversal: pages, blocks (with the line layout of their measures), measures, and the
// dispatch of every symbol to its routine by kind.
//
// Measure coordinates follow the model: a measure's m_nLeftInset is its column's left edge in the
// block, m_nHeaderWidth the content start from there, m_nRealWidth the content width and
// m_nNoteRightMargin the end margin; CKvMeas::MeasXToAbsX answers from the measure's left edge, so
// every symbol of a measure is drawn with the origin at that edge.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/editing/first_measure_fit.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

// The column counts from the block's first measure and may run past its last one. courtesyWidth
// relies on this: column m_nMeasNum is the measure that opens the next block. A missing staff or a
// column beyond the staff's end gives null.
CKvMeas* measAt(CKvBlock& block, int row, int column) {
    CKvStaff* staff = block.m_pStaffArray ? block.m_pStaffArray->GetAt(row) : nullptr;
    if (!staff) return nullptr;
    const long index = static_cast<long>(block.m_nFirstMeas) + column;
    return index < staff->GetMeasNum() ? staff->GetMeas(index) : nullptr;
}

// These are the kinds KvDrawMsg sends to the note, rest, tuplet, beam, chord and long-rest
// routines. One of them is enough to make a measure non-empty, and only they are held back for the
// current voice in KvDrawMeas.
bool isRhythmKind(int kind) { return kind == 1 || kind == 3 || kind == 18 || kind == 20 || kind == 37 || kind == 44; }

// The display style and the two texts count as well as the numbers, so the same metre written
// another way is still a change that needs announcing.
bool timeDiffers(const CKvMeas& a, const CKvMeas& b) {
    return a.m_nBeats != b.m_nBeats || a.m_nBeatUnit != b.m_nBeatUnit || a.m_byTimeDisplay != b.m_byTimeDisplay ||
           std::strncmp(a.m_szBeatsText, b.m_szBeatsText, sizeof a.m_szBeatsText) != 0 ||
           std::strncmp(a.m_szUnitText, b.m_szUnitText, sizeof a.m_szUnitText) != 0;
}

// Restores the origin of a renderer when a level of the traversal ends.
class OriginScope {
public:
    explicit OriginScope(CScoreView& view) : view_(view) { view_.KvGetOrgXY(x_, y_); }
    ~OriginScope() { view_.KvSetOrgXY(x_, y_); }
    OriginScope(const OriginScope&) = delete;
    OriginScope& operator=(const OriginScope&) = delete;
    // The accessors answer with the origin saved at entry, even after the view's own origin has
    // moved.
    long x() const { return x_; }
    long y() const { return y_; }

private:
    CScoreView& view_;
    long x_ = 0;
    long y_ = 0;
};

}  // namespace

// Paints from back to front, so the order of the calls decides what covers what: paper, document
// image, back pictures, page outline, the first page's text symbol, blocks, ossia blocks, page
// symbols, front pictures, staff names. It returns 1 even when no document or device is open.
short CScoreView::KvDrawPage(CKvPage& page, CRect clip, int pageIndex) {
    sizePercent_ = 100;
    pageNumber_ = pageIndex + 1;
    clip_ = clip;
    page_ = &page;
    if (!doc_ || !dc_) return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    if (!printing_ && doc_->m_pFileInfo) {
        const CKvFileInfo& info = *doc_->m_pFileInfo;
        // The paper is filled from 0,0, so its right edge must include the space on the left: the
        // page rectangle's left in multi-page mode, otherwise the left margin. With 100 left, 800
        // usable and 100 right the fill is 1000 wide. Printing skips it and leaves the paper
        // unpainted.
        const long left = CKvCtrlTool::m_fIsMultiPage ? page.m_rcPage.left : info.leftMargin_;
        const long right = left + info.usableWidth_ + info.rightMargin_;
        const long bottom = info.topMargin_ + info.usableHeight_ + info.bottomMargin_;
        const RECT paper{0, 0, static_cast<LONG>(right), static_cast<LONG>(bottom)};
        dc_->FillSolidRect(&paper, o.background);
    }
    if (doc_->m_pDocImage && o.showPictures) DrawImageMsg(doc_->m_pDocImage, &page);
    {
        OriginScope origin(*this);
        KvSetOrgXY(page.m_rcPage.left, page.m_rcPage.top);
        if (!page.m_arrImageBack.empty()) DrawPictures(page, true);
        if (CKvCtrlTool::m_fPageLineVisible && !printing_) {
            CPen pen(PS_DOT, 0, 0x808080);
            HPEN oldPen = dc_->SelectObject(pen.handle());
            HBRUSH oldBrush = dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
            dc_->Rectangle(static_cast<int>(originX_), static_cast<int>(originY_),
                           static_cast<int>(originX_) + page.m_rcPage.Width(),
                           static_cast<int>(originY_) + page.m_rcPage.Height());
            // The old brush and pen go back before the local pen is destroyed, since a GDI object
            // must not be deleted while it is selected.
            dc_->SelectObject(oldBrush);
            dc_->SelectObject(oldPen);
        }
        if (pageIndex == doc_->GetFirstPageIndex(1)) KvDrawMsg(doc_->m_MsgText, 0);
        for (const auto& block : page.m_arrBlock)
            if (block) KvDrawBlock(*block, 1);
        for (const auto& block : page.m_arrOssiaBlock)
            if (block) KvDrawBlock(*block, 1);
        sizePercent_ = 100;
        for (const auto& msg : page.m_arrMsg)
            if (msg) KvDrawMsg(*msg, 0);
        if (!page.m_arrImageFront.empty()) DrawPictures(page, false);
        KvDrawStaffName(page, pageIndex);
    }
    // The origin scope has closed here, so headers and footers are drawn from the caller's origin
    // and not from the page rectangle's corner.
    DrawHeaderFooterMsg(page, doc_->m_MsgHeadFoot63, 1);
    DrawHeaderFooterMsg(page, doc_->m_MsgHeadFoot64, 0);
    return 1;
}

int CScoreView::courtesyWidth(CKvBlock& block, std::vector<std::unique_ptr<CKvMeas>>& temps, bool& keyAdded) {
    keyAdded = false;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int rows = block.GetStaffNum();
    const int n = block.m_nMeasNum;
    // The first staff whose last measure is followed by another.
    CKvMeas* last = nullptr;
    CKvMeas* next = nullptr;
    // The search stops at the first row that has a following measure, and the time comparison uses
    // that row's pair alone. Keys are compared row by row below, because staves can carry
    // different keys.
    for (int r = 0; r < rows && !next; ++r) {
        last = measAt(block, r, n - 1);
        next = measAt(block, r, n);
    }
    if (!last || !next) return 0;
    const bool timeChange = o.courtesyTime && (next->m_byDisplayFlags & MeasDisplay::TimeShown) &&
                            !(last->m_byDisplayFlags & MeasDisplay::TimeSetHidden) && timeDiffers(*last, *next);
    bool keyChange = false;
    for (int r = 0; r < rows; ++r) {
        const CKvMeas* l = measAt(block, r, n - 1);
        const CKvMeas* nx = measAt(block, r, n);
        if (l && nx && (nx->m_byDisplayFlags & MeasDisplay::KeyShown) &&
            (nx->m_byKeyType != l->m_byKeyType || nx->m_byKeyCount != l->m_byKeyCount))
            keyChange = true;
    }
    keyChange = keyChange && o.courtesyKey;
    if (!timeChange && !keyChange) return 0;

    const int s = staffSpace_;
    const int clefGap = MulDiv(o.clefGap, s, 4);
    const int keyGap = MulDiv(o.keyGap, s, 4);
    int W = s;
    int keyWidth = 0;
    if (keyChange) {
        // The room for one accidental is a glyph plus the key gap. It is taken from one table
        // entry for both key types, so the rows are measured with the same step.
        const int a = GetTextExtent(static_cast<char>(tableAt(codeAcci, 1))).cx + keyGap;
        for (int r = 0; r < rows; ++r) {
            const CKvMeas* l = measAt(block, r, n - 1);
            const CKvMeas* nx = measAt(block, r, n);
            if (!l || !nx || !(nx->m_byDisplayFlags & MeasDisplay::KeyShown)) continue;
            const int oldCount = std::min<int>(l->m_byKeyCount, 7);
            const int newCount = std::min<int>(nx->m_byKeyCount, 7);
            const bool sameType = l->m_byKeyType == nx->m_byKeyType;
            int w = 0;
            if (sameType && newCount > oldCount) {
                // More accidentals of the same type: with a staff space of 20, a clef gap of 20
                // and a step of 23, going from 2 to 4 takes 20 + 4 * 23 = 112. Natural setting 1
                // adds 2 * 23 for the old key, giving 158.
                w = clefGap + (o.naturalSetting == 1 ? a * oldCount : 0) + a * newCount;
            } else if (sameType && newCount == oldCount) {
                w = 0;
            } else {
                // Naturals cancel only the surplus when the type stays, but the whole old key when
                // it changes. With the same step of 23 and setting 1, going from 4 to 1 takes 3 *
                // 23 + 20 + 23 = 112. Setting 2 makes room for naturals only when the new key is
                // empty, and setting 0 never does.
                if (o.naturalSetting == 1 || (o.naturalSetting == 2 && newCount == 0))
                    w += a * (sameType ? oldCount - newCount : oldCount);
                if (newCount > 0) w += clefGap + a * newCount;
            }
            keyWidth = std::max(keyWidth, w);
        }
        W += keyWidth;
        keyAdded = keyWidth > 0;
    }
    int timeWidth = 0;
    if (timeChange) {
        timeWidth = GetTimeSignWidth(*next) + (keyAdded ? MulDiv(o.timeGap, s, 4) : s / 2);
        if (timeWidth > 0) W += timeWidth;
    }
    // A key change can need no room, for example to an empty key with natural setting 0. The
    // column then survives only to carry a right bar of type 4 or 16, with half a staff space;
    // otherwise W drops to 0 and no column is made.
    if (keyWidth == 0 && timeWidth == 0)
        W = (last->m_byRightBar == 4 || last->m_byRightBar == 16) ? s / 2 : 0;

    const int right = block.m_arrMeasX.back();
    for (int r = 0; r < rows; ++r) {
        CKvMeas* l = measAt(block, r, n - 1);
        CKvMeas* nx = measAt(block, r, n);
        auto temp = std::make_unique<CKvMeas>();
        if (l) {
            temp->m_pParent = l->m_pParent;
            temp->m_nParentType = l->m_nParentType;
            temp->m_rcMeas.SetRect(right - W, l->m_rcMeas.top, right, l->m_rcMeas.bottom);
            temp->m_nLeftInset = static_cast<std::int16_t>(right - W);
            temp->m_nTop = l->m_nTop;
            const std::uint8_t bar = l->m_byRightBar;
            // The last measure's right bar becomes the courtesy column's left bar. Types 4 and 16
            // both arrive as 4, the type the column pass draws ahead of the signatures, and
            // KvDrawBlock suppresses the original right bar so that it does not appear twice.
            temp->m_byLeftBar = bar == 16 ? 4 : (bar == 2 || bar == 3) ? 0 : bar;
            temp->m_byRightBar = 0;
            // An ending that is still open runs on through the courtesy column as a middle part.
            // An ending that closes on the last measure is not copied, so its bracket stops there.
            if (l->m_byEndingPart == EndingPart::First || l->m_byEndingPart == EndingPart::Middle) {
                temp->m_byEndingPart = EndingPart::Middle;
                temp->m_byEndingNo = l->m_byEndingNo;
                temp->m_byEndingOption = l->m_byEndingOption;
                std::memcpy(temp->m_szEndingText, l->m_szEndingText, sizeof temp->m_szEndingText);
            }
            // This changes the document's own measure, not the temporary one. If W turns out to be
            // 0 the subtraction has no effect, and the caller sets the edge again in either case.
            l->m_rcMeas.right = right - W;
        }
        if (nx) {
            temp->m_byKeyType = nx->m_byKeyType;
            temp->m_byKeyCount = nx->m_byKeyCount;
            temp->m_nBeats = nx->m_nBeats;
            temp->m_nBeatUnit = nx->m_nBeatUnit;
            temp->m_byTimeDisplay = nx->m_byTimeDisplay;
            std::memcpy(temp->m_szBeatsText, nx->m_szBeatsText, sizeof temp->m_szBeatsText);
            std::memcpy(temp->m_szUnitText, nx->m_szUnitText, sizeof temp->m_szUnitText);
            temp->m_byDisplayFlags = nx->m_byDisplayFlags;
            temp->m_byClef = nx->m_byClef;
        }
        // The flags were copied from the next measure, so a signature that is not to be announced
        // must be cleared here or the column passes would still see it as shown. Time is also
        // cleared when only the key changes.
        if (!o.courtesyKey) temp->m_byDisplayFlags &= static_cast<std::uint8_t>(~MeasDisplay::KeyShown);
        if (!o.courtesyTime || !timeChange) temp->m_byDisplayFlags &= static_cast<std::uint8_t>(~MeasDisplay::TimeShown);
        temps.push_back(std::move(temp));
    }
    return W;
}

// Draws a block and, in the same run, writes its layout back to the model: each measure's inset,
// top, header width, content width, end margin and rectangle. Signatures have to be drawn to learn
// their widths, which is why layout and drawing are not separate and why VirtualDrawBlock can use
// this method for layout alone. It returns 0 for a culled block, -1 for one it cannot draw and 1
// otherwise.
short CScoreView::KvDrawBlock(CKvBlock& block, int cull) {
    if (!dc_ || !doc_) return -1;
    const int rows = block.GetStaffNum();
    if (cull && !printing_ && rows > 0) {
        // The visible range is widened by the average row height, since symbols can stick out of
        // the block rectangle. A block 600 high with 3 rows gets a margin of 200: with its top at
        // 1000 it is skipped once the clip ends above 800.
        const long m = block.m_rcBlock.Height() / rows;
        if (originY_ - m + block.m_rcBlock.top > clip_.bottom || originY_ + m + block.m_rcBlock.bottom < clip_.top)
            return 0;
    }
    const int n = block.m_nMeasNum;
    // A block whose column or row positions do not cover its measures and staves (a damaged file)
    // is skipped like an empty one.
    if (rows <= 0 || n <= 0 || static_cast<int>(block.m_arrMeasX.size()) < n + 1 ||
        static_cast<int>(block.m_arrStaffY.size()) < rows)
        return -1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    OriginScope origin(*this);
    // Puts back the surrounding block context when the function ends, so that block_ does not keep
    // pointing at a block whose drawing is over.
    struct BlockScope {
        CScoreView& v;
        CKvBlock* block;
        long x, y;
        ~BlockScope() {
            v.block_ = block;
            v.blockPageX_ = x;
            v.blockPageY_ = y;
        }
    } blockScope{*this, block_, blockPageX_, blockPageY_};
    block_ = &block;
    blockPageX_ = originX_;
    blockPageY_ = originY_;
    KvSetOrgXY(originX_ + block.m_rcBlock.left, originY_ + block.m_rcBlock.top);
    const long blockX = originX_;
    const long blockY = originY_;
    DrawConnect(block, 1);

    auto staffAt = [&](int r) { return block.m_pStaffArray->GetAt(r); };
    auto colour = [&](int r) {
        const CKvStaff* st = staffAt(r);
        return st && st->m_nObjType == ObjType::OssiaStaff ? o.ossia : o.staffColor(r);
    };
    // The n + 1 column edges are copied because the courtesy column changes them below. The
    // block's own m_arrMeasX must keep the full width for the next pass.
    std::vector<int> colX(block.m_arrMeasX.begin(), block.m_arrMeasX.begin() + n + 1);
    const int blockRight = colX[static_cast<std::size_t>(n)];

    // Opening bar line across the block.
    {
        const CKvStaff* first = staffAt(0);
        if (rows > 1 || o.openingBarSingleStaff || (block.isOssia() && first && first->IsLeftLineVisible())) {
            const CKvStaff* lastStaff = staffAt(rows - 1);
            const int s0 = MulDiv(staffSpace_, quorbel::effectivePercent(staffSpace_, quorbel::staffSize(first)), 100);
            const int sN = MulDiv(staffSpace_, quorbel::effectivePercent(staffSpace_, quorbel::staffSize(lastStaff)), 100);
            // A one-line staff stands half a staff height either side of its line: as tall as five lines.
            auto topOf = [&](const CKvStaff* st, int y, int sp) {
                // A row's y is its bottom line. With a spacing of 20 and y at 500, a normal staff
                // starts at 420, while a kind 5 staff of 6 lines starts at 400.
                if (quorbel::staffKind(st) == 5) return y - (quorbel::staffLineCount(st) - 1) * sp;
                return y - 4 * sp;
            };
            const int top = topOf(first, static_cast<int>(blockY) + block.rowY(0), s0);
            const int bottom = static_cast<int>(blockY) + block.rowY(rows - 1);
            (void)sN;
            // The line is 1/144 inch thick, which is 4 units at 600 per inch. It grows to the left
            // of the block edge, so it takes nothing from the first measure.
            const int t = MulDiv(1, resY_, 144);
            const int x = static_cast<int>(blockX) + colX[0];
            CBrush brush(colour(0));
            CPen pen(PS_SOLID, 1, colour(0));
            HPEN oldPen = dc_->SelectObject(pen.handle());
            HBRUSH oldBrush = dc_->SelectObject(brush.handle());
            DrawRectangle(x - t, top, x, bottom);
            dc_->SelectObject(oldBrush);
            dc_->SelectObject(oldPen);
        }
    }

    // Staff lines.
    for (int r = 0; r < rows; ++r) {
        const CKvStaff* st = staffAt(r);
        const int p = quorbel::effectivePercent(staffSpace_, quorbel::staffSize(st));
        Draw5Line(colX[0], blockRight, block.rowY(r), colour(r), static_cast<BYTE>(quorbel::staffKind(st)), 16,
                  static_cast<WORD>(p), static_cast<BYTE>(quorbel::staffLineCount(st)));
    }
    if (o.measureNumbers) DrawMeasNum(block);

    // Courtesy column.
    std::vector<std::unique_ptr<CKvMeas>> temps;
    bool courtesyKeyAdded = false;
    const int W = courtesyWidth(block, temps, courtesyKeyAdded);
    int columns = n;
    if (W > 0) {
        // The last column is split in two. With 4 measures, a right edge of 2000 and W of 120,
        // measure 3 now ends at 1880 and column 4 runs from 1880 to 2000.
        colX[static_cast<std::size_t>(n)] = blockRight - W;
        colX.push_back(blockRight);
        columns = n + 1;
    } else {
        // An earlier pass may have left the last measures shortened for a courtesy column, so
        // their right edge is set back to the block's.
        temps.clear();
        for (int r = 0; r < rows; ++r)
            if (CKvMeas* l = measAt(block, r, n - 1)) l->m_rcMeas.right = blockRight;
    }
    auto column = [&](int r, int j) -> CKvMeas* {
        if (j == n && W > 0) return temps[static_cast<std::size_t>(r)].get();
        return measAt(block, r, j);
    };

    // Column passes: signatures, bar lines and the measures' geometry. The key in force is kept per
    // staff row and starts empty in every block.
    const int s = staffSpace_;
    keyInForce_.assign(static_cast<std::size_t>(rows), KeyState{});
    const int layoutMode = doc_->layoutMode_;
    for (int j = 0; j < columns; ++j) {
        const bool courtesyCol = W > 0 && j == n;
        courtesy_ = courtesyCol ? 1 : 0;
        // prefix is the header offset shared by the rows of a column. Each kind of signature is
        // drawn in every row first, and then the widest result moves prefix on, which keeps keys
        // and times aligned between staves. With clefs 50 and 45 wide and keys 0 and 46 wide, both
        // keys start at 50 and both times at 96.
        int prefix = 0;
        int widest = 0;
        int leftBarWidth = 0;
        for (int r = 0; r < rows; ++r) {
            CKvMeas* meas = column(r, j);
            CKvStaff* st = staffAt(r);
            if (!meas || !st) continue;
            KvSetOrgXY(blockX + colX[static_cast<std::size_t>(j)], blockY + block.rowY(r));
            const COLORREF oldColour = dc_->SetTextColor(colour(r));
            barColor_ = colour(r);
            int barW = 0;
            // Past the first column, a left bar of type 4 stands before the signatures and takes
            // up header width, so it is drawn and measured here ahead of them.
            if (meas->m_byLeftBar == 4 && j > 0) barW = DrawMeasLeftBarA(meas, prefix);
            leftBarWidth = std::max(leftBarWidth, barW);
            // Clefs are repeated at the start of each block and in the courtesy column. The
            // first-system option limits them to the block that holds measure 0.
            if ((j == 0 || courtesyCol) && st->IsClefVisible() &&
                (!o.clefFirstSystemOnly || block.m_nFirstMeas == 0))
            {
                BYTE clef = 0;
                widest = std::max(widest, static_cast<int>(DrawMeasClefA(*meas, &clef, static_cast<short>(prefix + barW),
                                                                         j == 0 ? 1 : 0)));
            }
            dc_->SetTextColor(oldColour);
        }
        prefix += widest + leftBarWidth;
        widest = 0;
        for (int r = 0; r < rows; ++r) {
            CKvMeas* meas = column(r, j);
            CKvStaff* st = staffAt(r);
            const int kind = quorbel::staffKind(st);
            if (!meas || !st || (kind != 1 && kind != 6) || !st->IsKeySignVisible()) continue;
            KvSetOrgXY(blockX + colX[static_cast<std::size_t>(j)], blockY + block.rowY(r));
            barColor_ = colour(r);
            int widthUsed = 0;
            // The row's entry is passed by address, so the key in force carries over from one
            // column to the next. This depends on the columns being visited from left to right.
            KeyState& key = keyInForce_[static_cast<std::size_t>(r)];
            firstInBlock_ = j == 0 || courtesyCol;
            widest = std::max(widest, static_cast<int>(DrawMeasKeySignA(*meas, &key.kind, &key.count,
                                                                        static_cast<short>(prefix), j == 0 ? 1 : 0, 0,
                                                                        widthUsed)));
        }
        prefix += widest;
        widest = 0;
        for (int r = 0; r < rows; ++r) {
            CKvMeas* meas = column(r, j);
            CKvStaff* st = staffAt(r);
            if (!meas || !st || !st->IsTimeVisible()) continue;
            KvSetOrgXY(blockX + colX[static_cast<std::size_t>(j)], blockY + block.rowY(r));
            const COLORREF oldColour = dc_->SetTextColor(colour(r));
            int w = DrawMeasTimeSignA(*meas, 0, block.m_nFirstMeas + j, prefix);
            // A time signature at the start of the block gets one more staff space after it.
            if (j == 0 && w > 0) w += s;
            widest = std::max(widest, w);
            dc_->SetTextColor(oldColour);
        }
        prefix += widest;
        KvSetOrgXY(blockX, blockY);

        // The block's first measure is re-fitted when its header came out wider or narrower than the one it
        // was laid out for, so that its notes keep the room the other measures give theirs. A printing pass
        // draws the screen's layout as it stands, and blocks that stand where a recognised page or an imported
        // file put them (their spacing was marked applied before any renderer laid them out, and their
        // symbols were placed by those measure widths) keep their widths.
        if (j == 0 && !courtesyCol && !printing_ && layoutMode != 11 && doc_->spacingCompanion_ != 0)
            if (CKvMeas* first = column(0, 0)) {
                // This must match contentStart below for the first column. With a staff space of
                // 20, a prefix of 126 and the default signature gap, the header is 146, or 166
                // with a left bar of type 2.
                const int header = prefix + MulDiv(o.signatureGap, s, 4) + (first->m_byLeftBar == 2 ? s : 0);
                if (header != first->m_nHeaderWidth &&
                    quorbel::fitFirstMeasure(block, first->m_nHeaderWidth, header, MulDiv(o.measureStartGap, s, 4)))
                    for (int k = 1; k < n; ++k) colX[static_cast<std::size_t>(k)] = block.m_arrMeasX[static_cast<std::size_t>(k)];
            }

        // Bar lines, joined through bar-line groups.
        int groupOpen = -1;
        for (int r = 0; r < rows; ++r) {
            CKvMeas* meas = column(r, j);
            CKvStaff* st = staffAt(r);
            if (!meas) continue;
            const int leftX = colX[static_cast<std::size_t>(j)] + (j == 0 ? prefix : 0);
            const int rightX = colX[static_cast<std::size_t>(j + 1)];
            meas->m_nLeftInset = static_cast<std::int16_t>(colX[static_cast<std::size_t>(j)]);
            meas->m_nTop = static_cast<std::int16_t>(block.rowY(r));
            barTop_ = -1;
            barColor_ = colour(r);
            // Join bit 1 marks the bar-line groups. Only the row that closes a group gets a
            // barTop_, taken from the opening row: for a group of rows 0 to 2, rows 0 and 1 keep
            // -1 and row 2 gets the y of row 0 less 1. Since -1 means no joined top, negative
            // positions are folded into it.
            if (groupOpen < 0 && st && ((st->m_byJoinBegin | st->m_byJoinMember) & 1)) groupOpen = r;
            if (groupOpen >= 0 && IsConnectStaff(block, r, 1)) {
                if (r != groupOpen) {
                    const long top = blockY + block.rowY(groupOpen) - 1;
                    barTop_ = top < 0 ? -1 : static_cast<short>(top);
                }
                groupOpen = -1;
            }
            const int drawLeft = courtesyCol || meas->m_byLeftBar == 1 || meas->m_byLeftBar == 16 ? 0 : 1;
            // The courtesy column has already taken over a right bar of type 4 or 16 as its left
            // bar, so the last real measure leaves it out.
            const int drawRight =
                (W > 0 && j == n - 1 && (meas->m_byRightBar == 4 || meas->m_byRightBar == 16)) ? 0 : 1;
            drawBarLineAt(*meas, 100, drawLeft, drawRight, leftX, rightX);

            // The measure's geometry.
            const int gap = j == 0 ? MulDiv(o.signatureGap, s, 4) : MulDiv(o.measureStartGap, s, 4);
            const int allowance = (j == 0 && meas->m_byLeftBar == 2) ? s : 0;
            const int contentStart = prefix + gap + allowance;
            const int x = colX[static_cast<std::size_t>(j)] + contentStart;
            // The content runs from the header's end to the right edge, less room for wide right
            // bars. With a staff space of 20, a column from 0 to 600 and a content start of 146,
            // the width is 454, and a right bar of type 2 leaves 414. It never falls below 1.
            int width = std::max(1, rightX - x);
            if (meas->m_byRightBar == 2) width -= 2 * s;
            else if (meas->m_byRightBar == 3 || meas->m_byRightBar == 4) width -= s;
            width = std::max(1, width);
            // The correction must come before the assignments below, while the measure still holds
            // the header and width its symbols were placed for. It is skipped when neither
            // changed, and for layout mode 11 and courtesy measures.
            if (!courtesyCol && layoutMode != 11 &&
                (meas->m_nHeaderWidth != contentStart || meas->m_nRealWidth != width))
                meas->MsgPosCorrect(static_cast<short>(contentStart), static_cast<short>(width));
            meas->m_rcMeas.left = colX[static_cast<std::size_t>(j)];
            meas->m_rcMeas.right = rightX;
            meas->m_nHeaderWidth = static_cast<std::int16_t>(contentStart);
            meas->m_nRealWidth = static_cast<std::uint16_t>(width);
            meas->m_nNoteRightMargin = static_cast<std::int16_t>(MulDiv(o.endMargin, s, 4));
        }
    }
    barTop_ = -1;
    courtesy_ = 0;

    // Symbols and measures, staff by staff.
    const short fullHeight = staffHeight_;
    const short fullSpace = staffSpace_;
    for (int r = 0; r < rows; ++r) {
        CKvStaff* st = staffAt(r);
        if (!st) continue;
        const int p = quorbel::effectivePercent(fullSpace, quorbel::staffSize(st));
        staffHeight_ = static_cast<short>(MulDiv(fullHeight, p, 100));
        staffSpace_ = static_cast<short>(MulDiv(fullSpace, p, 100));
        CFont scaled;
        HFONT oldFont;
        if (p != 100) oldFont = selectScaledMusicFont(MulDiv(fullSpace, p * 2880, resY_ * 100), scaled);
        staffIndex_ = static_cast<short>(r);
        staffColor_ = colour(r);
        sizePercent_ = static_cast<short>(p);
        // Finds the measure in the same column of the row above or below. The outputs are reset
        // first, so an absent row or a staff of another kind than 1 leaves null and -1 and not the
        // values of the previous measure.
        auto neighbour = [&](int row, CKvMeas*& meas, short& y, int& size, int j) {
            meas = nullptr;
            y = -1;
            size = -1;
            if (row < 0 || row >= rows) return;
            const CKvStaff* other = staffAt(row);
            if (quorbel::staffKind(other) != 1) return;
            meas = column(row, j);
            y = static_cast<short>(blockY + block.rowY(row));
            size = quorbel::staffSize(other);
        };
        // The staff's own symbols.
        KvSetOrgXY(blockX + colX[0], blockY + block.rowY(r));
        for (short i = 0; i < st->GetMsgNum(); ++i) {
            CKvMsg* msg = st->GetMsg(i);
            if (!msg) {
                --i;
                continue;
            }
            KvDrawMsg(*msg, 0);
        }
        firstMeasIndex_ = block.m_nFirstMeas;
        lastMeasIndex_ = block.m_nFirstMeas + n - 1;
        // While this is set, KvDrawMeas queues pictures, coda signs and multi-line texts instead
        // of drawing them. They are drawn once the whole staff is done, so that a later measure
        // cannot paint over them.
        deferPictures_ = true;
        for (int j = 0; j < columns; ++j) {
            CKvMeas* meas = column(r, j);
            if (!meas) continue;
            meas_ = meas;
            prevMeas_ = j > 0 ? column(r, j - 1) : nullptr;
            measIndex_ = block.m_nFirstMeas + j;
            KvSetOrgXY(blockX, blockY);
            measOriginX_ = static_cast<int>(blockX);
            measOriginY_ = meas->m_nTop + static_cast<int>(blockY);
            lastColumn_ = j == n - 1 ? 1 : 0;
            courtesy_ = (W > 0 && j == n) ? 1 : 0;
            neighbour(r + 1, below_, belowY_, belowSize_, j);
            neighbour(r - 1, above_, aboveY_, aboveSize_, j);
            KvDrawMeas(*meas, static_cast<short>(j), courtesy_);
        }
        deferPictures_ = false;
        if (!deferredPictures_.empty()) {
            OriginScope origin(*this);
            for (const DeferredPicture& picture : deferredPictures_) {
                // The measure and origin are set again from the queue, because by now both belong
                // to the last column.
                meas_ = picture.meas;
                KvSetOrgXY(picture.left, picture.top);
                KvDrawMsg(*picture.msg, 0);
            }
            deferredPictures_.clear();
        }
        if (oldFont) dc_->SelectObject(oldFont);
        staffHeight_ = fullHeight;
        staffSpace_ = fullSpace;
    }
    courtesy_ = 0;
    // These pointers may refer to courtesy measures owned by temps, which are destroyed when the
    // function returns, so they must not be left set.
    meas_ = prevMeas_ = nullptr;
    below_ = above_ = nullptr;
    sizePercent_ = 100;
    return 1;
}

// Draws one measure with the origin at its block's corner. It reads m_nLeftInset, m_nTop and the
// widths, so the column passes of KvDrawBlock must have run first. The courtesy column passes
// skipSymbols and gets its ending bracket only.
short CScoreView::KvDrawMeas(CKvMeas& meas, short column, int skipSymbols) {
    if (!dc_ || !doc_) return 1;
    OriginScope origin(*this);
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const long left = meas.m_nLeftInset + origin.x();
    const long x = left + meas.m_nHeaderWidth;
    const long y = meas.m_nTop + origin.y();

    if (meas.m_byEndingPart != EndingPart::None) {
        if (column == 0 && (meas.m_byEndingPart == EndingPart::First || meas.m_byEndingPart == EndingPart::Single)) {
            // In the first column a new ending starts after the signatures and not at the block's
            // edge. With a staff space of 20, the default gap and a header of 146, it starts at
            // 126. Other cases start at the measure's edge and pass -1.
            const int indent = o.signatureGap * staffSpace_ / 4;
            KvSetOrgXY(x - indent, y);
            DrawEndings(static_cast<int>(x - indent - left));
        } else {
            KvSetOrgXY(left, y);
            DrawEndings(-1);
        }
    }
    if (!skipSymbols) {
        emptyMeas_ = 1;
        std::vector<CKvMsg*> waiting;
        for (short i = 0; i < meas.GetMsgNum(); ++i) {
            CKvMsg* msg = meas.GetMsg(i);
            if (!msg) {
                --i;
                continue;
            }
            if (isRhythmKind(msg->m_nKind)) {
                emptyMeas_ = 0;
                // Rhythm symbols of the selected voice, held in the low four bits of m_nVoice,
                // wait until the rest of the measure is drawn, so they end up on top of the other
                // voices. Voice 0 selects none, and the stored order is kept.
                if (o.currentVoice != 0 && (msg->m_nVoice & 0x0F) == o.currentVoice) {
                    waiting.push_back(msg);
                    continue;
                }
            }
            if (msg->m_nKind == MsgKind::MeasRepeat && msg->m_wType == 1) emptyMeas_ = 0;
            if (deferPictures_ &&
                (msg->m_nKind == MsgKind::Bitmap || msg->m_nKind == MsgKind::CodaSegno ||
                 msg->m_nKind == MsgKind::MultiLineText || msg->m_nKind == MsgKind::OldMultiLineText)) {
                // The position is stored with the symbol because the origin will have moved when
                // the queue is drawn.
                deferredPictures_.push_back({msg, &meas, left, y});
                continue;
            }
            KvSetOrgXY(left, y);
            KvDrawMsg(*msg, 0);
        }
        for (CKvMsg* msg : waiting) {
            KvSetOrgXY(left, y);
            KvDrawMsg(*msg, 0);
        }
        applyReanchors();
        // A measure without rhythm symbols of its own can still be in use: the staff below may
        // list symbols going up into it, the one above symbols going down, or a repeat sign may
        // stand in it or in the one before. None of these should get a whole rest.
        if ((below_ && !below_->m_arrUpList.empty()) || (above_ && !above_->m_arrDownList.empty()) ||
            meas.m_bRepeatSign || (prevMeas_ && prevMeas_->m_bRepeatSign))
            emptyMeas_ = 0;
        const CKvStaff* st = meas.staff();
        const int kind = quorbel::staffKind(st);
        if (emptyMeas_ && kind >= 1 && kind <= 3 && (o.displayFlags & 0x80)) {
            const int s = doc_->m_nLineSpace;
            // The offset starts from the document's unscaled line space and is scaled once by the
            // staff percentage when drawn. With a line space of 20 it is -50, or -30 for kind 3,
            // and at 80 percent -50 becomes -40. Starting from staffSpace_ would scale it twice.
            int d = -(2 * s + s / 2);
            if (kind == 3) d += s;
            const int p = quorbel::effectivePercent(doc_->m_nLineSpace, quorbel::staffSize(st));
            const COLORREF colour = (o.currentVoice == 0 || o.currentVoice == 8) ? o.allVoices : o.otherVoices;
            const COLORREF oldColour = dc_->SetTextColor(colour);
            DrawGlyph(static_cast<int>(x + meas.m_nRealWidth / 2 - s), static_cast<int>(y + MulDiv(d, p, 100)),
                      tableAt(codeRest, 1));
            dc_->SetTextColor(oldColour);
        }
    }
    return 1;
}

// Passes a symbol to its routine by kind and restores the origin afterwards, whatever the routine
// does to it. The routines' own results are dropped: the answer is 1 in every case, also for kinds
// without a routine, which are skipped silently.
short CScoreView::KvDrawMsg(CKvMsg& msg, BYTE inverted) {
    OriginScope origin(*this);
    const int show = CKvCtrlTool::m_bShowChordSymbol;
    switch (msg.m_nKind) {
        case 1:
            // The stem value is copied into the layout field before the note is drawn from it.
            msg.m_wLayoutA = static_cast<std::uint16_t>(msg.m_nStem);
            return DrawNote(msg, 1, inverted, 1, 0, 0), 1;
        case 3: return DrawRest(msg, inverted), 1;
        case 4:
        case 6: return DrawMultiText(msg), 1;
        case 5: return DrawMetronome(msg), 1;
        case 8: return DrawMark(msg), 1;
        case 12: return DrawCoda(msg), 1;
        case 13: return DrawRolled_chord(msg), 1;
        case 16:
        case 17: return DrawVabPedal(msg), 1;
        case 18: return DrawMeasTuplet(msg), 1;
        case 19: return DrawCDCrescendo(msg), 1;
        case 20: return DrawBeam(msg), 1;
        case 21: return DrawKeysign(msg), 1;
        case 22: return DrawFretboard(msg, CKvCtrlTool::m_fGuitarVisible), 1;
        case 23:
            if (show) DrawChordText(msg);
            return 1;
        case 24: return DrawMsgLine(msg), 1;
        case 25: return DrawTextMsg(msg), 1;
        case 27: return DrawDynamic(msg), 1;
        case 31:
            // A system-start clef is drawn by the column pass.
            if (msg.m_nX <= 0 && msg.m_byAccidental == 1) return 1;
            return DrawClef(msg), 1;
        case 33: return DrawTrills(msg), 1;
        case 35: return DrawTremolo(msg), 1;
        case 37: return DrawChord(msg, 1, 1, 1, 0), 1;
        case 38: return DrawEllipse(msg), 1;
        case 39: return DrawRectangle(msg), 1;
        case 40: return DrawRoundRectangle(msg), 1;
        case 41: return DrawN(msg), 1;
        case 42: return DrawGerneralFont(msg), 1;
        case 43: return DrawInversM(msg), 1;
        case 44: return DrawLongrest(msg), 1;
        case 46: return DrawSlur(msg, 0, -1, -1, -1, -1, 0, 0), 1;
        case 47: case 48: case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 60: case 61: case 62:
            return DrawSingle_Msg(msg), 1;
        case 66: return DrawMidiShortMsg(msg), 1;
        case 68: return DrawCurvedLine(msg), 1;
        case 69:
            if (show) DrawChordSymbolMsg(msg);
            return 1;
        case 80: return DrawCustomSymbolMsg(msg), 1;
        case 82:
            if (quorbel::renderOptions(options_).showPictures) {
                DrawBitmapMsg(msg);
                int x = msg.m_nX;
                // Only a picture that belongs to a measure has its x converted from measure
                // coordinates. With another parent m_nX is used as stored.
                if (msg.m_nParentType == 2 && msg.m_pParent)
                    x = static_cast<CKvMeas*>(msg.m_pParent)->MeasXToAbsX(msg.m_nX, msg.m_nKind);
                DrawCtrlRectOfMsg(&msg, x + static_cast<int>(originX_ - pictureShift(msg)),
                                  MulDiv(msg.m_nY, sizePercent_, 100) + static_cast<int>(originY_ - pictureLift(msg)));
            }
            return 1;
        default:
            return 1;
    }
}

// Gets a screen device from the engine context and hands over to the overload below. Without a
// device factory the block is not laid out; the debug log is the only sign, since the result is 1
// either way.
short CScoreView::VirtualDrawBlock(CKvBlock& block, CFontDatas* /*fonts*/, int /*reserved*/) {
    auto& make = quorbel::engineContext().makeScreenDC;
    std::unique_ptr<CDC> screen = make ? make() : nullptr;
    if (!screen) {
        quorbel::renderDebug("CScoreView::VirtualDrawBlock: no screen device installed");
        return 1;
    }
    return VirtualDrawBlock(block, screen.get());
}

// Lays a block out without showing it, by drawing into a 1 by 1 bitmap. The pixels are lost, and
// the geometry that KvDrawBlock writes to the measures is what remains. Culling is off because
// there is no visible area to test against. The result is 1 even when nothing was done.
short CScoreView::VirtualDrawBlock(CKvBlock& block, CDC* screen) {
    CKvDoc* doc = block.m_pSystem ? block.m_pSystem->m_pDoc : nullptr;
    if (!doc || !screen) return 1;
    // Opening a second pass here would overwrite the device and state of the one in progress.
    if (dc_) {
        // A pass is open on this renderer: lay the block out with a renderer of its own.
        CScoreView layout;
        return layout.VirtualDrawBlock(block, screen);
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(screen)) return 1;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(screen, 1, 1);
    HBITMAP old = memory.SelectObject(bitmap.handle());
    if (KvOpen(&memory, doc, 0, 0) == 1) {
        KvDrawBlock(block, 0);
        KvClose();
    }
    // The bitmap is declared after the memory context and so destroyed first; it has to be
    // deselected before that.
    if (old) memory.SelectObject(old);
    // A renderer kept for later use must not hold pointers to a document that may be gone by then.
    doc_ = nullptr;
    options_ = nullptr;
    return 1;
}

// Stores in every measure of a column the largest key count found among the staves and the width
// of one accidental, so that the rows share the same key layout.
void CScoreView::CalcMaxKey(CKvBlock& block) {
    const int rows = block.GetStaffNum();
    int previousCount = 0;
    for (int j = 0; j < block.m_nMeasNum; ++j) {
        const CKvMeas* most = nullptr;
        for (int r = 0; r < rows; ++r) {
            const CKvMeas* meas = measAt(block, r, j);
            // On a tie the upper staff stays, and its key type decides which glyph is measured.
            if (meas && (!most || meas->m_byKeyCount > most->m_byKeyCount)) most = meas;
        }
        int count = 0;
        int width = 0;
        if (most && most->m_byKeyCount > 0) {
            count = std::min<int>(most->m_byKeyCount, 7);
            width = GetTextExtent(static_cast<char>(tableAt(codeAcci, most->m_byKeyType))).cx;
        } else if (previousCount > 0) {
            // A column without a key right after one with a key keeps room for as many signs as
            // the old key had, measured with another glyph. Counts of 3, 0, 0 store 3, 3, 0,
            // because previousCount follows the column's own key and not the stored value.
            count = previousCount;
            width = GetTextExtent(static_cast<char>(tableAt(codeAcci, 3))).cx;
        }
        for (int r = 0; r < rows; ++r) {
            if (CKvMeas* meas = measAt(block, r, j)) {
                meas->m_byKeyLayout1 = static_cast<std::uint8_t>(count);
                // The field is one byte, so wider glyphs are stored as 255 instead of wrapping
                // round.
                meas->m_byKeyLayout2 = static_cast<std::uint8_t>(std::clamp(width, 0, 255));
            }
        }
        previousCount = most ? std::min<int>(most->m_byKeyCount, 7) : 0;
    }
}

// Draws the parts of the header chosen by measHeadFlags_, bit 1 clef, bit 2 key and bit 4 time, in
// that order, and then adds the start gap to the header width. That last step adds to the stored
// value, so calling it again without a reset widens the header further.
short CScoreView::DrawMeasHead(CKvMeas& meas, short /*unused*/) {
    if (measHeadFlags_ & 1) DrawMeasClef(meas);
    if (measHeadFlags_ & 2) DrawMeasKey(meas);
    if (measHeadFlags_ & 4) DrawTimeSig(meas);
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    meas.m_nHeaderWidth = static_cast<std::int16_t>(meas.m_nHeaderWidth + MulDiv(o.measureStartGap, staffSpace_, 4));
    headClef_ = meas.m_byClef;
    headKeyType_ = meas.m_byKeyType;
    headKeyCount_ = meas.m_byKeyCount;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* msg = meas.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (msg->m_nKind == MsgKind::KeySignature) ChangeKeySign(*msg);
        // The head state starts from the measure's own clef and key and follows the changes inside
        // it, so it ends with what is in force at the measure's end. Clefs of type 0 leave it
        // alone.
        if (msg->m_nKind == MsgKind::Clef && msg->m_wType > 0) headClef_ = static_cast<std::uint8_t>(msg->m_wType);
    }
    return 1;
}
