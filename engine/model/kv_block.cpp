/*
 * Lays out one block: a grid of staff rows and measure columns placed on a page. Two arrays hold
 * the geometry relative to the block's top left corner: m_arrStaffY has the bottom line of each
 * row, m_arrMeasX the column boundaries, one more than there are measures. UpdateMeasXY copies
 * them into the measures' rectangles and rebuilds the drag handles, so code that changes either
 * array has to be followed by it before hit tests are right. The column and drag methods call it
 * themselves, while adding, inserting or deleting a staff leaves it to the caller.
 */
#include "engine/model/kv_block.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kHandleHalf = 3;        // boundary and end handles: a square of 3 around the point
constexpr int kRowHandleHalf = 2;     // row handles: 2 either side of the first boundary
constexpr int kFixedHeader = 29;      // header room AdjustMeasWidth assumes for every block
constexpr int kEndingInset = 10;      // an ending bracket ends this far before its measure's end
constexpr int kOssiaExtraSpaces = 4;  // an ossia block reaches 4 line spaces below its last row
constexpr int kInsertedChordDistance = 20;

// Staff types whose row handle sits 2 line spaces lower (percussion and clef-10 staves).
bool rowHandleLowered(std::uint8_t staffType) { return staffType == 3 || staffType == 4 || staffType == 6; }

CKvCtrlPoint* newHandle(int l, int t, int r, int b, std::uint16_t type) {
    auto* handle = new CKvCtrlPoint(RECT{l, t, r, b});
    handle->m_wCtrlType = type;
    return handle;
}

}  // namespace

CKvBlock::CKvBlock() : m_pStaffArray(new CBackupPtrArray<CKvStaff>) { m_pCurBackup = nullptr; }

CKvBlock::~CKvBlock() {
    m_arrStaffCtrl.clear();
    m_arrMeasCtrl.clear();
    m_arrChordPos.clear();
    m_arrStaffNamePt.clear();
    m_arrStaffNameCtrl.clear();
    delete m_pStaffArray;
}

void CKvBlock::DeleteBackupData() {
    delete static_cast<CKvBlock*>(m_pCurBackup);
    m_pCurBackup = nullptr;
}

// The page's document is preferred; the system's is used only while the block has no page.
// staffDistance and markChanged pick the document in the same way.
int CKvBlock::lineSpace() const {
    return quorbel::pageDocLineSpace(m_pPage ? m_pPage->m_pDoc : (m_pSystem ? m_pSystem->m_pDoc : nullptr));
}

int CKvBlock::staffDistance() const {
    const CKvFileInfo* info =
        quorbel::pageDocFileInfo(m_pPage ? m_pPage->m_pDoc : (m_pSystem ? m_pSystem->m_pDoc : nullptr));
    return info ? info->staffDistance_ : 0;
}

void CKvBlock::markChanged() const {
    quorbel::pageDocSetChanged(m_pPage ? m_pPage->m_pDoc : (m_pSystem ? m_pSystem->m_pDoc : nullptr));
}

// Staves are added before measures because AddMeas reads the header width from row 0, and
// UpdateMeasXY returns at once when there are no rows. The rectangle starts with zero height and
// gets its bottom from UpdateMeasXY. Returns 0 as soon as a staff cannot be added, keeping the
// rows added until then.
int CKvBlock::Create(CKvPage* pPage, POINT pos, CKvSystem* pSystem, LONG nFirst, short nCount) {
    m_pPage = pPage;
    m_pSystem = pSystem;
    m_nFirstMeas = platform::wrapU16(nFirst);
    const int pageWidth = pPage ? pPage->m_rcPage.Width() : 0;
    // The page width is used as the right edge, so a block at x = 100 on a page 1100 wide is 1000
    // wide.
    m_rcBlock.SetRect(pos.x, pos.y, pageWidth, pos.y);
    if (pSystem) {
        for (short i = 0; i < pSystem->GetStaffNum(); ++i)
            if (AddStaff(pSystem->GetStaff(i)) < 0) return 0;
    }
    m_nMeasNum = 0;
    AddMeas(nCount);
    m_nMeasCapacity = static_cast<std::uint16_t>(m_nMeasNum);
    return 1;
}

