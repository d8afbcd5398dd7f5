// Horizontal spacing through the document and its blocks: measure widths fitted into blocks, measure counts
// of blocks from their natural widths, the spacing driver, widths set by hand, moves of x and beat positions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/editing/engine_limits.h"
#include "engine/editing/first_measure_fit.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

using platform::wrap16;

// Works on three levels: the column boundaries of a block (m_arrMeasX), the number of measures a
// block shows, and the places of notes inside measures. SetNoteSpace drives them: asked for widths
// or counts it goes block by block, counts first, and returns; otherwise it places the notes
// measure by measure. Where ObjectBackup is called on a block or measure, a new live object takes
// its slot, so the code fetches the pointer again before it writes. The spacing list of the shared
// engine context is cleared at the end of the passes that ask the system for natural widths.
constexpr int kFreeMemoryBytes = 1000000;
// Returned by SetGoodMeasWidth in place of the excess width when the free-memory check fails; the
// block is then unchanged.
constexpr short kMemoryShort = 2047;

// Snapshots a measure for the open undo step and returns the live copy to continue on.
CKvMeas* snapshot(CKvMeas& meas) {
    meas.ObjectBackup(1, 0);
    return meas.GetCurBackupObj();
}

// Gives null for an index outside the system, so callers may pass one unchecked; the staff number
// must be valid.
CKvMeas* measAt(CKvSystem& system, short staff, int index) {
    return index >= 0 && index < system.GetMeasNum() ? system.GetMeas(staff, static_cast<short>(index)) : nullptr;
}

short caretStaffIndex(const CKvDoc& doc) {
    CKvSystem* system = doc.mainSystem();
    const CKvStaff* caret = doc.m_pCurMeas ? doc.m_pCurMeas->staff() : nullptr;
    for (short s = 0; system && s < system->GetStaffNum(); ++s)
        if (system->GetStaff(s) == caret) return s;
    return doc.m_nCurStaff;
}

}  // namespace

// ---- blocks ------------------------------------------------------------------------------------------------

short CKvBlock::SetGoodMeasWidth(int nMode, int) {
    if (!CheckFreeMemory(kFreeMemoryBytes)) return kMemoryShort;
    const int n = m_nMeasNum;
    if (n <= 0 || !m_pSystem || static_cast<int>(m_arrMeasX.size()) < n + 1) return 0;
    const CKvMeas* first = shownMeas(0, 0);
    const int header = first ? first->m_nHeaderWidth : 0;
    const int blockWidth = m_rcBlock.Width();
    // Only the first measure carries the header: width 1000, header 100 and 3 measures give 400,
    // 300 and 300.
    const auto equal = [&](int j) { return (j == 0 ? header : 0) + (blockWidth - header) / n; };
    std::vector<int> widths(static_cast<std::size_t>(n));
    bool any = false;
    for (int j = 0; j < n; ++j) {
        widths[static_cast<std::size_t>(j)] =
            nMode == 0 ? m_pSystem->GetGoodMeasWidthInNatural(m_nFirstMeas + j, 1) : equal(j);
        any = any || widths[static_cast<std::size_t>(j)] != 0;
    }
    if (!any)
        for (int j = 0; j < n; ++j) widths[static_cast<std::size_t>(j)] = equal(j);
    int total = 0;
    for (int w : widths) total += w;
    const int available = blockWidth - m_arrMeasX[0];
    // With the first boundary at 100, 900 available and widths 400, 300 and 300, the steps are 360
    // and 270, so the inner boundaries land at 460 and 730. The first and last boundaries are not
    // written.
    for (int i = 1; i < n; ++i) {
        // Widths that add up to nothing are spread evenly instead of divided by.
        const int step = total > 0 ? MulDiv(available, widths[static_cast<std::size_t>(i - 1)], total) : available / n;
        m_arrMeasX[static_cast<std::size_t>(i)] = platform::wrapU16(m_arrMeasX[static_cast<std::size_t>(i - 1)] + step);
    }
    UpdateMeasXY(1, 0, 1);
    quorbel::engineContext().spacing.clear();
    // How much the wanted widths exceed the space, 100 for 1000 in 900; negative when there is
    // room left over.
    return wrap16(total - available);
}

