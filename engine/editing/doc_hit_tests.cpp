// The document's hit tests: which page, block, staff, measure, note or handle lies under a point, the
// pictures' corner handles, the MIDI key of a note at a point and the staff connections of a block.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/editing/drum_table.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/picture_msg.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kPageScreenGap = 50;  // logical units between pages side by side, and the page catch margin
constexpr int kCornerReach = 3;     // a picture's corner handle reaches 3 units each way

// The palette state the handle test reads (the edit control group and the pressed tool button).
constexpr std::uint16_t kEditModeEntry = 2;   // an entry tool of the palettes is active
constexpr std::uint16_t kNoteGroup = 2;       // the palette group of the note and rest tools
constexpr std::uint16_t kFirstRestButton = 9; // buttons from here on take rests
constexpr std::uint16_t kFirstMarkButton = 18;// buttons from here on take only a note's handle 1
constexpr std::uint16_t kTieButton = 28;      // tie and slur buttons never take a handle
constexpr std::uint16_t kSlurButton = 29;
constexpr int kLastEndingHandle = 4;          // ending handles below this index are draggable

// Drum staves (staff types 2 and 3) take a note's head from the drum table by staff step.
constexpr std::uint8_t kDrumStaffFirst = 2;
constexpr std::uint8_t kDrumStaffLast = 3;
constexpr std::uint16_t kPlainHead = 1;

// Measures to the nearer edge even when y lies inside the block: for a block from 100 to 200, y =
// 190 gives 10, while a block starting at 220 gives 30. Among blocks that don't overlap, the one
// holding y is therefore not beaten by a neighbour.
int edgeDistance(const CKvBlock& block, int y) {
    return std::min(std::abs(block.m_rcBlock.top - y), std::abs(block.m_rcBlock.bottom - y));
}

// Both ends count as inside, unlike PtInRect, which leaves out the right edge.
bool holdsX(const CKvBlock& block, int x) { return block.m_rcBlock.left <= x && x <= block.m_rcBlock.right; }

// The block of the list with the least edge distance (first wins ties) among those that pass.
template <typename Pred>
CKvBlock* nearestBlock(const std::vector<std::unique_ptr<CKvBlock>>& blocks, int y, Pred pass, int* index) {
    // The strict comparison below keeps the earlier block on equal distances. When no block
    // passes, the result is null and *index keeps the caller's value.
    CKvBlock* best = nullptr;
    int bestDistance = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        CKvBlock* block = blocks[i].get();
        if (!block || !pass(*block)) continue;
        const int d = edgeDistance(*block, y);
        if (!best || d < bestDistance) {
            best = block;
            bestDistance = d;
            if (index) *index = static_cast<int>(i);
        }
    }
    return best;
}

// A null block goes with index -1. The index counts within the list the block was taken from, so
// it means nothing without knowing which list that was.
struct Candidate {
    CKvBlock* block = nullptr;
    int index = -1;
};

// Step 3 of the nearest-measure choice: the ossia block wins unless it is farther.
Candidate choose(Candidate normal, Candidate ossia, int y) {
    // Equal distances go to the ossia block: 12 against 12 picks the ossia, 13 against 12 the
    // normal one. With one candidate missing the other is taken, and with both missing the result
    // holds a null block.
    if (normal.block && ossia.block)
        return edgeDistance(*ossia.block, y) > edgeDistance(*normal.block, y) ? normal : ossia;
    return normal.block ? normal : ossia;
}

// Ossia blocks compete only where they span the point's x. There is no fallback to blocks beside
// the point, so an ossia over one passage can't catch points elsewhere on the row.
Candidate ossiaCandidate(CKvPage& page, POINT pt) {
    Candidate c;
    c.block = nearestBlock(page.m_arrOssiaBlock, pt.y, [&](const CKvBlock& b) { return holdsX(b, pt.x); }, &c.index);
    return c;
}

// Turns a page point into the coordinates of cell (r, c): x from the left boundary of column c, y
// from the row's bottom, so points above that bottom have a negative y. With the block at left 50
// and the boundary at 120, x = 200 becomes 30.
POINT measureRelative(const CKvBlock& block, int r, int c, POINT pt) {
    return POINT{pt.x - block.m_rcBlock.left - quorbel::boundaryX(block, c),
                 pt.y - block.m_rcBlock.top - quorbel::rowBottomY(block, r)};
}

}  // namespace

