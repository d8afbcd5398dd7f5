// The caret (the insertion point of step input) and the pointer record: the caret's screen point under the
// document lock, its moves between staves, blocks, pages and symbol positions, and the beat readouts.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kCaretHeightSpaces = 4;       // caret height without a staff, in staff spaces
constexpr std::uint8_t kOwnLinesStaff = 5;  // a staff with its own line count
constexpr short kCaretPosMax = 256;
constexpr short kCaretPosClamped = 254;     // a position beyond the measure comes back just inside it
constexpr std::int16_t kBeatsFromText = -1; // numerator 0xFFFF: the beat count is in the text
constexpr int kDefaultSnap = 6;             // snap step when the staff gives none

// The beat count of a measure's time signature; at least 1.
int beatCount(const CKvMeas& meas) {
    int n = meas.m_nBeats;
    if (n == kBeatsFromText) {
        // strnlen stops at the array's size, so a text that fills the whole field without a
        // terminator is still read within its bounds.
        std::string text(meas.m_szBeatsText, strnlen(meas.m_szBeatsText, sizeof meas.m_szBeatsText));
        n = quorbel::stringValue(text);
    }
    // Callers divide by this result, so a zero or negative count, from the number or from the
    // text, must not get out.
    return std::max(n, 1);
}

}  // namespace

// More than a getter: it brings the page, block, staff and column indexes into range, resets the
// matching pointers and rewrites both measure numbers. The moves below set the indexes first and
// then call this to make the rest agree. The early returns give (0, 0) and leave block, staff and
// measure as they were.
CPoint CKvDoc::GetCaretXY() {
    const short pages = GetPageNum();
    if (!m_pCurPage || !m_pCurBlock || pages == 0 || m_nCurPage > pages) return CPoint(0, 0);
    if (m_nCurPage < 0) m_nCurPage = 0;
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    // Of the indexes that are too large, just the one equal to the page count gets here: with 3
    // pages, index 3 becomes 2. The page pointer is renewed in this case alone; otherwise it has
    // to match the index already.
    if (m_nCurPage >= pages) {
        m_nCurPage = static_cast<std::int16_t>(pages - 1);
        m_pCurPage = GetPage(m_nCurPage);
    }
    const CRect screen = GetPageScreenPos(m_pCurPage);
    // A page without blocks still has a caret point, four line spacings below its top left corner.
    // Returning here also keeps the block clamp below from getting an upper bound of -1.
    if (m_pCurPage->m_arrBlock.empty())
        return CPoint(screen.left, screen.top + kCaretHeightSpaces * m_nLineSpace);
    CKvBlock* block = nullptr;
    // m_nCurBlock counts in the ossia list or in the main list, depending on the kind of the
    // current block. A negative index, or a page without ossia blocks, falls back to the main
    // list.
    if (m_pCurBlock->isOssia() && m_nCurBlock >= 0 && !m_pCurPage->m_arrOssiaBlock.empty()) {
        m_nCurBlock = std::min<std::int16_t>(m_nCurBlock, static_cast<std::int16_t>(m_pCurPage->GetOssiaBlockNum() - 1));
        block = m_pCurPage->GetOssiaBlock(m_nCurBlock);
    } else {
        m_nCurBlock = std::clamp<std::int16_t>(m_nCurBlock, 0, static_cast<std::int16_t>(m_pCurPage->GetBlockNum() - 1));
        block = m_pCurPage->GetBlock(m_nCurBlock);
    }
    m_pCurBlock = block;
    // Without staves the clamp on the next line would have an upper bound below its lower one,
    // which std::clamp does not allow.
    if (!block || block->GetStaffNum() == 0) return CPoint(0, 0);
    m_nCurStaff = std::clamp<std::int16_t>(m_nCurStaff, 0, static_cast<std::int16_t>(block->GetStaffNum() - 1));
    m_nCurMeas = std::clamp<std::int16_t>(m_nCurMeas, 0, static_cast<std::int16_t>(std::max(block->m_nMeasNum - 1, 0)));
    m_pCurStaff = block->GetStaff(m_nCurStaff);
    // The index is zero-based, while m_wCaretMeasNo counts from one: with m_nFirstMeas 8 and
    // column 2 the index is 10, m_wCaretMeasNo is 11 and m_nCurMeasNo is 10.
    const long index = static_cast<long>(block->m_nFirstMeas) + m_nCurMeas;
    m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(index) : nullptr;
    m_wCaretMeasNo = static_cast<std::uint16_t>(index + 1);
    m_nCurMeasNo = static_cast<std::int32_t>(index);
    if (m_wCaretPos > kCaretPosMax) m_wCaretPos = kCaretPosClamped;
    // OneStep can leave -1 here when it enters a measure where it finds no symbol; this turns it
    // into the start of the measure.
    if (m_wCaretPos < 0) m_wCaretPos = 0;
    int x = block->m_rcBlock.left + screen.left + quorbel::boundaryX(*block, m_nCurMeas);
    // The position is in 256ths of the width after the header: a width of 512 and position 64 add
    // 128.
    if (m_pCurMeas)
        x += m_pCurMeas->m_nHeaderWidth + platform::floorShift(m_pCurMeas->widthForKind(0) * m_wCaretPos, 8);
    const int y = block->m_rcBlock.top + screen.top + quorbel::rowBottomY(*block, m_nCurStaff);
    return CPoint(x, y);
}