short CKvBlock::GetStaffNum() const { return static_cast<short>(m_pStaffArray->GetSize()); }

CKvStaff* CKvBlock::GetStaff(short i) const {
    if (i < 0 || i >= GetStaffNum()) throw quorbel::InvalidArgument("CKvBlock::GetStaff: index out of range");
    return m_pStaffArray->GetAt(i);
}

int CKvBlock::staffLines(int row) const {
    const CKvStaff* staff = m_pStaffArray->GetAt(row);
    return staff ? staff->m_byLines : 5;
}

// Measures are numbered through the whole staff, so column 2 of a block whose m_nFirstMeas is 8
// shows measure 10. The result is null for an empty row or a staff that ends earlier, and callers
// must test for it.
CKvMeas* CKvBlock::shownMeas(int row, int col) const {
    CKvStaff* staff = m_pStaffArray->GetAt(row);
    if (!staff) return nullptr;
    const LONG index = static_cast<LONG>(m_nFirstMeas) + col;
    if (index >= staff->GetMeasNum()) return nullptr;
    return staff->GetMeas(index);
}

// Returns the new number of rows, or -1 on failure, whereas InsertStaff returns the row's index.
short CKvBlock::AddStaff(CKvStaff* pStaff) {
    if (!pStaff) return -1;
    const int sp = lineSpace();
    const int lines = pStaff->m_byLines;
    try {
        // The first row puts its top line at 0. With a line space of 10, five lines and a staff
        // distance of 6, the rows get y = 40 and 40 + (5 + 6 - 1) * 10 = 140; the second top line
        // is then at 100, six spaces below the first row.
        const int y = m_arrStaffY.empty() ? (lines - 1) * sp
                                          : m_arrStaffY.back() + (lines + staffDistance() - 1) * sp;
        m_arrChordPos.push_back(std::make_unique<tagCHORDPOS>(tagCHORDPOS{platform::wrap16(sp), pStaff}));
        m_arrStaffY.push_back(platform::wrapU16(y));
        m_pStaffArray->Add(pStaff);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return -1;
    }
    if (!m_arrStaffNamePt.empty()) SetStaffNamePoint();
    return GetStaffNum();
}

// An index past the end is clamped to append. Rows from i on move down by the new row's lines plus
// the staff distance: with a line space of 10, five lines and a distance of 6, inserting at 0
// moves an old first row from 40 to 140.
short CKvBlock::InsertStaff(short i, CKvStaff* pStaff) {
    if (!pStaff || i < 0) return -1;
    if (i > GetStaffNum()) i = GetStaffNum();
    const int sp = lineSpace();
    const int lines = pStaff->m_byLines;
    const int step = (lines + staffDistance() - 1) * sp;
    try {
        const int y = i == 0 ? (lines - 1) * sp : m_arrStaffY[static_cast<std::size_t>(i - 1)] + step;
        for (std::size_t r = static_cast<std::size_t>(i); r < m_arrStaffY.size(); ++r)
            m_arrStaffY[r] = platform::wrapU16(m_arrStaffY[r] + step);
        // Decision: an inserted row keeps the fixed chord distance of 20 while an appended row takes the
        // line spacing, as the two paths have always done.
        m_arrChordPos.push_back(
            std::make_unique<tagCHORDPOS>(tagCHORDPOS{kInsertedChordDistance, pStaff}));
        m_arrStaffY.insert(m_arrStaffY.begin() + i, platform::wrapU16(y));
        m_pStaffArray->InsertAt(i, pStaff);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return -1;
    }
    if (!m_arrStaffNamePt.empty()) SetStaffNamePoint();
    return i;
}

