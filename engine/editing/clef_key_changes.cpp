// Clef changes carried across measures, the deletion of a clef change, key signatures over measure ranges
// and the bar types at the ends of a measure range.
#include <algorithm>
#include <set>
#include <vector>

#include "engine/editing/clef_key_links.h"
#include "engine/editing/deletion.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/ui/message_box.h"

using namespace quorbel;

namespace {

// Changes the clef a measure begins with, the key signature symbols inside measures and the bar
// types at their ends. A clef is kept in two forms, as the m_byClef a measure opens with and as
// clef symbols within it, so the clef edits write the first form and carry it to the right,
// measure by measure, with the symbols in mind. Objects are snapshotted before they are written,
// and the work goes on in the live copy that the snapshot yields. Notes keep their keys
// throughout; their places are worked out again from those keys under the new clef.
constexpr std::uint32_t kRefusalBeep = 0xFFFFFF;       // the value the clef change beeps with
constexpr unsigned long kOnlySelectedStaff = 8;         // key flags: only a staff the selection covers
constexpr int kBarFreeMemoryBytes = 1000000;
constexpr std::uint8_t kTabStaffType = 5;

// Staff types on which a clef change is refused except at the staff's start.
bool refusesClefChange(std::uint8_t staffType) {
    return staffType == 2 || staffType == 3 || staffType == 5 || staffType == 6;
}

bool holdsClefSymbol(CKvMeas& meas) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        // After a null the same index is read again. This relies on the failed lookup taking its
        // handle out of the list, so that the next symbol has moved into this slot; the other
        // symbol loops here depend on it too.
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Clef) return true;
    }
    return false;
}

// Re-places a measure's notes from their keys and re-lays all its voices. The notes of the staves above and
// below drawn in the measure are re-placed too: their measures join the open undo step first.
void respell(CKvMeas& meas) {
    snapshotCrossingNeighbours(meas);
    // The keys give the notes their places under the new m_byClef first, and the layout then works
    // from those places, so the two calls cannot change order.
    meas.SetParamFromMidiKey();
    meas.UpdatePos(0, 3, 0, 0);
}

// The live copy of a staff after a recorded snapshot of it (the staff itself when recording is off).
CKvStaff* snapshotStaff(CKvStaff& staff) {
    if (!staff.ObjectBackup(1, 0)) return &staff;
    // The newest backup takes the staff's place only if it is a staff and the current object;
    // otherwise the argument stands. Measure pointers taken before this call belong to the earlier
    // copy and must be fetched again from the result.
    auto* live = dynamic_cast<CKvStaff*>(staff.m_pCurBackup);
    return live && live->IsCurrentObj() ? live : &staff;
}

// Snapshots each measure once; the list then names the live copies.
void snapshotMeasures(std::vector<CKvMeas*>& measures) {
    std::set<CKvMeas*> seen;
    for (CKvMeas*& meas : measures) {
        if (!meas) continue;
        // The set holds the pointers as they came in, before the list entry is overwritten. For A,
        // B, A the first A becomes its live copy, and the second A is found in the set and only
        // looks that copy up, so overlapping ranges may be appended freely.
        if (!seen.insert(meas).second) {
            meas = meas->GetCurBackupObj();
            continue;
        }
        meas = measObjectBackup(*meas, 1, 0);
    }
}

CKvSystem* systemOf(CKvDoc& doc, int nSystem) {
    const int s = nSystem == -1 ? doc.m_nCurSystem : nSystem;
    return s >= 0 ? doc.systemAt(static_cast<short>(s)) : nullptr;
}

// Measures [first, last] of a staff, clipped; empty when nothing remains.
std::vector<CKvMeas*> measureRange(CKvStaff& staff, long first, long last) {
    std::vector<CKvMeas*> out;
    // The ends may come in either order. In a staff of 4 measures, 5 and 2 become 2..5 and are
    // clipped to 2..3; in an empty staff last becomes -1 and the loop does not run.
    if (first > last) std::swap(first, last);
    first = std::max<long>(first, 0);
    last = std::min<long>(last, staff.GetMeasNum() - 1);
    for (long i = first; i <= last; ++i) out.push_back(staff.GetMeas(i));
    return out;
}

}  // namespace

// ---- clefs ---------------------------------------------------------------------------------------------------

