// Estimates of the size of the score tree in memory (GetMemorySize of every level). They add to a running
// total and differ from the snapshot estimates of the undo history.
#include <functional>

#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Adds up an estimate in bytes by walking down the score tree. Pages add their blocks, a system
// adds its staves and ossia staves, staves add their measures, and measures and symbols add the
// symbols their handles resolve to. Each level adds a fixed base plus a fixed cost per array
// element to the caller's total, which is not reset here, so the caller must initialise it.
constexpr unsigned long kMsgBase = 196, kMeasBase = 316, kStaffBase = 200, kSystemBase = 172, kBlockBase = 232,
                        kPageBase = 148;
constexpr unsigned long kHandleBytes = 12, kPointerBytes = 4, kPointRecordBytes = 12, kWordArrayBytes = 6,
                        kCtrlHandleBytes = 28;
// Handles may reference symbols that reference back (damaged data): the walk stops this deep.
constexpr int kMaxDepth = 64;

void addHandles(CKvObject& object, unsigned long& total, int depth);

// A symbol with 3 handles and a 10-byte head adds 196 + 36 + 10 = 242, then whatever its handles
// lead to. A symbol reached through several handles is counted once for each.
void addMsg(CKvMsg& msg, unsigned long& total, int depth) {
    total += kMsgBase + kHandleBytes * static_cast<unsigned long>(msg.m_arrHandle.size()) + msg.headSize();
    addHandles(msg, total, depth + 1);
}

// Every symbol the handles resolve to (GetMsg drops stale handles).
void addHandles(CKvObject& object, unsigned long& total, int depth) {
    if (depth > kMaxDepth) return;
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        CKvMsg* msg = object.GetMsg(i);
        // GetMsg has removed the stale handle, so the next one now sits at index i; stepping back
        // makes the loop look at the same index again instead of skipping it.
        if (!msg) {
            --i;
            continue;
        }
        addMsg(*msg, total, depth);
    }
}

}  // namespace

void CKvMsg::GetMemorySize(unsigned long& total) { addMsg(*this, total, 0); }

void CKvMeas::GetMemorySize(unsigned long& total) {
    // The handle count is taken before the walk, so stale handles dropped by addHandles still
    // count in this total but not in the next.
    total += kMeasBase + kHandleBytes * static_cast<unsigned long>(m_arrHandle.size()) + headSize();
    addHandles(*this, total, 0);
}

void CKvStaff::GetMemorySize(unsigned long& total) {
    total += kStaffBase + kPointerBytes * static_cast<unsigned long>(m_arrMeas.size());
    for (auto& meas : m_arrMeas) meas->GetMemorySize(total);
}

void CKvSystem::GetMemorySize(unsigned long& total) {
    total += kSystemBase + kPointerBytes * static_cast<unsigned long>(GetStaffNum() + GetOssiaStaffNum() + GetMapSize());
    for (short i = 0; i < GetStaffNum(); ++i) GetStaff(i)->GetMemorySize(total);
    for (short i = 0; i < GetOssiaStaffNum(); ++i) GetOssiaStaff(i)->GetMemorySize(total);
}

void CKvBlock::GetMemorySize(unsigned long& total) {
    // Staves count only as pointers here, because CKvSystem::GetMemorySize adds their contents.
    total += kBlockBase + kPointRecordBytes * static_cast<unsigned long>(m_arrChordPos.size() + m_arrStaffNamePt.size()) +
             kWordArrayBytes * static_cast<unsigned long>(m_arrMeasX.size() + m_arrStaffY.size()) +
             kCtrlHandleBytes * static_cast<unsigned long>(m_arrStaffCtrl.size() + m_arrMeasCtrl.size() +
                                                           m_arrStaffNameCtrl.size()) +
             kPointerBytes * static_cast<unsigned long>(GetStaffNum());
}

void CKvPage::GetMemorySize(unsigned long& total) {
    total += kPageBase + kPointerBytes * static_cast<unsigned long>(m_arrBlock.size() + m_arrOssiaBlock.size());
    for (auto& block : m_arrBlock) block->GetMemorySize(total);
    for (auto& block : m_arrOssiaBlock) block->GetMemorySize(total);
}