// GetCaretXY must run before the height is worked out, because it may change m_pCurStaff.
CPoint CKvDoc::GetCaretPos(int& nHeight) {
    const int sp = m_nLineSpace;
    nHeight = kCaretHeightSpaces * sp;
    m_ptCaret = GetCaretXY();
    if (!m_pCurStaff) {
        nHeight = 0;
    } else if (m_pCurStaff->m_byStaffType == kOwnLinesStaff) {
        // The height spans the gaps between the lines, scaled by the staff's percentage: with
        // spacing 8, 5 lines and m_wValue 100 it is 32, and with a single line it is 0.
        nHeight = MulDiv(sp, (m_pCurStaff->m_byLines - 1) * m_pCurStaff->m_wValue, 100);
    } else {
        // Four line spacings times the percentage, written as a division by 25: spacing 8 and
        // m_wValue 100 give 32.
        nHeight = MulDiv(sp, m_pCurStaff->m_wValue, 25);
    }
    // On a page without blocks GetCaretXY returns before it renews the staff, so the height above
    // may come from a staff of another page.
    if (!m_pCurPage || m_pCurPage->m_arrBlock.empty()) nHeight = 0;
    return m_ptCaret;
}

// An out-of-range page goes to the nearest end. The staff index is kept if the page's first block
// has that row, so the caret stays on the same part.
void CKvDoc::JumpToPage(int nPage) {
    const short pages = GetPageNum();
    if (pages == 0) return;
    m_nCurPage = static_cast<std::int16_t>(std::clamp(nPage, 0, pages - 1));
    m_pCurPage = GetPage(m_nCurPage);
    if (!m_pCurPage->m_arrBlock.empty()) {
        m_nCurBlock = 0;
        m_nCurMeas = 0;
        m_pCurBlock = m_pCurPage->GetBlock(0);
        m_wCaretMeasNo = static_cast<std::uint16_t>(m_pCurBlock->m_nFirstMeas + 1);
        m_nCurMeasNo = m_pCurBlock->m_nFirstMeas;
        if (m_nCurStaff >= m_pCurBlock->GetStaffNum()) {
            m_nCurStaff = 0;
            m_pCurStaff = m_pCurBlock->GetStaffNum() > 0 ? m_pCurBlock->GetStaff(0) : nullptr;
        } else if (m_nCurStaff < 0) {
            m_pCurStaff = nullptr;
            m_pCurMeas = nullptr;
        } else {
            m_pCurStaff = m_pCurBlock->GetStaff(m_nCurStaff);
            m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(m_wCaretMeasNo - 1) : nullptr;
        }
    }
    m_wCaretPos = 0;
    // Comes after the indexes and the position are set, since it rebuilds the staff and measure
    // pointers from them, including those left null or unchanged above.
    m_ptCaret = GetCaretXY();
    RemoveAllSelRect(0, 1);
    m_nSelWord = 1;
}