void CKvDoc::UpdateClefType(CKvMeas* pMeas) {
    if (!pMeas) return;
    CKvStaff* staff = pMeas->staff();
    const long first = pMeas->indexInStaff();
    if (!staff || first < 0) return;
    // Each measure is made to open with the clef its predecessor ends in, starting from the clef
    // pMeas itself opens with. The walk does not stop at a measure holding its own clef symbol:
    // GetLastClefType picks that one up and carries it further. Each measure is fetched by index,
    // since its snapshot yields another object to write to.
    std::uint8_t clef = pMeas->GetClefType();
    for (long i = first; i < staff->GetMeasNum(); ++i) {
        CKvMeas* meas = measObjectBackup(*staff->GetMeas(i), 1, 1);
        meas->m_byClef = clef;
        meas->SetParamFromMidiKey();
        for (int v = 1; v <= kVoiceCount; ++v)
            meas->UpdatePos(static_cast<unsigned char>(v), m_CtrlTool.GetNoteDirection(static_cast<short>(v)), 0, 0);
        clef = meas->GetLastClefType();
    }
    m_bChanged = 1;
}

// Puts nClef in force from x onward by rewriting m_byClef; no clef symbol is added here. The
// result is 0 for a missing staff or a refused change, and 1 otherwise, even when a clef symbol
// further right leaves the measures as they were.
int CKvDoc::UpdateClefType(CKvMeas* pMeas, short nClef, int x) {
    if (!pMeas || !pMeas->staff()) return 0;
    const long index = pMeas->indexInStaff();
    if (index < 0) return 0;
    CKvStaff* staff = pMeas->staff();
    const int contentStart = pMeas->m_nHeaderWidth;
    const bool atStaffStart = index == 0 && x <= contentStart;
    if (!atStaffStart && refusesClefChange(staff->m_byStaffType)) {
        platform::ui::messageBeep(kRefusalBeep);
        return 0;
    }
    const bool blockStartsHere = m_pCurBlock && m_pCurBlock->m_nFirstMeas == index;
    staff = snapshotStaff(*staff);
    // The measure is taken again by index because pMeas belongs to the staff as it was before the
    // snapshot. The header width and the block test were read from the old objects beforehand.
    CKvMeas* meas = staff->GetMeas(index);

    if (index == 0 && x < contentStart && nClef != Clef::Percussion && nClef != Clef::Tablature &&
        nClef != Clef::Transposing) {
        // This reads the staff's old clef, so it must precede the assignment below. A staff
        // leaving the percussion clef has its channels set to 0 and becomes type 1, unless it is a
        // tablature staff, which keeps its type.
        if (staff->m_byClef == Clef::Percussion) {
            setAllChannels(*staff, 0);
            if (staff->m_byStaffType != kTabStaffType) staff->m_byStaffType = 1;
        }
        staff->m_byClef = static_cast<std::uint8_t>(nClef);
    }
    m_bChanged = 1;
    long start = index;
    if (x > contentStart || !blockStartsHere) {
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* m = meas->GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            // A clef symbol right of x already governs what follows, so nothing is carried on.
            // With x at 120 and a clef at 200 the call ends here.
            if (m->m_nKind == MsgKind::Clef && meas->GetRealPosX(m) > x) return 1;
        }
        // m_byClef describes the opening of a measure. A clef placed past the header of measure 4
        // therefore first shows in the value of measure 5. In the last measure start then equals
        // the measure count and the loop below has nothing to do.
        if (x > contentStart) ++start;
    }
    const std::uint8_t oldClef = start < staff->GetMeasNum() ? staff->GetMeas(start)->m_byClef : 1;
    if (start == 0 && nClef != oldClef && nClef == Clef::Percussion) setAllChannels(*staff, kPercussionChannel);
    for (long i = start; i < staff->GetMeasNum(); ++i) {
        CKvMeas* m = staff->GetMeas(i);
        // Only the unbroken run of measures with the old clef is changed. With opening values 1 1
        // 1 3 1 and a start at index 1, indices 1 and 2 are rewritten and index 3 ends the walk,
        // so the last measure keeps its value.
        if (m->m_byClef != oldClef) break;
        m->m_byClef = static_cast<std::uint8_t>(nClef);
        if (staff->m_byStaffType != 1) {
            // On staves of a type other than 1 the neighbouring measures lose their up/down
            // symbols before this measure is re-placed. The two flags are mirrored between the
            // measure above and the one below, and each neighbour is snapshotted before the
            // deletion.
            if (CKvMeas* above = m->GetUpMeas()) deleteAllUpDownMsg(*measObjectBackup(*above, 1, 0), 0, 1);
            if (CKvMeas* below = m->GetDownMeas()) deleteAllUpDownMsg(*measObjectBackup(*below, 1, 0), 1, 0);
        }
        respell(*m);
        // Tested after the write: a measure with its own clef symbol still opens with the new
        // clef, but the symbol decides what the next measure gets.
        if (holdsClefSymbol(*m)) break;
    }
    return 1;
}