// ---- pages ------------------------------------------------------------------------------------------------

CRect CKvDoc::GetPageScreenPos(CKvPage* pPage) {
    // A page that isn't found in the document keeps index 0 and gets the first page's rectangle.
    int index = 0;
    for (short i = 0; i < GetPageNum(); ++i)
        if (GetPage(i) == pPage) index = i;
    // Only the multi-page view gives each page its own slot. With a page width of 800, index 2
    // starts at (800 + 50) * 2 = 1700 and ends at 2500; in the single-page view every page starts
    // at 0.
    const int slot = CKvCtrlTool::m_fIsMultiPage ? index : 0;
    const CSize one = GetOnePageScreenSize();
    const int left = (one.cx + kPageScreenGap) * slot;
    return CRect(left, 0, left + one.cx, one.cy);
}

// More than a query: it makes the page it returns the document's current one. Only x decides, y
// isn't looked at. A document without pages answers null and keeps its current page.
CKvPage* CKvDoc::GetCurrentPage(POINT ptScreen) {
    const short count = GetPageNum();
    if (count == 0) return nullptr;
    ResetPagePos(0);
    for (short i = 0; i < count; ++i) {
        // The members are set before the test, so a match can return at once with the page already
        // current.
        m_nCurPage = i;
        m_pCurPage = GetPage(i);
        const CRect rc = GetPageScreenPos(m_pCurPage);
        // Neighbouring catch strips overlap in the gap, and the earlier page wins. With 800-wide
        // pages side by side, x = 820 still belongs to page 0, and x = 850 is the first to reach
        // page 1.
        if (rc.left - kPageScreenGap < ptScreen.x && ptScreen.x < rc.right + kPageScreenGap) return m_pCurPage;
    }
    // No strip held the point. Far enough to the left it goes to the first page, otherwise to the
    // last, so a document with pages gets one for any x.
    m_nCurPage = 0;
    m_pCurPage = GetPage(0);
    if (ptScreen.x < m_pCurPage->m_rcPage.left - m_pFileInfo->leftMargin_) return m_pCurPage;
    m_nCurPage = static_cast<std::int16_t>(count - 1);
    m_pCurPage = GetPage(m_nCurPage);
    return m_pCurPage;
}

// ---- blocks, staves and measures --------------------------------------------------------------------------

// An out-of-range current page index answers null.
CKvSystem* CKvDoc::GetPointedSystem(POINT pt) {
    if (GetPageNum() == 0 || m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    m_pCurPage = GetPage(m_nCurPage);
    // Block and system are overwritten on a miss too, which leaves both null. GetPointedStaff
    // relies on this when it tests m_pCurBlock after the call.
    m_pCurBlock = m_pCurPage->GetBlockFromPoint(pt, nullptr);
    m_pCurSystem = m_pCurBlock ? m_pCurBlock->m_pSystem : nullptr;
    return m_pCurSystem;
}

CKvStaff* CKvDoc::GetPointedStaff(POINT pt) {
    GetPointedSystem(pt);
    if (!m_pCurBlock) return nullptr;
    // The measure and staff members change only once a measure is found; a point in a block but in
    // no measure leaves them as they were.
    CKvMeas* meas = m_pCurBlock->GetMeasFromPoint(pt, nullptr, nullptr, nullptr);
    if (!meas) return nullptr;
    m_pCurMeas = meas;
    m_pCurStaff = meas->staff();
    return m_pCurStaff;
}

// Snaps to the nearest measure instead of asking for an exact hit, so a point in the margin or
// between rows still finds one. *pOut is the point relative to that measure and is written only on
// success.
CKvMeas* CKvDoc::GetPointedNearMeas(POINT pt, POINT* pOut, int bSetCaret, CKvBlock** ppBlock) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    CKvPage& page = *GetPage(m_nCurPage);
    const Candidate ossia = ossiaCandidate(page, pt);
    Candidate normal;
    int holding = 0;
    // Counts the blocks that span x. If there are none, as with a click in the side margin, the
    // filter below lets every block through and y alone decides.
    for (const auto& block : page.m_arrBlock)
        if (block && holdsX(*block, pt.x)) ++holding;
    normal.block = nearestBlock(
        page.m_arrBlock, pt.y, [&](const CKvBlock& b) { return holding == 0 || holdsX(b, pt.x); }, &normal.index);
    const Candidate chosen = choose(normal, ossia, pt.y);
    if (!chosen.block) return nullptr;
    POINT rel{};
    int row = 0;
    short col = 0;
    CKvMeas* meas = chosen.block->GetNearMeasFromPoint(pt, &rel, &row, &col);
    if (!meas) return nullptr;
    if (pOut) *pOut = rel;
    // The caret moves only after a measure was found, so a failed search leaves it whole. All of
    // its fields are set together because they describe one place.
    if (bSetCaret) {
        m_pCurMeas = meas;
        m_pCurBlock = chosen.block;
        // This index belongs to the list the block came from, the ossia list when an ossia block
        // was chosen.
        m_nCurBlock = static_cast<std::int16_t>(chosen.index);
        m_pCurStaff = meas->staff();
        m_pCurSystem = chosen.block->m_pSystem;
        m_nCurStaff = static_cast<std::int16_t>(row);
        m_nCurMeas = col;
        // The caret number counts from 1 and m_nCurMeasNo from 0: with a first measure of 8 and
        // column 2 they become 11 and 10.
        m_wCaretMeasNo = static_cast<std::uint16_t>(chosen.block->m_nFirstMeas + col + 1);
        m_nCurMeasNo = chosen.block->m_nFirstMeas + col;
    }
    if (ppBlock) *ppBlock = chosen.block;
    return meas;
}