void CKvBlock::SetMeasWidth(short k, short w) {
    const int n = m_nMeasNum;
    if (k < 0 || k >= n || static_cast<int>(m_arrMeasX.size()) < n + 1)
        throw quorbel::InvalidArgument("CKvBlock::SetMeasWidth: measure outside the block");
    // New width minus old: boundaries 200 and 300 with w = 150 give 50. Each boundary right of
    // measure k moves by that, so later measures keep their widths and the block's end moves too.
    const int d = m_arrMeasX[static_cast<std::size_t>(k)] - m_arrMeasX[static_cast<std::size_t>(k + 1)] + w;
    for (std::size_t j = static_cast<std::size_t>(k) + 1; j < m_arrMeasX.size(); ++j)
        m_arrMeasX[j] = platform::wrapU16(m_arrMeasX[j] + d);
    UpdateMeasXY(1, 0, 1);
}

namespace {

// A hairpin or octave line of a block's measure, with its far end as a place in the measure it falls in, so that
// its length can be made again once the measures have their new widths.
struct LineFarEnd {
    // Points into the live measures, so the record is good only as long as no snapshot or deletion
    // replaces them.
    CKvMsg* line = nullptr;
    int startColumn = 0, endColumn = 0;
    int endX = 0;  // in the far end's measure, in kMeasXUnits of its usable width
};

// A line with a negative start x is left out, so the re-fit leaves its stored length as it is.
bool isLengthLine(const CKvMsg& m) {
    return (m.m_nKind == MsgKind::Hairpin || m.m_nKind == MsgKind::OctaveLine) && m.m_nX >= 0;
}

// A hairpin stores a signed length whose sign marks the closing kind, so -120 counts as 120; an
// octave line's length is read as unsigned.
int lineLength(const CKvMsg& m) {
    return m.m_nKind == MsgKind::Hairpin ? std::abs(static_cast<int>(static_cast<std::int16_t>(m.m_wValue)))
                                         : static_cast<std::uint16_t>(m.m_nX2);
}

// The far ends of the lines of the block's measures, by the widths the measures are laid out with.
std::vector<LineFarEnd> lineFarEnds(CKvBlock& block) {
    std::vector<LineFarEnd> ends;
    const int n = block.m_nMeasNum;
    const auto X = [&block](int j) { return static_cast<int>(block.m_arrMeasX[static_cast<std::size_t>(j)]); };
    for (short r = 0; r < block.GetStaffNum(); ++r) {
        CKvStaff* staff = block.GetStaff(r);
        for (int j = 0; staff && j < n; ++j) {
            CKvMeas* meas = staff->GetMeas(block.m_nFirstMeas + j);
            for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
                CKvMsg* m = meas->GetMsg(i);
                if (!m || !isLengthLine(*m)) continue;
                const int end = X(j) + meas->MeasXToAbsX(m->m_nX, m->m_nKind) + lineLength(*m);
                // The far end belongs to the last column whose left boundary it has reached:
                // boundaries 0, 300 and 600 put an end at 450 into column 1, 150 from its start.
                // An end beyond the block stays with the last column.
                int k = j;
                while (k + 1 < n && X(k + 1) <= end) ++k;
                CKvMeas* far = staff->GetMeas(block.m_nFirstMeas + k);
                if (!far) continue;
                ends.push_back(LineFarEnd{m, j, k, far->AbsXToMeasX(wrap16(end - X(k)), m->m_nKind)});
            }
        }
    }
    return ends;
}