// Removes a clef symbol and lets the clef in force before it run on. The result is 1 when a later
// clef symbol or a measure already opening with the right clef ends the run, and 0 both when the
// clef cannot be located and when the run reaches the end of the staff.
int CKvDoc::UpdateDelClefType(CKvMsg* pClef) {
    if (!pClef) return 0;
    CKvMeas* own = measureOfNote(*pClef);
    if (!own) return 0;
    ResetBackup();
    ObjectBackup(1);
    m_bChanged = 1;
    // The document snapshot has replaced the objects, so both the measure and the clef are
    // translated to their live counterparts before anything is removed.
    CKvMeas* meas = own->GetCurBackupObj();
    CKvMsg* clef = CKvMeas::GetNewPtr2(pClef);
    CKvStaff* staff = meas->staff();
    const long index = meas->indexInStaff();
    if (!staff || index < 0 || !clef) return 0;

    const short x = clef->m_nX;
    std::uint8_t restored = meas->m_byClef;
    if (const short at = meas->GetMsgIndex(clef); at >= 0) {
        meas->RemoveMsgAt(at);
    } else if (clef->m_pParent && clef->m_pParent != meas) {
        // A clef change standing in front of a note hangs under it.
        for (short i = 0; i < clef->m_pParent->GetMsgNum(); ++i)
            if (clef->m_pParent->GetMsg(i) == clef) {
                clef->m_pParent->RemoveMsgAt(i);
                break;
            }
    }
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind != MsgKind::Clef) continue;
        if (m->m_nX > x) {
            respell(*meas);
            return 1;
        }
        // The last clef left of the removed one wins over the measure's opening clef. If the
        // measure opens with value 1, has value 4 at x 50 and loses the clef at x 120, the
        // following measures get 4. A clef beyond 120 would have ended the call above, with only
        // this measure re-placed.
        restored = static_cast<std::uint8_t>(m->m_wType);
    }
    respell(*meas);
    for (long i = index + 1; i < staff->GetMeasNum(); ++i) {
        CKvMeas* m = staff->GetMeas(i);
        if (m->m_byClef == restored) return 1;
        m->m_byClef = restored;
        respell(*m);
        if (holdsClefSymbol(*m)) return 1;
    }
    return 0;
}

// ---- key signatures -------------------------------------------------------------------------------------

void CKvDoc::ChangeKeySignature(int nFirst, int nLast, int nStaff, unsigned char nType, int nCount,
                                unsigned long dwFlags, int nSystem, unsigned char* pKeyData) {
    CKvSystem* system = systemOf(*this, nSystem);
    if (!system) return;
    CKvStaff* staff = nullptr;
    bool ossia = false;
    // A selected ossia block takes precedence: nStaff then counts within that block, and the
    // selected-staff flag is not consulted.
    if (CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr)) {
        staff = nStaff >= 0 && nStaff < block->GetStaffNum() ? block->GetStaff(static_cast<short>(nStaff)) : nullptr;
        ossia = true;
    } else {
        staff = nStaff >= 0 ? system->GetStaff(static_cast<short>(nStaff)) : nullptr;
        if (staff && (dwFlags & kOnlySelectedStaff) && !IsStaffSelected(static_cast<short>(nStaff))) return;
    }
    if (!staff || staff->GetMeasNum() == 0) return;
    // A key change rewrites the keys of the range and the bar lines around it in its measure column.
    const std::vector<CKvMeas*> range = measureRange(*staff, nFirst, nLast);
    // The snapshot reaches one measure further left than the keys. For measures 4 to 6 it covers 3
    // to 6, on all staves of the system or, for an ossia, on its one staff; snapshotMeasures sorts
    // out the overlap with range.
    const long lo = std::max<long>(std::min(nFirst, nLast) - 1, 0);
    const long hi = std::min<long>(std::max(nFirst, nLast), staff->GetMeasNum() - 1);
    std::vector<CKvMeas*> touched = range;
    if (ossia) {
        for (CKvMeas* m : measureRange(*staff, lo, hi)) touched.push_back(m);
    } else {
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvStaff* other = system->GetStaff(s))
                for (CKvMeas* m : measureRange(*other, lo, hi)) touched.push_back(m);
    }
    snapshotMeasures(touched);
    const int chordNames = pKeyData && *pKeyData ? 1 : 0;
    staff->ChangeKeySignature(nFirst, nLast, nType, nCount, dwFlags, chordNames);
    m_bChanged = 1;
}