// Takes a measure number counted from one and looks through the main blocks, not the ossia ones.
// Returns 1 for a jump within the page, 2 when the page changes and -1 when no block holds the
// measure.
int CKvDoc::JumpToMeas(int nMeas) {
    CKvSystem* system = mainSystem();
    const short pages = GetPageNum();
    if (!system || pages == 0) return -1;
    if (nMeas >= 1 && nMeas <= system->GetMeasNum()) {
        for (short p = 0; p < pages; ++p) {
            CKvPage* page = GetPage(p);
            for (std::size_t b = 0; b < page->m_arrBlock.size(); ++b) {
                CKvBlock* block = page->m_arrBlock[b].get();
                // m_nFirstMeas is zero-based and nMeas is not, hence the open lower end: a block
                // with first measure 4 and 3 measures takes numbers 5 to 7.
                if (!block || !(block->m_nFirstMeas < nMeas && nMeas <= block->m_nFirstMeas + block->m_nMeasNum))
                    continue;
                // Has to be read before m_nCurPage is overwritten below; it decides between the
                // results 1 and 2.
                const bool samePage = p == m_nCurPage;
                m_pCurPage = page;
                m_pCurBlock = block;
                m_nCurBlock = static_cast<std::int16_t>(b);
                m_wCaretMeasNo = static_cast<std::uint16_t>(nMeas);
                m_nCurMeasNo = nMeas - 1;
                // A staff index that fits the new block is kept. CaretMoveUpDown depends on this:
                // it sets the row first and then jumps.
                if (m_nCurStaff >= block->GetStaffNum() || m_nCurStaff < 0) m_nCurStaff = 0;
                m_pCurStaff = block->GetStaffNum() > 0 ? block->GetStaff(m_nCurStaff) : nullptr;
                m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(nMeas - 1) : nullptr;
                m_nCurMeas = static_cast<std::int16_t>(nMeas - block->m_nFirstMeas - 1);
                m_wCaretPos = 0;
                m_nCurPage = p;
                m_ptCaret = GetCaretXY();
                if (samePage) return 1;
                RemoveAllSelRect(1, 0);
                return 2;
            }
        }
        return -1;
    }
    // A number outside the system still changes the caret's state: the page becomes the last one,
    // and block, column and staff may follow, although the result is -1.
    m_nCurPage = static_cast<std::int16_t>(pages - 1);
    m_pCurPage = GetPage(m_nCurPage);
    const short blocks = m_pCurPage->GetBlockNum();
    if (m_nCurBlock >= blocks - 1) return -1;
    m_nCurBlock = static_cast<std::int16_t>(blocks - 1);
    m_pCurBlock = m_pCurPage->GetBlock(m_nCurBlock);
    const int lastColumn = m_pCurBlock->m_nMeasNum - 1;
    if (m_nCurMeas < lastColumn) return -1;
    m_nCurMeas = static_cast<std::int16_t>(lastColumn);
    const short rows = m_pCurBlock->GetStaffNum();
    if (rows > 0) {
        if (m_nCurStaff < rows - 1) m_nCurStaff = static_cast<std::int16_t>(rows - 1);
        m_nCurStaff = std::min<std::int16_t>(m_nCurStaff, static_cast<std::int16_t>(rows - 1));
        m_pCurStaff = m_pCurBlock->GetStaff(m_nCurStaff);
        m_pCurMeas = quorbel::cellMeas(*m_pCurBlock, m_nCurStaff, m_nCurMeas);
    }
    return -1;
}

// Direction 1 is back and 2 is forward. The guards keep a step before the first measure or after
// the last from reaching the out-of-range branch of JumpToMeas.
int CKvDoc::OneStepMeas(int nDirection) {
    CKvSystem* system = mainSystem();
    if (nDirection == 1 && m_wCaretMeasNo > 1) return JumpToMeas(m_wCaretMeasNo - 1);
    if (nDirection == 2 && system && m_wCaretMeasNo < system->GetMeasNum()) return JumpToMeas(m_wCaretMeasNo + 1);
    return -1;
}

