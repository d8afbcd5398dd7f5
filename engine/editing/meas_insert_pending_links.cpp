// The calls of meas_insert_links.h until the document's measure insertion and deletion are connected.
#include "engine/editing/meas_insert_links.h"

#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace quorbel {

namespace {
constexpr unsigned char kKeepClef = 255;
constexpr unsigned char kStaffAtPosition = 1;
}  // namespace

// Follows the same staff rule as CKvDoc::InsertMeasures: flagged staves insert at the position,
// the rest append, and all gain count measures. A mismatched staff count, null flags or a failed
// backup returns 0 before any staff changes.
int docInsertMeasures(CKvDoc& doc, int pos, int count, unsigned long flags, int staves, unsigned char* staffFlags,
                      int backup) {
    CKvSystem* system = doc.mainSystem();
    if (!system) throw InvalidArgument("CKvDoc::InsertMeasures: no system");
    if (staves != system->GetStaffNum() || !staffFlags) return 0;
    const long oldCount = system->GetMeasNum();
    // The backup is made only when the caller asks for it and the document requires one.
    if (backup && doc.IsReqBackup() && !doc.ObjectBackup(1)) return 0;
    const bool after = (flags & 1) != 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (staffFlags[s] != kStaffAtPosition)
            staff->AddMeas(count, nullptr, kKeepClef);
        else if (after && staff->GetMeasNum() - 1 >= pos + 1)
            staff->InsertMeas(pos + 1, count, 1);
        else if (after)
            staff->AddMeas(count, nullptr, kKeepClef);
        else
            staff->InsertMeas(pos, count, 0);
    }
    doc.MakeAddPage(static_cast<int>(oldCount), 0);
    doc.JumpToMeas(after ? pos + 1 : pos - count + 1);
    doc.m_bChanged = 1;
    return 1;
}

// Removes the range staff by staff, then drops or trims the blocks that reach past the new measure
// count. A system without staves returns the range's length.
int docDeleteMeasure(CKvDoc& doc, int from, int to) {
    CKvSystem* system = doc.mainSystem();
    if (!system) throw InvalidArgument("CKvDoc::DeleteMeasure: no system");
    const int n = to - from + 1;
    if (system->GetStaffNum() == 0) return n;
    long removed = 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        removed = system->GetStaff(s)->RemoveMeas(from, n);
        if (removed < 0) return -2;
    }
    const long count = system->GetMeasNum();
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        // Walking backwards lets RemoveBlock take out an entry without moving the ones still to be
        // visited.
        for (short b = static_cast<short>(page->GetBlockNum() - 1); b >= 0; --b) {
            CKvBlock* block = page->GetBlock(b);
            if (!block || block->m_pSystem != system) continue;
            const long first = block->m_nFirstMeas;
            const long end = first + block->m_nMeasNum;
            if (first >= count) {
                // Cleared before the removal so that the caret doesn't keep pointing at a block
                // its page no longer holds.
                if (doc.m_pCurBlock == block) doc.m_pCurBlock = nullptr;
                page->RemoveBlock(b);
            } else if (end >= count) {
                // With 10 measures left, a block showing 8..11 has end 12 and drops two.
                block->DeleteMeas(static_cast<short>(end - count));
                block->UpdateMeasXY(1, 0, 1);
            } else {
                block->UpdateMeasXY(1, 0, 1);
            }
        }
    }
    // The target is held to the last measure left, then raised by one: from 5 with four measures
    // left gives 3, and 4 is passed.
    doc.JumpToMeas(static_cast<int>(std::min<long>(from, count - 1)) + 1);
    doc.m_bChanged = 1;
    return static_cast<int>(removed);
}

}  // namespace quorbel