int CKvDoc::ChangeCustomKeySign(int nFirst, int nLast, int nStaff, CKvMsg& keyMsg, unsigned long dwFlags, int nSystem) {
    CKvSystem* system = systemOf(*this, nSystem);
    if (!system) return 0;
    CKvStaff* staff = nullptr;
    if (CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr)) {
        staff = block->GetStaffNum() > 0 ? block->GetStaff(0) : nullptr;
    } else {
        staff = nStaff >= 0 ? system->GetStaff(static_cast<short>(nStaff)) : nullptr;
        if (staff && (dwFlags & kOnlySelectedStaff) && !IsStaffSelected(static_cast<short>(nStaff))) return 0;
    }
    if (!staff) return 0;
    std::vector<CKvMeas*> touched = measureRange(*staff, nFirst, nLast);
    // The staff's last measure joins the undo step whatever the range is. If the range already
    // includes it, the duplicate is resolved to the live copy.
    if (staff->GetMeasNum() > 0) touched.push_back(staff->GetMeas(staff->GetMeasNum() - 1));
    snapshotMeasures(touched);
    staff->ChangeCustomKeySign(nFirst, nLast, keyMsg, static_cast<unsigned char>(dwFlags));
    m_bChanged = 1;
    return 1;
}

void CKvDoc::ResetKeySign(int nStaff, int nFirst, int nLast, unsigned long) {
    CKvStaff* staff = nullptr;
    if (IsOssiaSelected()) {
        CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr);
        if (!block && m_pCurBlock && m_pCurBlock->isOssia()) block = m_pCurBlock;
        if (block && nStaff >= 0 && nStaff < block->GetStaffNum()) staff = block->GetStaff(static_cast<short>(nStaff));
    } else if (CKvSystem* system = systemOf(*this, -1)) {
        staff = nStaff >= 0 ? system->GetStaff(static_cast<short>(nStaff)) : nullptr;
    }
    m_bChanged = 1;
    if (!staff) return;
    for (CKvMeas* meas : measureRange(*staff, nFirst, nLast)) {
        bool snapshotted = false;
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* m = meas->GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            if (m->m_nKind != MsgKind::KeySignature) continue;
            // The snapshot waits for the first key signature found, so measures without one stay
            // out of the undo step.
            if (!snapshotted) {
                // The snapshot replaces the measure: go on in the live copy at the same index.
                meas = measObjectBackup(*meas, 1, 0);
                snapshotted = true;
            }
            // The symbol goes to the deleted-symbol list (freed with the undo step) rather than stay in the
            // map with this measure as its parent, which an undo step may free.
            meas->RemoveMsgAt(i);
            // The next symbol has moved into slot i. Without the step back, the second of two
            // adjacent key signatures would remain.
            --i;
        }
    }
}

// ---- bar types --------------------------------------------------------------------------------------------

// An index outside the score throws before anything changes, never reaching past the staff.
int CKvDoc::SetMeasBarType(int a, int b, int nLeft, int nRight, int nSystem) {
    if (!CheckFreeMemory(kBarFreeMemoryBytes)) return 0;
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    std::vector<CKvStaff*> staves;
    if (CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr)) {
        for (short r = 0; r < block->GetStaffNum(); ++r)
            if (CKvStaff* s = block->GetStaff(r)) staves.push_back(s);
    } else {
        CKvSystem* system = systemOf(*this, nSystem);
        if (!system) throw InvalidArgument("CKvDoc::SetMeasBarType: no system " + std::to_string(nSystem));
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvStaff* staff = system->GetStaff(s)) staves.push_back(staff);
    }
    // All staves are checked before the first write, since a shorter staff met halfway would leave
    // the bars changed on some staves only.
    for (CKvStaff* staff : staves)
        if (first < 0 || last >= staff->GetMeasNum())
            throw InvalidArgument("CKvDoc::SetMeasBarType: measures " + std::to_string(first) + ".." +
                                  std::to_string(last) + " outside the staff");
    for (CKvStaff* staff : staves) {
        if (nLeft != -1)
            measObjectBackup(*staff->GetMeas(first), 1, 1)->m_byLeftBar = static_cast<std::uint8_t>(nLeft);
        // The measure is fetched again by index, so when first equals last the right bar lands in
        // the copy that received the left bar. A type of -1 leaves that side alone.
        if (nRight != -1)
            measObjectBackup(*staff->GetMeas(last), 1, 1)->m_byRightBar = static_cast<std::uint8_t>(nRight);
    }
    m_bChanged = 1;
    return 1;
}

// ---- seams ----------------------------------------------------------------------------------------------------

namespace quorbel {

int docUpdateDelClefType(CKvDoc& doc, CKvMsg& clef) { return doc.UpdateDelClefType(&clef); }

int docUpdateClefType(CKvDoc& doc, CKvMeas* first, short clef, int x) { return doc.UpdateClefType(first, clef, x); }

}  // namespace quorbel