// Directions are 1 up, 2 down, 3 left and 4 right. The result is 0 for a move inside the measure,
// 1 or 2 from a jump, -1 when there is nowhere to go and -2 when an ossia block does not allow the
// move.
int CKvDoc::OneStep(int nDirection) {
    constexpr short kNone = -1;
    switch (nDirection) {
    case 1:
    case 2:
        if (m_pCurBlock && m_pCurBlock->isOssia()) return -2;
        return CaretMoveUpDown(nDirection == 1);
    case 3: {
        if (!m_pCurMeas) return -1;
        const short left = m_pCurMeas->GetMsgOfLeftPos(m_wCaretPos);
        if (left != kNone) {
            // Just the position changes; m_ptCaret keeps the old point until GetCaretPos or a jump
            // computes it again.
            m_wCaretPos = left;
            return 0;
        }
        if (m_wCaretMeasNo < 2) return -1;
        const int result = JumpToMeas(m_wCaretMeasNo - 1);
        if (result <= 0 || !m_pCurMeas) return -1;
        // JumpToMeas left the position at 0, but a step to the left enters a measure from its
        // right end, so the search starts at 256.
        m_wCaretPos = m_pCurMeas->GetMsgOfLeftPos(kCaretPosMax);
        return result;
    }
    case 4: {
        if (!m_pCurMeas) return -1;
        // Starting one past the caret keeps a symbol exactly at the caret from being found again,
        // which would hold the caret in place.
        const short right = m_pCurMeas->GetMsgOfRightPos(static_cast<short>(m_wCaretPos + 1));
        if (right != kNone) {
            m_wCaretPos = right;
            return 0;
        }
        const CKvSystem* system = m_pCurBlock ? m_pCurBlock->m_pSystem : mainSystem();
        if (!system || m_wCaretMeasNo >= system->GetMeasNum()) return -1;
        const int next = m_wCaretMeasNo + 1;
        if (m_pCurBlock && m_pCurBlock->isOssia()) {
            const CKvStaff* first = m_pCurBlock->GetStaffNum() > 0 ? m_pCurBlock->GetStaff(0) : nullptr;
            // An ossia staff may have fewer measures than the system, so its own first staff has
            // the say on whether there is a next one.
            if (!first || first->GetMeasNum() < next) return -2;
        }
        const int result = JumpToMeas(next);
        return result > 0 ? result : -1;
    }
    default: return -1;
    }
}

// Tries the next row in the block, then the neighbouring block, then the next page with blocks.
// The row index is set before each jump within the page, because JumpToMeas looks up the staff by
// it.
int CKvDoc::CaretMoveUpDown(int bUp) {
    if (!m_pCurPage || !m_pCurBlock) return -1;
    const short rows = m_pCurBlock->GetStaffNum();
    const auto& blocks = m_pCurPage->m_arrBlock;
    const int column = m_nCurMeas;
    // Keeps the column as far as the target block allows, as a number from one: column 5 in a
    // block with first measure 8 and 4 measures gives 8 + 3 + 1 = 12.
    const auto columnOf = [column](const CKvBlock& b) {
        return b.m_nFirstMeas + std::clamp(column, 0, std::max(b.m_nMeasNum - 1, 0)) + 1;
    };
    if (bUp) {
        if (m_nCurStaff > 0) {
            --m_nCurStaff;
            return JumpToMeas(m_wCaretMeasNo);
        }
        if (m_nCurBlock > 0 && m_nCurBlock < static_cast<int>(blocks.size())) {
            --m_nCurBlock;
            const CKvBlock& above = *blocks[static_cast<std::size_t>(m_nCurBlock)];
            m_nCurStaff = static_cast<std::int16_t>(std::max(above.GetStaffNum() - 1, 0));
            return JumpToMeas(columnOf(above));
        }
        // Across pages the column is not kept: the caret goes to the first measure of the page's
        // last block, on the row index it already has.
        for (int p = m_nCurPage - 1; p >= 0; --p) {
            CKvPage* page = GetPage(static_cast<short>(p));
            if (page->m_arrBlock.empty()) continue;
            JumpToMeas(page->m_arrBlock.back()->m_nFirstMeas + 1);
            return 2;
        }
        return -1;
    }
    if (m_nCurStaff < rows - 1) {
        ++m_nCurStaff;
        return JumpToMeas(m_wCaretMeasNo);
    }
    if (m_nCurBlock + 1 < static_cast<int>(blocks.size())) {
        ++m_nCurBlock;
        m_nCurStaff = 0;
        return JumpToMeas(columnOf(*blocks[static_cast<std::size_t>(m_nCurBlock)]));
    }
    const short pages = GetPageNum();
    if (m_nCurPage >= pages - 1) return -1;
    for (short p = static_cast<short>(m_nCurPage + 1); p < pages; ++p) {
        CKvPage* page = GetPage(p);
        if (page->m_arrBlock.empty()) {
            // Reached when all the following pages are empty: the caret then rests on the last
            // page without a jump, and GetCaretXY gives the point for a page without blocks.
            if (p == pages - 1) {
                m_nCurPage = p;
                m_pCurPage = page;
            }
            continue;
        }
        m_nCurStaff = 0;
        JumpToMeas(page->m_arrBlock.front()->m_nFirstMeas + 1);
        return 2;
    }
    return 2;
}