// Deletes up to n rows at the same index, since the next row slides into it each time, and returns
// how many went. Later rows rise by the gap to the row above, or for row 0 by the gap between the
// first two rows. With rows at 40, 140 and 250, deleting row 1 moves the last one to 150.
short CKvBlock::DeleteStaff(short i, short n) {
    short removed = 0;
    if (i < 0) return 0;
    for (short k = 0; k < n && i < GetStaffNum(); ++k) {
        int gap = 0;
        const auto at = static_cast<std::size_t>(i);
        if (i > 0) gap = std::abs(m_arrStaffY[at] - m_arrStaffY[at - 1]);
        else if (m_arrStaffY.size() > 1) gap = std::abs(m_arrStaffY[1] - m_arrStaffY[0]);
        // Snapping the gap to whole line spaces turns 97 into 100 at a line space of 10.
        gap = GetQuantStaffPos(gap);
        m_pStaffArray->RemoveAt(i);
        m_arrStaffY.erase(m_arrStaffY.begin() + i);
        for (std::size_t r = at; r < m_arrStaffY.size(); ++r)
            m_arrStaffY[r] = platform::wrapU16(m_arrStaffY[r] - gap);
        ++removed;
    }
    return removed;
}

// A block without measures keeps only its end boundary; its measures then start at the indent.
int CKvBlock::firstBoundary() const { return m_arrMeasX.size() > 1 ? m_arrMeasX.front() : m_nIndent; }

// Spreads the measures evenly, replacing boundaries set by hand. The first measure is wider by the
// header, and b is the room left free at the start. A negative fixedHeader takes the header width
// from the first shown measure. With width 1000, b and first boundary 50, header 100 and three
// measures, w is 850 / 3 = 283 and the boundaries are 50, 433, 716 and 1000.
void CKvBlock::layoutEven(int b, int fixedHeader) {
    const int width = m_rcBlock.Width();
    const int n = m_nMeasNum;
    const int x0 = firstBoundary();
    int header = fixedHeader;
    if (header < 0) {
        const CKvMeas* first = shownMeas(0, 0);
        header = first && first->m_nHeaderWidth > 0 ? first->m_nHeaderWidth : 0;
    }
    std::vector<std::uint16_t> x(static_cast<std::size_t>(std::max(n, 0) + 1));
    if (n > 0) {
        const int w = (width - b - header) / n;
        x[0] = platform::wrapU16(x0);
        for (int j = 1; j < n; ++j)
            x[static_cast<std::size_t>(j)] = platform::wrapU16(x[static_cast<std::size_t>(j - 1)] + w + (j == 1 ? header : 0));
    }
    // The last boundary is the full width, so the final measure absorbs the division's remainder.
    // Without measures this is the only entry.
    x.back() = platform::wrapU16(width);
    m_arrMeasX = std::move(x);
    UpdateMeasXY(1, 0, 1);
}

// Changes only the number of columns shown; the staves' own measures are untouched. Returns the
// number of boundaries, which is one more than the number of measures.
short CKvBlock::AddMeas(short n) {
    m_nMeasNum = platform::wrap16(m_nMeasNum + n);
    layoutEven(m_nIndent, -1);
    return static_cast<short>(m_arrMeasX.size());
}

// Removing more measures than the block has stops at 0, which leaves just the end boundary.
short CKvBlock::DeleteMeas(short n) {
    m_nMeasNum = platform::wrap16(std::max(0, m_nMeasNum - n));
    layoutEven(firstBoundary(), -1);
    return static_cast<short>(m_arrMeasX.size());
}

void CKvBlock::InitMeasPos() {
    if (m_nMeasNum <= 0) return;
    layoutEven(firstBoundary(), -1);
}

void CKvBlock::AdjustMeasWidth() {
    layoutEven(firstBoundary(), kFixedHeader);
}

