// Staff-name positions and handles of a block, and the block's move of its left edge (kv_block.h).
#include <memory>

#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kHandleHalf = 3;  // a new name handle is 6 x 6 around its point

// The rectangle is centred on the origin, (-3, -3, 3, 3), not on the name's position.
std::unique_ptr<CKvCtrlPoint> newHandle() {
    return std::make_unique<CKvCtrlPoint>(CRect(-kHandleHalf, -kHandleHalf, kHandleHalf, kHandleHalf));
}

bool isNamed(CKvStaff& staff) {
    // Zeroed so that a name the call does not fill in counts as empty.
    char names[4][kStaffNameChars] = {};
    int style = 0;
    int type = 0;
    staff.GetStaffNameFromMsg(names[0], names[1], names[2], names[3], style, type);
    for (const auto& name : names)
        if (name[0]) return true;
    return staff.m_szName[0] != '\0';
}

}  // namespace

// Keeps two lists in step with the staffs: entry i of both belongs to staff i, and a staff without
// a name holds null in both, so later indices do not shift. Entries beyond the last staff are not
// removed.
void CKvBlock::SetStaffNamePoint() {
    const int sp = lineSpace();
    try {
        for (short i = 0; i < GetStaffNum(); ++i) {
            CKvStaff* staff = GetStaff(i);
            const auto at = static_cast<std::size_t>(i);
            const bool named = staff && isNamed(*staff);
            // The handle list follows the position list; a shorter one (a damaged record) is filled up.
            while (m_arrStaffNameCtrl.size() < m_arrStaffNamePt.size()) m_arrStaffNameCtrl.emplace_back();
            if (!named) {
                if (at >= m_arrStaffNamePt.size()) {
                    m_arrStaffNamePt.emplace_back();
                    m_arrStaffNameCtrl.emplace_back();
                } else {
                    m_arrStaffNamePt[at].reset();
                    m_arrStaffNameCtrl[at].reset();
                }
            } else if (at < m_arrStaffNamePt.size()) {
                // A position already there stays as it is, and so does its handle, even a null one
                // from the fill-up above; MakeStaffNameRect is what gives such a position a
                // handle.
                if (!m_arrStaffNamePt[at]) {
                    m_arrStaffNamePt[at] = std::make_unique<CPoint>(-sp, -2 * sp);
                    m_arrStaffNameCtrl[at] = newHandle();
                }
            } else {
                m_arrStaffNamePt.push_back(std::make_unique<CPoint>(-sp, -2 * sp));
                m_arrStaffNameCtrl.push_back(newHandle());
            }
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
    }
}

void CKvBlock::RemoveStaffNamePoint() {
    m_arrStaffNamePt.clear();
    m_arrStaffNameCtrl.clear();
}

// Null positions get null handles, which keeps the shared index that GetStaffNameIndex relies on;
// the former handles are destroyed.
void CKvBlock::MakeStaffNameRect() {
    m_arrStaffNameCtrl.clear();
    try {
        for (const auto& point : m_arrStaffNamePt) m_arrStaffNameCtrl.push_back(point ? newHandle() : nullptr);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
    }
}

// Returns the first staff whose handle contains pt, so where handles overlap the lower index wins.
// Null entries are passed over, and the search stops where the shorter list ends.
short CKvBlock::GetStaffNameIndex(POINT pt) const {
    if (m_arrStaffNamePt.empty() || GetStaffNum() == 0) return -1;
    for (short i = 0; i < GetStaffNum(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (at >= m_arrStaffNamePt.size() || at >= m_arrStaffNameCtrl.size()) break;
        if (m_arrStaffNamePt[at] && m_arrStaffNameCtrl[at] && m_arrStaffNameCtrl[at]->PtInRect(pt)) return i;
    }
    return -1;
}

// Keeps the right edge and rescales the measure boundaries to the new width. With boundaries 0,
// 100, 300, 400, right edge 500 and nLeft 300 the width is 200 and they become 0, 50, 150, 200.
void CKvBlock::ShiftToRight(int nLeft) {
    if (m_arrMeasX.empty()) return;
    const auto n = static_cast<std::size_t>(m_nMeasNum < 0 ? 0 : m_nMeasNum);
    if (n >= m_arrMeasX.size()) throw quorbel::InvalidArgument("CKvBlock::ShiftToRight: no boundary for the last measure");
    const std::vector<std::uint16_t> old = m_arrMeasX;
    const int w = static_cast<std::int16_t>(old[n] - old[0]);
    m_rcBlock.left = nLeft;
    const int b = m_rcBlock.right - m_rcBlock.left;
    m_arrMeasX[0] = 0;
    for (std::size_t j = 1; j < n; ++j) {
        // A damaged block whose boundaries coincide (W = 0) spreads nothing: its measures keep their widths.
        const int step = w != 0 ? MulDiv(b, old[j] - old[j - 1], w) : old[j] - old[j - 1];
        m_arrMeasX[j] = platform::wrapU16(m_arrMeasX[j - 1] + step);
    }
    // Set to the full width, not summed, so the rounding of the steps ends up in the last measure.
    m_arrMeasX[n] = platform::wrapU16(b);
    UpdateMeasXY(1, 0, 1);
}

// Looks at block 0 alone. A miss stores -1 through pIndex, but a page without blocks returns
// before anything is stored.
CKvBlock* CKvPage::GetCtrlStaffName(POINT pt, short* pIndex) {
    if (GetBlockNum() == 0) return nullptr;
    CKvBlock* block = GetBlock(0);
    const short index = block ? block->GetStaffNameIndex(pt) : -1;
    if (pIndex) *pIndex = index;
    return index >= 0 ? block : nullptr;
}