// Takes the same nearest-measure route, so a result here doesn't mean that the point lies inside
// the measure.
CKvMeas* CKvDoc::GetPointedMeas(POINT pt, POINT* pOut, int bSetCaret, CKvBlock** ppBlock) {
    return GetPointedNearMeas(pt, pOut, bSetCaret, ppBlock);
}

// The exact counterpart of the nearest-measure search: the block rectangle must hold the point,
// and the caret is left alone. GetMidiKey uses it so that a point outside the blocks gives no key.
CKvMeas* CKvDoc::GetPointMyMeas(POINT pt, POINT* pOut) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    CKvMeas* found = nullptr;
    quorbel::forEachBlockOf(*GetPage(m_nCurPage), [&](CKvBlock& block, bool) {
        // Once a measure is found the remaining visits do nothing, so the first hit wins and its
        // *pOut isn't overwritten.
        if (!found && block.m_rcBlock.PtInRect(pt)) found = block.GetMeasFromPoint(pt, pOut, nullptr, nullptr);
    });
    return found;
}

// Works on the page passed in, not on the current one, and changes no caret field. Ordinary blocks
// compete by y alone, whatever their x range; ossia blocks must still span x.
CKvMeas* CKvDoc::GetPointedMeasOfPage(POINT pt, POINT* pOut, CKvPage* pPage) {
    if (!pPage) return nullptr;
    Candidate normal;
    normal.block = nearestBlock(pPage->m_arrBlock, pt.y, [](const CKvBlock&) { return true; }, &normal.index);
    const Candidate chosen = choose(normal, ossiaCandidate(*pPage, pt), pt.y);
    return chosen.block ? chosen.block->GetNearMeasFromPoint(pt, pOut, nullptr, nullptr) : nullptr;
}

// ---- symbols ----------------------------------------------------------------------------------------------