// Gives each line the length from its start to its far end placed again in that measure, once the block's
// boundaries moved from `oldX`: each end stays at its place in its measure, whose usable width changes by what
// its column's width changed.
void keepLineFarEnds(CKvBlock& block, const std::vector<LineFarEnd>& ends, const std::vector<int>& oldX) {
    const auto X = [&block](int j) { return static_cast<int>(block.m_arrMeasX[static_cast<std::size_t>(j)]); };
    const auto place = [&](CKvMeas& meas, int j, int measX, int kind) {
        const int change =
            (X(j + 1) - X(j)) - (oldX[static_cast<std::size_t>(j + 1)] - oldX[static_cast<std::size_t>(j)]);
        // widthForKind still answers for the old layout, as UpdateMeasXY runs only after this: a
        // usable width of 250 in a column that grows from 300 to 340 becomes 290. The floor of 1
        // keeps a squeezed measure from turning negative.
        const int width = std::max(1, meas.widthForKind(kind) + change);
        // measX counts in 256ths of the usable width: 128 of 290 lies 145 past the header.
        return X(j) + meas.m_nHeaderWidth + platform::floorShift(width * measX, 8);
    };
    for (const LineFarEnd& e : ends) {
        CKvMsg& line = *e.line;
        auto* start = dynamic_cast<CKvMeas*>(line.m_pParent);
        CKvStaff* staff = start ? start->staff() : nullptr;
        CKvMeas* far = staff ? staff->GetMeas(block.m_nFirstMeas + e.endColumn) : nullptr;
        if (!far) continue;
        // A length of at least 1 keeps a far end from landing on or before the start, and lets the
        // sign of a closing hairpin survive, which 0 could not carry.
        const int length = std::max(
            1, place(*far, e.endColumn, e.endX, line.m_nKind) - place(*start, e.startColumn, line.m_nX, line.m_nKind));
        if (line.m_nKind == MsgKind::Hairpin) {
            const bool closing = static_cast<std::int16_t>(line.m_wValue) < 0;
            line.m_wValue = platform::wrapU16(closing ? -length : length);
        } else {
            // An octave line keeps its length in both words (drawing reads the one, playback the other).
            if (line.m_wValue == static_cast<std::uint16_t>(line.m_nX2)) line.m_wValue = platform::wrapU16(length);
            line.m_nX2 = wrap16(length);
        }
    }
}

}  // namespace

bool quorbel::fitFirstMeasure(CKvBlock& block, int oldHeader, int newHeader, int otherStart) {
    const int n = block.m_nMeasNum;
    if (n < 2 || static_cast<int>(block.m_arrMeasX.size()) < n + 1) return false;
    auto X = [&block](int i) -> std::uint16_t& { return block.m_arrMeasX[static_cast<std::size_t>(i)]; };
    const int total = X(n) - X(0);
    const int first = X(1) - X(0);
    // The first measure's width w at which its note area, w - newHeader, equals the mean of the others' note
    // areas, (total - w) / (n - 1) - otherStart; the other measures keep at least their own start each.
    const int wanted =
        std::min((total + (n - 1) * (newHeader - otherStart)) / n, total - (n - 1) * std::max(otherStart, 1));
    // Keeps rest above 0, which is the divisor when the other boundaries are scaled.
    if (first >= total) return false;
    // Four measures over a total of 1000, newHeader 100 and otherStart 20 give wanted = (1000 + 3
    // * 80) / 4 = 310. That leaves 210 for notes, and the others get 690 / 3 - 20 = 210 as well.
    int width = first;
    // A first measure below wanted widens to it. A wider one shrinks only when its header did, and
    // by no more than the header lost: 400 with a header going from 160 to 100 becomes max(310,
    // 340) = 340.
    if (first < wanted) width = wanted;
    else if (newHeader < oldHeader) width = std::max(wanted, first - (oldHeader - newHeader));
    if (width == first || width <= 0) return false;
    // Each measure's width as laid out so far, so that the position correction after the re-fit moves its
    // freely placed symbols (a slur's far end among them) with its new width.
    for (short r = 0; r < block.GetStaffNum(); ++r)
        if (CKvStaff* staff = block.GetStaff(r))
            for (int j = 0; j < n; ++j)
                if (CKvMeas* meas = staff->GetMeas(block.m_nFirstMeas + j)) meas->widthForKind(MsgKind::FreeSlur);
    // A hairpin or octave line stores its length, not its far end: the far end is read in its measure before the
    // re-fit and the length made again after it.
    const std::vector<LineFarEnd> ends = lineFarEnds(block);
    const std::vector<int> oldX(block.m_arrMeasX.begin(), block.m_arrMeasX.end());
    const int oldOne = X(1);
    const int rest = total - first;
    const int newRest = total - width;
    X(1) = platform::wrapU16(X(0) + width);
    // The others share the new rest in their old proportions: as the first goes from 400 to 340,
    // rest goes from 600 to 660 and a boundary 200 past the old X(1) lands 220 past the new one.
    // The last boundary ends where it was.
    for (int j = 2; j < n; ++j) X(j) = platform::wrapU16(X(1) + MulDiv(X(j) - oldOne, newRest, rest));
    keepLineFarEnds(block, ends, oldX);
    block.UpdateMeasXY(1, 0, 0);
    return true;
}