void CKvDoc::SetEditStatus(POINT pt) {
    m_bAllSelected = 0;
    POINT rel{};
    CKvMeas* meas = GetPointedMeas(pt, &rel, 1, nullptr);
    if (!meas) return;
    m_wCaretPos = std::max<short>(0, meas->AbsXToMeasX(static_cast<short>(rel.x), 0));
    m_wCaretMeasNo = static_cast<std::uint16_t>(meas->indexInStaff() + 1);
    m_nCurMeasNo = static_cast<std::int32_t>(meas->indexInStaff());
    m_nSelWord = 1;
}

void CKvDoc::SetCusorInfo(POINT pt) {
    // Cleared before the lookup, so that a pointer outside all measures leaves no old measure
    // behind and the readouts below return 0 for it.
    m_pCursorBlock = nullptr;
    m_pCursorMeas = nullptr;
    m_pCursorStaff = nullptr;
    POINT rel{};
    CKvBlock* block = nullptr;
    CKvMeas* meas = GetPointedMeas(pt, &rel, 0, &block);
    if (!meas) return;
    m_pCursorBlock = block;
    m_pCursorMeas = meas;
    m_pCursorStaff = meas->staff();
    m_ptCursor = CPoint(pt);
    m_nCursorMeasX = meas->AbsXToMeasX(static_cast<short>(rel.x), 0);
    // Half a line spacing scaled by the staff's percentage: spacing 10 and m_wValue 100 give 5.
    // Small values can round to 0, which the next line replaces because h is a divisor.
    int h = MulDiv(m_nLineSpace, m_pCursorStaff ? m_pCursorStaff->m_wValue : 100, 200);
    if (h == 0) h = kDefaultSnap;
    // Adding half a step rounds to the nearest one: with h 5, y 13 becomes 15 and y 12 becomes 10.
    // Negative values get no addition and are cut toward zero, so -7 becomes -5.
    const int y = rel.y >= 0 ? rel.y + h / 2 : rel.y;
    m_nCursorY = platform::wrap16((y / h) * h);
}

// A beat count below 1 counts as one beat, and above 256 beats the step is 1 (no division by 0).
int CKvDoc::GetCusorPak(int nSource) {
    const CKvMeas* meas = nSource ? m_pCursorMeas : m_pCurMeas;
    if (!meas) return 0;
    const int n = beatCount(*meas);
    const int step = std::max(kCaretPosMax / n, 1);
    const int position = nSource ? m_nCursorMeasX : m_wCaretPos;
    // The step is rounded down, so the end of a measure can fall one beat too far: 3 beats give
    // step 85, and position 255 gives 4, which the clamp makes 3.
    return std::clamp(position / step + 1, 1, n);
}

// Ticks from the start of the current beat: with length 1024, 4 beats and position 80 the beat is
// 2, its start 256, the position 320 and the result 64.
int CKvDoc::GetCusorTicks(int nSource) {
    const CKvMeas* meas = nSource ? m_pCursorMeas : m_pCurMeas;
    if (!meas) return 0;
    const int beat = GetCusorPak(nSource);
    const int n = beatCount(*meas);
    const int length = meas->m_nWholeCount;
    const int position = nSource ? m_nCursorMeasX : m_wCaretPos;
    const int start = MulDiv(length, beat - 1, n);
    const int at = MulDiv(length, position, kCaretPosMax);
    const int ticks = at - start;
    // The beat comes from a rounded step but its start from the exact length, so the difference
    // can be negative: length 768, 3 beats and position 85 give 255 - 256, returned as 0.
    return ticks < 1 ? 0 : std::min(ticks, length / n);
}

// The outputs are filled whenever the measure exists, even if the result is 0. A count held as
// text has numerator -1 and so gives 0; the overload below reads that text.
int CKvDoc::GetMeasPak(long nMeas, short* pNum, short* pDen) {
    const CKvMeas* meas = GetMeasure(static_cast<int>(nMeas), 0, 0);
    if (!meas) return 0;
    if (pNum) *pNum = meas->m_nBeats;
    if (pDen) *pDen = meas->m_nBeatUnit;
    return meas->m_nBeats >= 1 && meas->m_nBeatUnit > 0 ? 1 : 0;
}

int CKvDoc::GetMeasPak(long nMeas, std::string& num, std::string&) {
    const CKvMeas* meas = GetMeasure(static_cast<int>(nMeas), 0, 0);
    if (!meas) return 0;
    num.assign(meas->m_szBeatsText, strnlen(meas->m_szBeatsText, sizeof meas->m_szBeatsText));
    return 1;
}

namespace quorbel {

int docOneStepMeas(CKvDoc& doc, int step) { return doc.OneStepMeas(step); }

}  // namespace quorbel
