// Ending brackets of the builder: each bracket the recognition found over a system becomes the repeat ending
// a typed score makes (the document's ending command on the block's top staff), over the measures between its
// ends. An ending that starts right after one that closes takes the next number ("2." after "1."), any other
// the first; a bracket without a hook at its right end is an open ending. The bracket keeps at least the height
// over the staff it was printed at.
#include <algorithm>
#include <string>
#include <vector>

#include "app/frontend/load_sem.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"

namespace {

constexpr std::int32_t kMeasureSearchMode = 6;  // LocateMeasure's text mode
constexpr unsigned long kClosedEnding = 0;      // ending line styles
constexpr unsigned long kOpenEnding = 1;
constexpr int kHighestEndingNumber = 9;
constexpr std::uint8_t kRepeatEndBar = 2;
constexpr std::int32_t kUnitsPerQuarterSpace = 4;  // engine units (16 a line spacing)
// Quarter spaces: ten line spacings over the staff; a bracket read higher keeps this height, nearer its notes.
constexpr std::int32_t kHighestEnding = 40;

// The number of an ending that opens at measure `first` of the staff: the next after an ending that closes
// right before it, or, after a repeat's end, the next after the last ending before it (the second when none
// is on the staff: the first ending stood on an earlier page); otherwise the first.
int endingNumber(CKvStaff& staff, long first) {
    const CKvMeas* before = first > 0 ? staff.GetMeas(first - 1) : nullptr;
    if (!before) return 1;
    const bool closes = before->m_byEndingPart == EndingPart::Last || before->m_byEndingPart == EndingPart::Single;
    if (!closes && before->m_byRightBar != kRepeatEndBar) return 1;
    int number = 1;
    for (long i = first - 1; i >= 0; --i)
        if (const CKvMeas* m = staff.GetMeas(i); m && m->m_byEndingPart != EndingPart::None) {
            number = m->m_byEndingNo;
            break;
        }
    return std::min(number + 1, kHighestEndingNumber);
}

}  // namespace

void CLoadSem::CreateEndings() {
    if (m_Output.pages.empty() || !m_pCurPage || !m_pDoc) return;
    const SEM_PAGE& page = m_Output.pages.front();
    const std::int32_t space = std::max(1, page.divisor >> 10);  // pixels
    // The block each system became (systems without staves make none).
    std::vector<short> blockOf(page.systems.size(), -1);
    short blocks = 0;
    for (std::size_t i = 0; i < page.systems.size(); ++i)
        if (!page.systems[i].staves.empty()) blockOf[i] = blocks++;
    for (const SEM_ENDING& ending : page.endings) {
        if (ending.system < 0 || static_cast<std::size_t>(ending.system) >= page.systems.size()) continue;
        const short index = blockOf[static_cast<std::size_t>(ending.system)];
        CKvBlock* block = index >= 0 && index < m_pCurPage->GetBlockNum() ? m_pCurPage->GetBlock(index) : nullptr;
        if (!block || block->GetStaffNum() == 0) continue;
        const SEM_SYSTEM& system = page.systems[static_cast<std::size_t>(ending.system)];
        const SEM_STAFF& top = system.staves.front();
        CKvStaff* staff = block->GetStaff(0);
        if (top.measures.empty() || !staff) continue;
        // The measure under the line a staff space inside each end: the hooks stand just inside bar lines.
        const auto measureAt = [&](std::int32_t x) -> long {
            const POINT p = DeskewPoint(x, ending.y);
            if (!LocateMeasure(*block, 0, top.measures.front(), p.x - system.left, kMeasureSearchMode, nullptr)) return -1;
            return static_cast<long>(block->m_nFirstMeas) + m_nLastMeasIndex;
        };
        const long first = measureAt(ending.left + space);
        const long last = measureAt(std::max(ending.left + space, ending.right - space));
        if (first < 0 || last < first || last >= staff->GetMeasNum()) continue;
        const int number = endingNumber(*staff, first);
        CKvStaff* caret = m_pDoc->m_pCurStaff;
        m_pDoc->m_pCurStaff = staff;
        m_pDoc->SetEndingRepeat(static_cast<int>(first), static_cast<int>(last), static_cast<unsigned long>(number),
                                std::to_string(number) + ".", ending.closed ? kClosedEnding : kOpenEnding);
        m_pDoc->m_pCurStaff = caret;
        // The bracket stands at least as high over the staff as the page printed it, over the chord names and
        // notes under it: its line's height over the top line becomes the least height of its layout.
        const std::int32_t above = top.pos[kSemStaffOffset] - DeskewPoint(ending.left + space, ending.y).y;
        if (CKvMeas* opening = staff->GetMeas(first); opening && above > 0)
            opening->m_byReserved4 = static_cast<std::uint8_t>(
                std::min<std::int32_t>((above + kUnitsPerQuarterSpace / 2) / kUnitsPerQuarterSpace, kHighestEnding));
    }
}