namespace {

// Every measure cell of the current page's blocks, then of its ossia blocks, until fn answers a symbol;
// the caret moves to the cell of the hit when moveCaret says so.
template <typename Fn>
CKvMsg* firstInCells(CKvDoc& doc, Fn fn) {
    // The page index is used unchecked here, so callers test its range first.
    CKvPage& page = *doc.GetPage(doc.m_nCurPage);
    for (auto* list : {&page.m_arrBlock, &page.m_arrOssiaBlock}) {
        for (std::size_t b = 0; b < list->size(); ++b) {
            CKvBlock* block = (*list)[b].get();
            if (!block) continue;
            for (short r = 0; r < block->GetStaffNum(); ++r) {
                for (int c = 0; c < block->m_nMeasNum; ++c) {
                    CKvMeas* meas = quorbel::cellMeas(*block, r, c);
                    if (!meas) continue;
                    // Measuring the zero point yields the negated cell origin, and fn adds the
                    // real point to it. With an origin at x = 170, fn gets -170, and a point at
                    // 200 lands at 30 in the cell.
                    if (CKvMsg* hit = fn(*meas, measureRelative(*block, r, c, POINT{}))) {
                        // Every hit moves the caret. A caller that must leave it in place has to
                        // walk the cells itself, as GetCtrlPointedMsg does without its caret flag.
                        doc.m_nCurBlock = static_cast<std::int16_t>(b);
                        doc.m_pCurBlock = block;
                        doc.m_pCurStaff = block->GetStaff(r);
                        doc.m_nCurStaff = r;
                        doc.m_pCurMeas = meas;
                        doc.m_nCurMeas = static_cast<std::int16_t>(c);
                        doc.m_wCaretMeasNo = static_cast<std::uint16_t>(block->m_nFirstMeas + c + 1);
                        doc.m_nCurMeasNo = block->m_nFirstMeas + c;
                        return hit;
                    }
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// A hit also moves the caret to the note's cell; a miss leaves it where it was.
CKvMsg* CKvDoc::GetPointedNoteMsg(POINT pt, unsigned char nVoice) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    return firstInCells(*this, [&](CKvMeas& meas, POINT origin) {
        return meas.GetPointedNoteMsg(POINT{pt.x + origin.x, pt.y + origin.y}, nVoice);
    });
}

// Looks for a symbol whose handle lies under the point, first in the measure cells and then among
// the page's own symbols, so a measure symbol wins where both could answer. pt is relative to the
// page.
CKvMsg* CKvDoc::GetCtrlPointedMsg(POINT pt, unsigned char nVoice, int bSetCaret, POINT ptDraw) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    CKvPage* page = GetPage(m_nCurPage);
    const CRect screen = GetPageScreenPos(page);
    // Stored in screen coordinates before the search, so it is updated on a miss as well.
    quorbel::engineContext().lastPointedPoint = POINT{screen.left + pt.x, screen.top + pt.y};
    // The measure's test writes the hit context; without the caret flag the document keeps its own.
    CKvMsg* const savedBeam = m_pHitBeam;
    CKvMsg* const savedChord = m_pHitChord;
    // This branch walks the cells in the same order as firstInCells but writes no caret field.
    // Keep the two orders alike, or the flag would change which symbol is found.
    if (!bSetCaret) {
        for (auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock})
            for (auto& block : *list)
                for (short r = 0; block && r < block->GetStaffNum(); ++r)
                    for (int c = 0; c < block->m_nMeasNum; ++c)
                        if (CKvMeas* meas = quorbel::cellMeas(*block, r, c)) {
                            const POINT rel = measureRelative(*block, r, c, pt);
                            if (CKvMsg* hit = meas->GetCtrlPointedMsg(rel, nVoice, 0, ptDraw)) {
                                // The saved pointers go back before the return; otherwise a mere
                                // query would replace the beam and chord of the last real hit.
                                m_pHitBeam = savedBeam;
                                m_pHitChord = savedChord;
                                return hit;
                            }
                        }
        // The same restore is needed after a miss, since the measures' tests ran all the same. It
        // comes before the page's test.
        m_pHitBeam = savedBeam;
        m_pHitChord = savedChord;
    } else if (CKvMsg* hit = firstInCells(*this, [&](CKvMeas& meas, POINT origin) {
                   return meas.GetCtrlPointedMsg(POINT{pt.x + origin.x, pt.y + origin.y}, nVoice, 0, ptDraw);
               })) {
        return hit;
    }
    // Reached when no cell answered, with or without the caret flag. The page gets the point in
    // page coordinates, not relative to a cell.
    return page->GetCtrlPointedMsg(pt, nVoice, ptDraw);
}

CKvBlock* CKvDoc::GetCtrlPointedStaff(POINT pt, short* pStaff, int bSetBlock) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    short row = -1;
    CKvBlock* block = GetPage(m_nCurPage)->GetCtrlPointedStaff(pt, &row);
    // Written on a miss too, where -1 means no row. A bad page index returns earlier without
    // writing, so callers should set their variable beforehand, as IsCtrlPoint does.
    if (pStaff) *pStaff = row;
    if (block && bSetBlock) m_pCurBlock = block;
    return row >= 0 ? block : nullptr;
}

CKvBlock* CKvDoc::GetCtrlPointedMeas(POINT pt, short* pStaff, int bSetBlock, short* pMeas) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    short row = -1;
    short index = -1;
    CKvBlock* block = GetPage(m_nCurPage)->GetCtrlPointedMeas(pt, &index, &row);
    // Both outputs are written whether or not something was hit. Success is judged by the row, not
    // by the block or the measure index.
    if (pStaff) *pStaff = row;
    if (pMeas) *pMeas = index;
    if (block && bSetBlock) m_pCurBlock = block;
    return row >= 0 ? block : nullptr;
}

// Searches the ordinary blocks only. The first handle that holds the point wins, in the order
// block, row, measure, handle.
CKvMeas* CKvDoc::GetCtrlPointedEnding(POINT pt, short* pIndex, int bFirstOnly) {
    if (m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    const int sp = m_nLineSpace;
    for (auto& block : GetPage(m_nCurPage)->m_arrBlock) {
        if (!block) continue;
        for (short r = 0; r < block->GetStaffNum(); ++r) {
            const CKvStaff* staff = block->GetStaff(r);
            // The rise is four line spaces scaled by the staff's percentage: a line space of 10 at
            // 80 percent gives 32. A missing staff counts as 100 percent.
            const int rise = MulDiv(4 * sp, staff ? staff->m_wValue : 100, 100);
            for (int c = 0; c < block->m_nMeasNum; ++c) {
                CKvMeas* meas = quorbel::cellMeas(*block, r, c);
                if (!meas) continue;
                const POINT rel = measureRelative(*block, r, c, pt);
                // With bFirstOnly just handle 0 is tested; the minimum also covers a measure that
                // has no handles.
                const std::size_t count = bFirstOnly ? std::min<std::size_t>(1, meas->m_arrCtrlPoint.size())
                                                     : meas->m_arrCtrlPoint.size();
                for (std::size_t i = 0; i < count; ++i) {
                    if (!meas->m_arrCtrlPoint[i]) continue;
                    CRect rc = *meas->m_arrCtrlPoint[i];
                    // rc is a copy, so the shift doesn't touch the stored handle. It lifts the
                    // handle by the staff height, because rel counts y from the row's bottom.
                    rc.OffsetRect(0, -rise);
                    if (!rc.PtInRect(rel)) continue;
                    // A measure holding the last ending part reports 3 whichever handle was hit.
                    // That stays below the limit of 4 in IsCtrlPoint, so it counts as draggable.
                    if (pIndex)
                        *pIndex = meas->m_byEndingPart == EndingPart::Last ? short{3} : static_cast<short>(i);
                    return meas;
                }
            }
        }
    }
    return nullptr;
}

// Corners are tested before the body because they overlap it: for a picture from (0, 0) to (100,
// 100), the point (2, 2) lies in both and must give 1201. Corner codes run clockwise from the top
// left, 1200 is the body and -1 a miss.
int CKvDoc::GetPtInRectStatus(POINT pt, const RECT& rc) {
    const auto corner = [&](int x, int y) {
        return CRect(x - kCornerReach, y - kCornerReach, x + kCornerReach, y + kCornerReach).PtInRect(pt) != 0;
    };
    if (corner(rc.left, rc.top)) return 1201;
    if (corner(rc.right, rc.top)) return 1202;
    if (corner(rc.right, rc.bottom)) return 1203;
    if (corner(rc.left, rc.bottom)) return 1204;
    if (CRect(rc).PtInRect(pt)) return 1200;
    return -1;
}

CKvImageMsg* CKvDoc::GetCtrlPointedImageMsgStatus(CPoint pt, short& nStatus, int nList) {
    nStatus = -1;
    if (GetPageNum() == 0 || m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return nullptr;
    CKvPage* page = GetPage(m_nCurPage);
    const CRect first = GetPageScreenPos(GetPage(0));
    const CRect current = GetPageScreenPos(page);
    // Shifts the point from the first page's place to the current page's. With 800-wide pages side
    // by side and page 1 current, the offset is -850 and x = 900 becomes 50; in the single-page
    // view it is zero.
    pt.Offset(first.left - current.left, first.top - current.top);
    const int back = nList == 0 ? 0 : 1;
    // Runs from the last picture to the first, so where pictures overlap the later one in the list
    // is picked.
    for (short i = static_cast<short>(page->GetImageMsgNum(back) - 1); i >= 0; --i) {
        CKvImageMsg* picture = page->GetImageMsg(i, back);
        if (!picture) continue;
        const RECT rc{picture->x_, picture->y_, picture->x_ + picture->width_, picture->y_ + picture->height_};
        const int status = GetPtInRectStatus(pt, rc);
        if (status > 0) {
            nStatus = static_cast<short>(status);
            return picture;
        }
    }
    return nullptr;
}

// Answers 1 when something under the screen point can be grabbed with the present tool. Symbols
// are asked first, then staff names, staves, measures and the selection, and the ending handles
// last.
int CKvDoc::IsCtrlPoint(CPoint ptScreen) {
    if (GetPageNum() == 0 || m_nCurPage < 0 || m_nCurPage >= GetPageNum()) return 0;
    const CRect screen = GetPageScreenPos(GetPage(m_nCurPage));
    const POINT pt{ptScreen.x - screen.left, ptScreen.y - screen.top};
    const std::uint16_t voice = m_CtrlTool.currentVoice_;
    if (CKvMsg* hit = GetCtrlPointedMsg(pt, static_cast<unsigned char>(voice), 0, ptScreen)) {
        // A symbol in a measure must belong to the current voice unless that voice is 0, and its
        // handle index must exist. Failing this ends the search with 0; the staves below aren't
        // tried.
        if ((hit->m_pParent && voice != 0 && hit->m_nVoice != voice) || hit->m_nCtrlIndex < 0 ||
            static_cast<std::size_t>(hit->m_nCtrlIndex) >= hit->m_arrCtrlPoint.size())
            return 0;
        const bool entry = m_CtrlTool.editMode_ == kEditModeEntry;
        const std::uint16_t group = CKvCtrlTool::m_wEditCtrlGroupID;
        const std::uint16_t button = CKvCtrlTool::m_wEditPushButtonID;
        const bool tieTool = button == kTieButton || button == kSlurButton;
        switch (hit->m_nKind) {
        case MsgKind::Note:
        case MsgKind::Beam:
        case MsgKind::Tremolo:
            if (!entry) return 1;
            // While entering, the note group is needed and tie and slur are ruled out. Button 5
            // takes any handle, but button 20 takes only handle 1, so handle 0 gives 0 there.
            return group == kNoteGroup && !tieTool && (hit->m_nCtrlIndex == 1 || button < kFirstMarkButton) ? 1 : 0;
        case MsgKind::Rest:
            if (!entry) return 1;
            // Rests need a button from 9 on, apart from tie and slur: 8 gives 0 and 12 gives 1.
            return group == kNoteGroup && button >= kFirstRestButton && !tieTool ? 1 : 0;
        // Other kinds decide nothing by themselves and go on to the staff and ending tests.
        default: break;
        }
    }
    short staff = -1;
    short meas = -1;
    // The tests stop at the first success. The flag 1 lets the staff and measure tests make their
    // block current, so this query can change m_pCurBlock.
    if (quorbel::docCtrlStaffName(*this, pt) || GetCtrlPointedStaff(pt, &staff, 1) ||
        GetCtrlPointedMeas(pt, &staff, 1, &meas) || quorbel::docSelStaff(*this, pt))
        return 1;
    short ending = -1;
    return GetCtrlPointedEnding(pt, &ending, 0) && ending < kLastEndingHandle ? 1 : 0;
}

// A drum staff's step above or below the table's 18 steps takes the plain head.
int CKvDoc::GetMidiKey(POINT pt) {
    POINT rel{};
    CKvMeas* meas = GetPointMyMeas(pt, &rel);
    CKvSystem* system = mainSystem();
    if (!meas || !system) return 0;
    CKvMeas& geometry = m_pCurMeas ? *m_pCurMeas : *meas;
    const short x = geometry.AbsXToMeasX(static_cast<short>(rel.x), MsgKind::Note);
    if (x < 0) return 0;
    // A throwaway note on the stack borrows the pitch rules for the point; it isn't added to the
    // measure. Its parent, position and play time are filled in before the pitch is read.
    CKvMsg note(meas);
    note.m_nKind = MsgKind::Note;
    note.m_pSystem = system;
    note.m_pParent = meas;
    note.m_nParentType = ObjType::Measure;
    note.m_nX = x;
    note.m_nY = static_cast<std::int16_t>(rel.y);
    note.CalcPlayTime();
    quorbel::updatePos(note, 0);
    CKvStaff* staff = meas->staff();
    if (staff && staff->m_byStaffType >= kDrumStaffFirst && staff->m_byStaffType <= kDrumStaffLast &&
        quorbel::engineContext().drumTables && !quorbel::engineContext().drumTables->empty()) {
        const _DRUMTABLEITEM* table = GetDrumTable(staff);
        const int sp = m_nLineSpace;
        // There are two steps to a line space, shifted by the bias: a line space of 10 and y = -20
        // give -4 plus the bias. A line space of 0 would divide by zero, so it yields -1, which
        // falls back to the plain head.
        const int step = sp > 0 ? note.m_nY * 2 / sp + kDrumStepBias : -1;
        std::uint16_t head = kPlainHead;
        if (table && step >= 0 && step < static_cast<int>(kDrumStepCount)) {
            const std::uint8_t code = table->defaultHeads[static_cast<std::size_t>(step)];
            // Table codes count from 0 and head types from 1, so code 0 becomes head 1, the plain
            // one.
            head = code == kDrumNone ? kPlainHead : static_cast<std::uint16_t>(code + 1);
        }
        note.SetNoteHeadType(static_cast<short>(head));
    }
    return note.GetDoReMiFromPosY(meas->m_byClef, 0, 1);
}

// ---- staff connections ------------------------------------------------------------------------------------

int CKvDoc::IsConnectStaffEnd(CKvBlock& block, int nStaff, unsigned char bit) {
    const int rows = block.GetStaffNum();
    if (nStaff < 0 || nStaff >= rows) return 0;
    // Nothing follows the last row, so a join ends there whatever its flags say.
    if (nStaff == rows - 1) return 1;
    const CKvStaff* staff = block.GetStaff(static_cast<short>(nStaff));
    if (!staff || (staff->m_byJoinEnd & bit)) return 1;
    const CKvStaff* nextShown = block.GetStaff(static_cast<short>(nStaff + 1));
    // A staff breaks the join if it carries the bit neither as member nor as end, or if it begins
    // a new join of its own.
    const auto ends = [bit](const CKvStaff* s) {
        return !((s->m_byJoinMember | s->m_byJoinEnd) & bit) || (s->m_byJoinBegin & bit);
    };
    CKvSystem* system = block.m_pSystem;
    int at = -1;
    if (system && !block.isOssia())
        for (short i = 0; i < system->GetStaffNum() && at < 0; ++i)
            if (system->GetStaff(i) == staff) at = i;
    // An ossia block, or a staff not found in the system, has no system order to follow, so only
    // the next row of the block is looked at.
    if (at < 0) return nextShown && !ends(nextShown) ? 0 : 1;
    for (short i = static_cast<short>(at + 1); i < system->GetStaffNum(); ++i) {
        const CKvStaff* s = system->GetStaff(i);
        // The walk covers system staves that lie between the two rows without being shown in the
        // block; one of them outside the join breaks it. This test must come before the match with
        // nextShown, because that staff can break the join too.
        if (!s || ends(s)) return 1;
        if (s == nextShown) return 0;
    }
    return 1;
}

// Tells whether a join coming from the rows above reaches row nStaff. With rows 0, 1 and 2 as
// begin, member and end, row 2 gives 1, while row 3 gives 0 because row 2 closed it. Row 0 gives
// 0.
int CKvDoc::IsConnectStaff(CKvBlock& block, int nStaff, unsigned char bit) {
    bool open = false;
    for (int r = 0; r < nStaff && r < block.GetStaffNum(); ++r) {
        const CKvStaff* staff = block.GetStaff(static_cast<short>(r));
        // A member opens the join as well, so one whose beginning staff isn't among the block's
        // rows is still seen.
        if (!open && staff && ((staff->m_byJoinBegin | staff->m_byJoinMember) & bit)) open = true;
        if (open && IsConnectStaffEnd(block, r, bit)) open = false;
    }
    return open && nStaff < block.GetStaffNum() ? 1 : 0;
}

namespace quorbel {

// Voice 0 means any voice: they are tried from 1 upward and the lowest one with a note wins. A hit
// moves the caret, as in GetPointedNoteMsg.
CKvMsg* docFindNoteAt(CKvDoc& doc, std::uint8_t voice, POINT point) {
    if (voice != 0) return doc.GetPointedNoteMsg(point, voice);
    for (std::uint8_t v = 1; v <= quorbel::kVoiceCount; ++v)
        if (CKvMsg* note = doc.GetPointedNoteMsg(point, v)) return note;
    return nullptr;
}

}  // namespace quorbel