// ---- measure counts of blocks ------------------------------------------------------------------------------

// Decision: the measures added to a block that has room are the ones after its last measure.
void CKvDoc::ChangeCurrentBlockMeasNum(int nMode, int nPage, int nBlock) {
    CKvSystem* system = mainSystem();
    CKvPage* page = nPage >= 0 ? GetPage(static_cast<short>(nPage)) : nullptr;
    CKvBlock* block = page && nBlock >= 0 ? page->GetBlock(static_cast<short>(nBlock)) : nullptr;
    if (!system || !block || block->isOssia() || block->m_nMeasNum <= 0) return;
    const int first = block->m_nFirstMeas;
    const int count = block->m_nMeasNum;
    const int width = block->m_rcBlock.Width();
    const auto natural = [&](int index) { return static_cast<int>(system->GetGoodMeasWidthInNatural(index, 1)); };
    int total = 0;
    for (int j = 0; j < count; ++j)
        total += nMode != 0 ? system->GetGoodMeasWidthInMath(first + j, 1) : natural(first + j);
    int change = 0;
    if (total > width) {
        // The loop stops short of the block's first measure, so at least one measure stays.
        for (int index = first + count - 1; index > first; --index) {
            total -= natural(index);
            if (total < width) break;
            --change;
        }
    } else if (total < width) {
        // Measures are taken from behind the block as long as they fit: 700 used of 1000, with 200
        // and 150 next, adds one, since 1050 is too wide.
        for (int index = first + count; index < system->GetMeasNum(); ++index) {
            total += natural(index);
            if (total > width) break;
            ++change;
        }
    }
    SetBlockMeasCount(nPage, nBlock, count + change);
    quorbel::engineContext().spacing.clear();
}

namespace {

// A removed block or page takes the caret's place with it: the caret moves to the first page.
void forgetCaret(CKvDoc& doc, const CKvPage* page, const CKvBlock* block) {
    // Called after the removal, so the page looked up here is one that stays; the removed objects
    // are only compared by address, as they may be gone already.
    if ((block && doc.m_pCurBlock == block) || (page && doc.m_pCurPage == page)) {
        doc.m_pCurPage = doc.GetPageNum() > 0 ? doc.GetPage(0) : nullptr;
        doc.m_pCurBlock = doc.m_pCurPage && doc.m_pCurPage->GetBlockNum() > 0 ? doc.m_pCurPage->GetBlock(0) : nullptr;
        doc.m_nCurPage = 0;
        doc.m_nCurBlock = 0;
    }
}

void removeBlocksFrom(CKvDoc& doc, CKvPage& page, short from) {
    while (page.GetBlockNum() > from) {
        const short last = static_cast<short>(page.GetBlockNum() - 1);
        CKvBlock* block = page.GetBlock(last);
        page.RemoveBlock(last);
        forgetCaret(doc, nullptr, block);
    }
}

void removePage(CKvDoc& doc, int index) {
    CKvPage* page = doc.GetPage(static_cast<short>(index));
    doc.m_pPageArray->RemoveAt(index);
    // The page is deleted here only when pageDocBackupPage returns false. It is out of the array
    // by then, and forgetCaret afterwards uses it as an address only.
    if (!quorbel::pageDocBackupPage(&doc, page, false)) delete page;
    forgetCaret(doc, page, nullptr);
}

}  // namespace