// Moves the left edge by indent, so repeated calls add up, and lays the measures out again from 0
// with the right edge in place. For a block from 100 to 1100, an indent of 50, a header of 50 and
// three measures, the width is 950 and the boundaries are 0, 350, 650 and 950.
void CKvBlock::UpdateStaffLeftIndent(int indent) {
    const CKvMeas* first = shownMeas(0, 0);
    const int lead = first && first->m_nHeaderWidth > 0 ? first->m_nHeaderWidth : 0;
    const int n = m_nMeasNum;
    m_rcBlock.left += indent;
    const int width = m_rcBlock.Width();
    std::vector<std::uint16_t> x(static_cast<std::size_t>(std::max(n, 0) + 1));
    if (n > 0) {
        const int w = (width - lead) / n;
        for (int k = 1; k < n; ++k)
            x[static_cast<std::size_t>(k)] = platform::wrapU16(x[static_cast<std::size_t>(k - 1)] + w + (k == 1 ? lead : 0));
    }
    x.back() = platform::wrapU16(width);
    m_arrMeasX = std::move(x);
    UpdateMeasXY(1, 0, 1);
}

// Snaps to a multiple of the line space: at 10, a y of 14 gives 10 and 15 gives 20. Without a
// positive line space y comes back unchanged, which also avoids dividing by zero.
int CKvBlock::GetQuantStaffPos(int y) const {
    const int sp = lineSpace();
    if (sp <= 0) return y;
    return ((sp / 2 + y) / sp) * sp;
}