int CKvDoc::SetBlockMeasCount(int nPage, int nBlock, int nCount) {
    CKvSystem* system = mainSystem();
    if (!system || nPage < 0) return 1;
    const long total = system->GetMeasNum();
    // What the changed block gains or loses, added to the first measure of the blocks behind it:
    // from 4 to 6 measures gives 2, and a block at 12 moves to 14.
    int shift = 0;
    bool ended = false;
    long nextFirst = -1;  // first measure after the last block visited
    for (int p = nPage; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(static_cast<short>(p));
        if (ended) {
            if (page->GetBlockNum() == 0) continue;
            removeBlocksFrom(*this, *page, 0);
            removePage(*this, p);
            // The next page has moved into index p, so p is stepped back for the loop's increment.
            --p;
            continue;
        }
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            const long first = long{block->m_nFirstMeas} + shift;
            // All measures are already shown, so this block and those behind it go, and with them
            // the page if it keeps no block.
            if (first >= total) {
                ended = true;
                removeBlocksFrom(*this, *page, b);
                if (b == 0) {
                    removePage(*this, p);
                    --p;
                }
                break;
            }
            // The last block of the score has no follower to take what is left over, so it goes
            // back to its capacity, as far as measures remain.
            const bool lastOfAll = p == GetPageNum() - 1 && b == page->GetBlockNum() - 1;
            int wanted = block->m_nMeasNum;
            if (p == nPage && b == nBlock) {
                wanted = nCount;
                shift += nCount - block->m_nMeasNum;
            } else if (lastOfAll) {
                wanted = block->m_nMeasCapacity;
            }
            // Cuts the count to what the system has: 4 wanted from measure 38 of 40 gives 2.
            const int count = static_cast<int>(std::max<long>(0, std::min<long>(wanted, total - first)));
            if (first != block->m_nFirstMeas || count != block->m_nMeasNum) {
                // A block that changes is snapshotted: a page's undo keeps the present columns of its blocks.
                block->ObjectBackup(1);
                block = page->GetBlock(b);
            }
            block->m_nFirstMeas = platform::wrapU16(first);
            if (count > block->m_nMeasNum) block->AddMeas(static_cast<short>(count - block->m_nMeasNum));
            else if (count < block->m_nMeasNum) block->DeleteMeas(static_cast<short>(block->m_nMeasNum - count));
            nextFirst = first + count;
        }
    }
    // Measures no longer covered by a block are laid out at the end: when the last block stops
    // before measure 36 of 40, measures 36 to 39 follow here.
    if (!ended && nextFirst >= 0 && nextFirst < total) MakeEndPage(system, nextFirst, total - nextFirst);
    UpdateMeasXY(-1);
    m_bChanged = 1;
    return 1;
}

// ---- the driver -----------------------------------------------------------------------------------------------

void CKvDoc::SetNoteSpace(int nMode, int nFirst, int nLast, int bSetWidths, int bSetCounts, int bAllStaves) {
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::SetNoteSpace: no system");
    m_bChanged = 1;
    if (bSetWidths || bSetCounts) {
        ObjectBackup(0);
        bool stop = false;
        for (short p = 0; p < GetPageNum() && !stop; ++p) {
            for (short b = 0; b < GetPage(p)->GetBlockNum(); ++b) {
                CKvBlock* block = GetPage(p)->GetBlock(b);
                if (block->m_nFirstMeas < nFirst) continue;
                // Only blocks lying wholly within nFirst to nLast are handled: with nLast 11, a
                // block of 4 measures from 8 is taken, while one of 5 ends the pass.
                if (block->m_nFirstMeas + block->m_nMeasNum - 1 > nLast) {
                    stop = true;
                    break;
                }
                // Counts come before widths, which are then shared among the measures the block
                // ends up with.
                if (bSetCounts) ChangeCurrentBlockMeasNum(nMode, p, b);
                // The change of counts may have removed this block or its page, so both indexes
                // are checked again.
                if (!bSetWidths || p >= GetPageNum() || b >= GetPage(p)->GetBlockNum()) continue;
                GetPage(p)->GetBlock(b)->ObjectBackup(1);
                GetPage(p)->GetBlock(b)->SetGoodMeasWidth(nMode, 0);
            }
        }
        quorbel::engineContext().spacing.clear();
        return;
    }
    const short caretStaff = caretStaffIndex(*this);
    const int last = std::min<int>(nLast, system->GetMeasNum() - 1);
    for (int index = std::max(nFirst, 0); index <= last; ++index) {
        const auto chosen = [&](short s) { return bAllStaves || s == caretStaff; };
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            CKvMeas* meas = measAt(*system, s, index);
            if (!meas) continue;
            // The caret measure is the caller's live copy already. A measure whose spacing mode changes is
            // snapshotted as well, so that undo gives the mode back.
            const bool snap = (bAllStaves ? meas != m_pCurMeas : s == caretStaff) ||
                              meas->m_nSpaceMode != static_cast<std::uint32_t>(nMode);
            if (snap) meas = snapshot(*meas);
            // Stored in the measures of all staves, also when only the caret's staff gets its
            // notes placed below.
            meas->m_nSpaceMode = static_cast<std::uint32_t>(nMode);
            if (nMode != 0 && snap && bAllStaves)
                for (short i = 0; i < meas->GetMsgNum(); ++i)
                    if (CKvMsg* m = meas->GetMsg(i); m && !m->m_arrGrace.empty()) quorbel::arrangeGraceNote(*meas, *m);
        }
        if (nMode == 0) {
            system->GetGoodMeasWidthInNatural(index, 1);
            for (short s = 0; s < system->GetStaffNum(); ++s) {
                CKvMeas* meas = measAt(*system, s, index);
                if (meas && chosen(s) && meas->m_nSpaceMode == 0) meas->SetNotePosByStartTime();
            }
        } else {
            for (short s = 0; s < system->GetStaffNum(); ++s)
                if (CKvMeas* meas = measAt(*system, s, index); meas && chosen(s)) meas->NoteSpaceOrder(0, 1, 0, 1);
        }
    }
    quorbel::engineContext().spacing.clear();
}

void CKvDoc::NoteSpaceOrder(unsigned char nVoice) {
    if (!CheckFreeMemory(kFreeMemoryBytes)) return;
    CKvSystem* system = mainSystem();
    if (!system) return;
    // Measures are gathered first and each is kept once, however many selection records touch it,
    // so none is snapshotted and spaced twice.
    std::vector<CKvMeas*> chosen;
    const auto choose = [&](CKvMeas* meas) {
        if (meas && std::find(chosen.begin(), chosen.end(), meas) == chosen.end()) chosen.push_back(meas);
    };
    if (m_pSelRectArray->GetSize() == 0) {
        if (!m_pCurMeas) return;
        // In an ordinary block the caret's measure is spaced together with the same measure of the
        // other staves; in an ossia it is spaced alone.
        if (m_pCurBlock && !m_pCurBlock->isOssia()) {
            const long index = m_pCurMeas->indexInStaff();
            for (short s = 0; s < system->GetStaffNum(); ++s) choose(measAt(*system, s, static_cast<int>(index)));
        } else {
            choose(m_pCurMeas);
        }
    } else {
        for (tagSELRECT* record : m_pSelRectArray->items()) {
            if (!record) continue;
            // Type 1 selects by rectangle, 2 names one measure, 3 one staff across a block and 4 a
            // whole staff.
            switch (record->nType) {
            case 1:
                for (short p = 0; p < GetPageNum(); ++p) {
                    CKvPage* page = GetPage(p);
                    for (auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock}) {
                        for (auto& block : *list) {
                            for (short r = 0; r < block->GetStaffNum(); ++r) {
                                for (int j = 0; j < block->m_nMeasNum; ++j) {
                                    CKvMeas* meas = block->GetStaff(r)->GetMeas(block->m_nFirstMeas + j);
                                    if (!meas) continue;
                                    CRect rect = meas->GetRealMeasRect(0);
                                    // The measure's rectangle is relative to its block and the
                                    // block's to its page: 40 in the block, the block at 100 and
                                    // the page at 20 give 160, to compare with the record's
                                    // rectangle. Overlap is enough.
                                    rect.OffsetRect(block->m_rcBlock.left + page->m_rcPage.left,
                                                    block->m_rcBlock.top + page->m_rcPage.top);
                                    CRect meet;
                                    if (meet.IntersectRect(rect, record->rc)) choose(meas);
                                }
                            }
                        }
                    }
                }
                break;
            case 2:
                choose(record->pMeas);
                break;
            case 3:
                if (record->pBlock && record->pStaff)
                    for (int j = 0; j < record->pBlock->m_nMeasNum; ++j)
                        choose(record->pStaff->GetMeas(record->pBlock->m_nFirstMeas + j));
                break;
            case 4:
                if (record->pStaff)
                    for (const auto& meas : record->pStaff->measures()) choose(meas.get());
                break;
            default:
                break;
            }
        }
    }
    for (CKvMeas* meas : chosen) snapshot(*meas)->NoteSpaceOrder(nVoice, 1, 0, 1);
    m_bChanged = 1;
}

// ---- widths and positions set by hand ---------------------------------------------------------------------