// Rebuilds what is derived from the two position arrays: measure rectangles, both handle lists and
// the block's right and bottom edges. With bCrossStaff it then repositions cross-staff content in
// a second pass, which needs the rectangles of all rows in place. bBackup matters only in that
// second pass.
void CKvBlock::UpdateMeasXY(int /*bAll*/, int bCrossStaff, int bBackup) {
    const int rows = GetStaffNum();
    if (rows == 0) return;
    m_arrStaffCtrl.clear();
    m_arrMeasCtrl.clear();
    const int sp = lineSpace();
    const int distance = staffDistance();
    const int n = m_nMeasNum;
    m_rcBlock.bottom = m_rcBlock.top + lastRowY() + (isOssia() ? kOssiaExtraSpaces * sp : 0);
    const bool converting = quorbel::engineContext().bEncConverting;
    CRect all;
    try {
        for (int r = 0; r < rows; ++r) {
            const CKvStaff* staff = m_pStaffArray->GetAt(r);
            const int lines = staffLines(r);
            // A percentage of the normal staff size: five lines at a line space of 10 span 40, but
            // 28 at size 70.
            const int size = staff ? staff->m_wValue : 100;
            const int y = rowY(r);
            const int topLine = y - (lines - 1) * sp;
            for (int j = 0; j < n && j + 1 < static_cast<int>(m_arrMeasX.size()); ++j) {
                CKvMeas* meas = shownMeas(r, j);
                if (!meas) continue;
                const int left = m_arrMeasX[static_cast<std::size_t>(j)];
                const int right = m_arrMeasX[static_cast<std::size_t>(j + 1)];
                meas->m_nLeftInset = platform::wrap16(left);
                meas->m_nTop = platform::wrap16(y);
                // Row 0 reaches up to the block's top edge, while lower rows begin half the staff
                // distance above their scaled top line.
                const int top = r == 0 ? 0 : y - distance / 2 - (lines - 1) * sp * size / 100;
                meas->m_rcMeas.SetRect(left, top, right, y + distance / 2);
                const int width = right - left;
                // The bracket's end is capped 10 before the measure's end, at 190 for a width of
                // 200. The comparison is signed because a measure narrower than 10 gives a
                // negative limit, which would look huge as an unsigned number.
                if (meas->m_byEndingPart == 2 || meas->m_byEndingPart == 4) {
                    const auto limit = static_cast<std::int32_t>(width - kEndingInset);
                    if (static_cast<std::int32_t>(meas->m_dwMsgID) > limit)
                        meas->m_dwMsgID = static_cast<std::uint32_t>(limit);
                }
                // A measure no wider than its header has no room for content. Otherwise the
                // content is fitted, and the real width set, only during a conversion; at other
                // times the stored width stays as it is.
                if (width <= meas->m_nHeaderWidth) {
                    meas->m_nRealWidth = 0;
                } else if (converting) {
                    const int usable = width - meas->m_nHeaderWidth;
                    meas->MsgPosCorrect(meas->m_nHeaderWidth, platform::wrap16(usable));
                    meas->m_nRealWidth = platform::wrapU16(usable);
                }
                // Only row 0 makes boundary handles; GetCtrlPointedMeas shifts them to test the
                // other rows. Column 0 has none, so handle 0 belongs to boundary 1.
                if (r == 0 && j >= 1)
                    m_arrMeasCtrl.emplace_back(newHandle(left - kHandleHalf, topLine - kHandleHalf,
                                                         left + kHandleHalf, topLine + kHandleHalf,
                                                         BlockCtrl::Boundary));
                all.UnionRect(all, meas->m_rcMeas);
            }
            const int x0 = m_arrMeasX.empty() ? 0 : m_arrMeasX.front();
            const int lower = staff && rowHandleLowered(staff->m_byStaffType) ? 2 * sp : 0;
            // Made for each row even when it shows no measure, so that a handle's index equals its
            // row, as GetCtrlPointedStaff relies on.
            m_arrStaffCtrl.emplace_back(newHandle(x0 - kRowHandleHalf, topLine + lower, x0 + kRowHandleHalf,
                                                  y + lower, BlockCtrl::StaffRow));
        }
        if (n >= 1 && static_cast<int>(m_arrMeasX.size()) > n) {
            const CKvStaff* first = m_pSystem ? m_pSystem->GetStaff(0) : nullptr;
            const int firstLines = first ? first->m_byLines : staffLines(0);
            const int topLine = rowY(0) - (firstLines - 1) * sp;
            const int xn = m_arrMeasX[static_cast<std::size_t>(n)];
            // The last handle is of type End only if row 0 produced a handle for each of the n - 1
            // inner boundaries; if its staff ends early, it is an ordinary Boundary.
            const std::uint16_t type =
                static_cast<int>(m_arrMeasCtrl.size()) == n - 1 ? BlockCtrl::End : BlockCtrl::Boundary;
            m_arrMeasCtrl.emplace_back(
                newHandle(xn - kHandleHalf, topLine - kHandleHalf, xn + kHandleHalf, topLine + kHandleHalf, type));
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return;
    }
    // A block without laid-out measures keeps its width (its end boundary).
    if (!all.IsRectNull()) m_rcBlock.right = m_rcBlock.left + all.right;
    if (isOssia() || !bCrossStaff || n <= 0) return;
    for (int j = 0; j < n; ++j) {
        // The first row with an up or down list triggers one ObjectBackup for the whole column.
        // This comes before the loop below, which works on the object GetCurBackupObj returns.
        if (bBackup) {
            for (int r = 0; r < rows; ++r) {
                CKvMeas* meas = shownMeas(r, j);
                if (meas && (!meas->m_arrUpList.empty() || !meas->m_arrDownList.empty())) {
                    meas->ObjectBackup(1, 1);
                    break;
                }
            }
        }
        for (int r = 0; r < rows; ++r)
            if (CKvMeas* meas = shownMeas(r, j)) meas->GetCurBackupObj()->SetPosByUpDownStaff(1, 1, 0);
    }
}

// Moves row r and those below it, along with the block's bottom edge. Rectangles and handles stay
// stale until UpdateMeasXY runs.
void CKvBlock::shiftRows(int r, int dy) {
    for (std::size_t i = static_cast<std::size_t>(std::max(r, 0)); i < m_arrStaffY.size(); ++i)
        m_arrStaffY[i] = platform::wrapU16(m_arrStaffY[i] + dy);
    m_rcBlock.bottom += dy;
}

// Blocks that follow this one in the page's list keep their distance when it grows or moves. An
// ossia block pushes nothing.
void CKvBlock::shiftLaterBlocks(int dy) {
    if (isOssia() || !m_pPage || dy == 0) return;
    bool after = false;
    for (auto& block : m_pPage->m_arrBlock) {
        if (after) {
            block->m_rcBlock.OffsetRect(0, dy);
            block->UpdateMeasXY(1, 0, 0);
        }
        // Set after the test above, so that this block itself is not moved.
        if (block.get() == this) after = true;
    }
}

// Moves boundary j to pt.x, measured from the block's left edge; -1 stands for the end boundary.
// Returns 0 if the move is refused.
int CKvBlock::SetMeasPos(short j, POINT pt, int /*nUnused*/) {
    const int n = m_nMeasNum;
    if (static_cast<int>(m_arrMeasX.size()) < n + 1 || n < 0) return 0;
    const int pageWidth = m_pPage ? m_pPage->m_rcPage.Width() : m_rcBlock.right;
    auto X = [this](int i) -> std::uint16_t& { return m_arrMeasX[static_cast<std::size_t>(i)]; };
    if (j == -1) j = static_cast<short>(n);
    if (j > 0 && j < n) {
        const CKvMeas* meas = shownMeas(0, j);
        const int header = meas ? meas->m_nHeaderWidth : 0;
        // An inner boundary must stay beyond the previous one plus the header width and short of
        // the next. With boundaries 0, 400 and 700 and a header of 50, boundary 1 accepts 51 to
        // 699. Its neighbours do not move.
        if (!(X(j - 1) + header < pt.x && pt.x < X(j + 1))) return 0;
        X(j) = platform::wrapU16(pt.x);
    } else if (j == 0) {
        // Boundary 0 drags the block's left edge while the right edge stays, and the inner
        // boundaries shrink or grow in proportion. In a block from 100 to 1100, pt.x = 100 makes
        // the width 900 and moves a boundary at 400 to 360.
        int newLeft = std::max(0, m_rcBlock.left + pt.x);
        if (newLeft > pageWidth || newLeft >= m_rcBlock.right) return 0;
        const int oldWidth = m_rcBlock.Width();
        const int newWidth = m_rcBlock.right - newLeft;
        const int x0 = X(0);
        for (int i = 1; i < n; ++i) X(i) = platform::wrapU16(MulDiv(X(i) - x0, newWidth, oldWidth));
        X(n) = platform::wrapU16(newWidth);
        X(0) = 0;
        m_rcBlock.left = newLeft;
    } else if (j == n) {
        if (pt.x < 0) return 1;
        // The end boundary cannot pass the page's right edge.
        const int limit = pageWidth - m_rcBlock.left;
        const int end = std::min<int>(pt.x, limit);
        const int oldEnd = X(n);
        const int x0 = X(0);
        X(n) = platform::wrapU16(end);
        // Outside a conversion the inner boundaries scale along: moving the end of 0, 400, 700,
        // 1000 to 900 gives 0, 360, 630, 900. During a conversion they keep their places. Equal
        // old ends are excluded since they would make the divisor zero.
        if (!quorbel::engineContext().bEncConverting && oldEnd != x0) {
            for (int i = 1; i < n; ++i) X(i) = platform::wrapU16(x0 + MulDiv(X(i) - x0, end - x0, oldEnd - x0));
        }
        m_rcBlock.right += end - oldEnd;
    } else {
        return 0;
    }
    UpdateMeasXY(1, 0, 1);
    markChanged();
    return 1;
}

// For rows below the first, pt.y is the wanted top line in block coordinates; for row 0 it is an
// offset that moves the whole block.
int CKvBlock::SetStaffPos(short r, POINT pt, int bBackup) {
    if (r < 0 || r >= GetStaffNum()) return 0;
    const int sp = lineSpace();
    int dy = 0;
    if (r > 0) {
        // The top line stops at the bottom line of the row above, and the row's own bottom line
        // lands 4 spaces below it. With a line space of 10 and rows at 40 and 140, pt.y = 120 puts
        // row 1 at 160, and pt.y = 10 is clamped to 40 and puts it at 80.
        const int top = std::max<int>(pt.y, rowY(r - 1));
        dy = 4 * sp - rowY(r) + top;
        shiftRows(r, dy);
    } else {
        dy = pt.y;
        m_rcBlock.OffsetRect(0, dy);
    }
    if (pt.x != 0) SetMeasPos(0, POINT{pt.x, 0}, 0);
    shiftLaterBlocks(dy);
    UpdateMeasXY(1, 1, bBackup);
    markChanged();
    return 1;
}

// Unlike SetStaffPos this takes a relative shift, snaps it to line spaces and refuses instead of
// clamping. Row 0 is refused as well, and so is a block whose row handles have not been built.
int CKvBlock::SetStaffPosByDelta(short r, int dy, int bBackup) {
    if (m_arrStaffCtrl.empty() || r <= 0 || r >= static_cast<int>(m_arrStaffCtrl.size())) return 0;
    const int q = GetQuantStaffPos(dy);
    const int newTop = rowY(r) + q - (staffLines(r) - 1) * lineSpace();
    // With five-line rows at 40 and 140 and a line space of 10, a shift of -70 would put the top
    // line at 30, above the previous row's bottom line at 40.
    if (newTop < rowY(r - 1)) return 0;
    shiftRows(r, q);
    shiftLaterBlocks(q);
    UpdateMeasXY(1, 1, bBackup);
    markChanged();
    return 1;
}

// Takes a page point and finds the measure whose rectangle contains it. pRel is relative to the
// measure's left boundary and the row's bottom line, so y is negative above that line. The outputs
// are written only on a hit.
CKvMeas* CKvBlock::GetMeasFromPoint(POINT pt, POINT* pRel, int* pRow, int* pCol) {
    const POINT p{pt.x - m_rcBlock.left, pt.y - m_rcBlock.top};
    for (int r = 0; r < GetStaffNum(); ++r) {
        const CKvMeas* first = shownMeas(r, 0);
        if (!first || p.y < first->m_rcMeas.top || p.y >= first->m_rcMeas.bottom) continue;
        for (int j = 0; j < m_nMeasNum; ++j) {
            CKvMeas* meas = shownMeas(r, j);
            if (!meas || !meas->m_rcMeas.PtInRect(p)) continue;
            if (pRel) *pRel = POINT{p.x - m_arrMeasX[static_cast<std::size_t>(j)], p.y - rowY(r)};
            if (pRow) *pRow = r;
            if (pCol) *pCol = j;
            return meas;
        }
    }
    return nullptr;
}

// Picks the closest row and column even for a point outside the block. The result can still be
// null, with the outputs written, when the chosen row's staff has no measure in that column.
CKvMeas* CKvBlock::GetNearMeasFromPoint(POINT pt, POINT* pRel, int* pRow, short* pCol) {
    const int rows = GetStaffNum();
    if (rows == 0) return nullptr;
    const POINT p{pt.x - m_rcBlock.left, pt.y - m_rcBlock.top};
    const int sp = lineSpace();
    int row = rows - 1;
    for (int r = 0; r + 1 < rows; ++r) {
        const CKvStaff* below = m_pStaffArray->GetAt(r + 1);
        const int size = below ? below->m_wValue : 100;
        const int belowTop = rowY(r + 1) - (staffLines(r + 1) - 1) * MulDiv(sp, size, 100);
        // Rows are divided halfway between one bottom line and the next top line. With a bottom
        // line at 40 and the next top line at 100, y = 70 still belongs to the upper row and 71 to
        // the lower.
        if ((rowY(r) + belowTop) >> 1 >= p.y) {
            row = r;
            break;
        }
    }
    int col = 0;
    const int n = m_nMeasNum;
    if (n > 0 && static_cast<int>(m_arrMeasX.size()) > n) {
        if (p.x >= m_arrMeasX[static_cast<std::size_t>(n)]) {
            col = n - 1;
        } else {
            for (int j = 0; j < n; ++j) {
                // A point exactly on an inner boundary belongs to the measure on its left. Points
                // left of the first boundary match nothing and keep column 0.
                if (p.x > m_arrMeasX[static_cast<std::size_t>(j)] && p.x <= m_arrMeasX[static_cast<std::size_t>(j + 1)]) {
                    col = j;
                    break;
                }
            }
        }
    }
    const int x = m_arrMeasX.empty() ? 0 : m_arrMeasX[static_cast<std::size_t>(std::min<int>(col, static_cast<int>(m_arrMeasX.size()) - 1))];
    if (pRel) *pRel = POINT{p.x - x, p.y - rowY(row)};
    if (pRow) *pRow = row;
    if (pCol) *pCol = static_cast<short>(col);
    return shownMeas(row, col);
}

// The point must be relative to the block's corner, as the handles are.
short CKvBlock::GetCtrlPointedStaff(POINT pt) const {
    for (std::size_t i = 0; i < m_arrStaffCtrl.size(); ++i)
        if (m_arrStaffCtrl[i]->PtInRect(pt)) return static_cast<short>(i);
    return -1;
}

short CKvBlock::GetCtrlPointedMeas(POINT pt, short* pRow) const {
    const int sp = lineSpace();
    const int rows = GetStaffNum();
    for (std::size_t i = 0; i < m_arrMeasCtrl.size(); ++i) {
        for (int r = 0; r < rows; ++r) {
            CRect square = *m_arrMeasCtrl[i];
            // Shifts row 0's handle to row r's top line. At a line space of 10, with five lines at
            // 40 in row 0 and a single line at 140 in row r, the shift is 4 * 10 + 100 = 140.
            square.OffsetRect(0, (staffLines(0) - staffLines(r)) * sp + rowY(r) - rowY(0));
            if (square.PtInRect(pt)) {
                if (pRow) *pRow = static_cast<short>(r);
                return static_cast<short>(i);
            }
        }
    }
    if (pRow) *pRow = -1;
    return -1;
}

// A row counts as selected only when the union of its measures lies wholly inside rc, which is in
// page coordinates; a row without measures never does. A null pStaff accepts any such row,
// otherwise the first row showing that staff decides.
BOOL CKvBlock::IsStaffSelected(CKvStaff* pStaff, const RECT* rc) {
    if (!rc) return FALSE;
    CRect meet;
    if (!meet.IntersectRect(m_rcBlock, *rc)) return FALSE;
    CRect inner(*rc);
    inner.OffsetRect(-m_rcBlock.left, -m_rcBlock.top);
    auto rowInside = [&](int r) {
        CRect all;
        for (int j = 0; j < m_nMeasNum; ++j)
            if (const CKvMeas* meas = shownMeas(r, j)) all.UnionRect(all, meas->m_rcMeas);
        return !all.IsRectEmpty() && all.left >= inner.left && all.top >= inner.top && all.right <= inner.right &&
               all.bottom <= inner.bottom;
    };
    for (int r = 0; r < GetStaffNum(); ++r) {
        if (pStaff && m_pStaffArray->GetAt(r) != pStaff) continue;
        if (rowInside(r)) return TRUE;
        if (pStaff) return FALSE;
    }
    return FALSE;
}

// Records are matched by staff pointer, not by row, because InsertStaff appends its record
// whatever the row. Returns -1 for an unknown staff.
int CKvBlock::GetChordDistance(const CKvStaff* pStaff) const {
    for (const auto& record : m_arrChordPos)
        if (record->pStaff == pStaff) return record->nDistance;
    return -1;
}

namespace quorbel {

// Moves a symbol and, for beams and chords, the members below it. The recursion has no guard
// against cycles, so the handles must form a tree, which is what handlesFormATree checks.
void offsetMsgX(CKvMsg& msg, short dx) {
    msg.m_nX = platform::wrap16(msg.m_nX + dx);
    const bool beam = msg.m_nKind == MsgKind::Beam;
    if (beam || msg.m_nKind == MsgKind::Tremolo) msg.m_nX2 = platform::wrap16(msg.m_nX2 + dx);
    if (beam || msg.m_nKind == MsgKind::Chord) {
        for (short i = 0; i < msg.GetMsgNum(); ++i) {
            CKvMsg* member = msg.GetMsg(i);
            if (!member) {
                // GetMsg has dropped a stale handle and the next one now sits at this index, so
                // the step back cancels the loop's increment.
                --i;
                continue;
            }
            offsetMsgX(*member, dx);
        }
    }
}

}  // namespace quorbel