void CKvDoc::SetMeasWidth(short nWidth, short nFirst, short nLast) {
    if (!CheckFreeMemory(kFreeMemoryBytes)) return;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            const int first = block->m_nFirstMeas;
            if (first < nFirst || first > nLast) continue;
            block->ObjectBackup(1);
            block = page->GetBlock(b);
            for (int j = 0; j < block->m_nMeasNum && first + j <= nLast; ++j)
                block->SetMeasWidth(static_cast<short>(j), nWidth);
        }
    }
    m_bChanged = 1;
}

short CKvDoc::GetMeasWidth(short nMeas) {
    CKvSystem* system = mainSystem();
    CKvMeas* meas = system ? measAt(*system, 0, nMeas) : nullptr;
    return meas ? wrap16(meas->m_rcMeas.right - meas->m_rcMeas.left) : 0;
}

void CKvDoc::ChangeXByTime(CKvMsg* pMsg, short nNewX, int bByTime) {
    if (!pMsg || (pMsg->m_nKind != MsgKind::Note && pMsg->m_nKind != MsgKind::Rest) || nNewX < 1) return;
    if (!CheckFreeMemory(kFreeMemoryBytes)) return;
    CKvMeas* own = quorbel::measureOfNote(*pMsg);
    CKvSystem* system = mainSystem();
    if (!own || !system) return;
    // Read before the loop, because the note's own measure is changed there too and the other
    // staves must still be given the old values.
    const short oldX = pMsg->m_nX;
    const short start = pMsg->m_wStartTime;
    const long index = own->indexInStaff();
    if (index < 0) return;
    // Called after the checks, so a refused call leaves the undo state untouched.
    ResetBackup();
    std::vector<CKvStaff*> staves;
    if (m_pCurBlock && m_pCurBlock->isOssia())
        for (short r = 0; r < m_pCurBlock->GetStaffNum(); ++r) staves.push_back(m_pCurBlock->GetStaff(r));
    else
        staves = system->m_pStaffArray->items();
    for (CKvStaff* staff : staves) {
        CKvMeas* meas = staff ? staff->GetMeas(index) : nullptr;
        if (meas) snapshot(*meas)->ChangeX(oldX, nNewX, bByTime, start);
    }
    m_bChanged = 1;
}

short CKvDoc::GetBeatCaretPos(int nBeat, int nBeats, int nMeas) {
    if (nBeats <= 0) return 0;
    CKvSystem* system = mainSystem();
    bool found = false;
    short best = 0;
    for (short s = 0; system && s < system->GetStaffNum(); ++s) {
        CKvMeas* meas = measAt(*system, s, nMeas);
        if (!meas) continue;
        const int length = std::max<int>(meas->m_nWholeCount, 1);
        // Beats count from 0: with a length of 96 and 4 beats, start time 30 gives 30 * 4 / 96 =
        // 1, the second beat.
        const auto inBeat = [&](const CKvMsg& m) { return m.m_wStartTime * nBeats / length == nBeat; };
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* m = meas->GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            const CKvMsg* hit = nullptr;
            if (m->isNoteRestChord() && inBeat(*m)) hit = m;
            // Notes under a beam are held by the beam message, so they are searched one level
            // down.
            if (m->m_nKind == MsgKind::Beam)
                for (short k = 0; k < m->GetMsgNum() && !hit; ++k)
                    if (const CKvMsg* member = m->GetMsg(k); member && inBeat(*member)) hit = member;
            if (!hit) continue;
            // Each staff gives its first hit, and the leftmost over all staves wins.
            if (!found || hit->m_nX < best) best = hit->m_nX;
            found = true;
            break;
        }
    }
    // Without a note in the beat the measure is divided evenly: beat 2 of 4 gives half of
    // kMeasXUnits.
    return found ? best : static_cast<short>(nBeat * kMeasXUnits / nBeats);
}

namespace quorbel {

void noteSpaceOrder(CKvMsg& msg) { msg.NoteSpaceOrder(); }

void measNoteSpaceOrder(CKvMeas& meas, int a, int b, int c, int d) {
    meas.NoteSpaceOrder(static_cast<unsigned char>(a), b, c, d);
}

// The mode is fixed at 0, so widths come from the natural spacing; a, b and c are the flags for
// widths, counts and all staves.
void docSetNoteSpace(CKvDoc& doc, long first, long last, int a, int b, int c) {
    doc.SetNoteSpace(0, static_cast<int>(first), static_cast<int>(last), a, b, c);
}

}  // namespace quorbel
