// Staves and ossia staves in and out of the score, a staff's type, and two staves exchanged.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/editing/clef_key_links.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

constexpr std::uint8_t kClefOwnLines = 9;
constexpr std::uint8_t kClefC10 = 10;
constexpr std::uint8_t kNormalLines = 5;
constexpr std::uint16_t kNormalSize = 100;  // percent

// Staff types (CKvStaff::m_byStaffType).
constexpr std::uint8_t kTypeOrdinary = 1;
constexpr std::uint8_t kTypeDrumKit = 2;
constexpr std::uint8_t kTypeDrumKit3 = 3;
constexpr std::uint8_t kTypePercussion = 4;
constexpr std::uint8_t kTypeOwnLines = 5;
constexpr std::uint8_t kTypeClef10 = 6;

// A brace pair code makes two staves for each one asked for, so a count of 3 gives 6 new rows.
// Callers must loop over this number and not over the count they were given.
int newStaffCount(int count, int code) { return code == StaffCode::BracePair ? 2 * count : count; }

// A staff that already has a head keeps it; the current drum head goes only to a staff whose head
// size is 0.
void setDrumHeadIfMissing(CKvStaff& staff) {
    if (staff.headSize() == 0) quorbel::setCurrentDrumHead(staff);
}

// The staff's index in its system (the order of a block's rows).
short systemIndex(const CKvSystem& system, const CKvStaff* staff) {
    // Linear search by pointer, giving -1 for a staff that is not in the system.
    for (short i = 0; i < system.GetStaffNum(); ++i)
        if (system.GetStaff(i) == staff) return i;
    return -1;
}

// Puts a block's rows back in the order of the system's staves. The sort works on a copy of the
// row pointers and writes them back slot by slot, so the number of rows stays the same. A row
// whose staff the system lacks has index -1 and sorts to the top.
void sortRowsBySystem(CKvBlock& block, const CKvSystem& system) {
    std::vector<CKvStaff*> rows = block.m_pStaffArray->items();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](CKvStaff* a, CKvStaff* b) { return systemIndex(system, a) < systemIndex(system, b); });
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) block.m_pStaffArray->SetAt(r, rows[static_cast<std::size_t>(r)]);
}

// Applies a staff type code to a staff of the score or of an ossia block; the clef to carry through the
// staff's measures, or -1 when the code has done everything itself.
int applyStaffCode(CKvStaff& staff, int code, int clef, unsigned char lines, unsigned short size, bool ossia) {
    // Both resets look at the type the staff is leaving, so they must run before the switch
    // overwrites m_byStaffType.
    if (staff.m_byStaffType == kTypeDrumKit && code != StaffCode::Drum) staff.SetHead(0, nullptr);
    // The own line count and size must not outlive the type that uses them. When the new code is
    // OwnLines again, its case below overwrites these defaults with the arguments.
    if (staff.m_byStaffType == kTypeOwnLines) {
        staff.m_wValue = kNormalSize;
        staff.m_byLines = kNormalLines;
    }
    switch (code) {
    case StaffCode::Ordinary:
        staff.m_byStaffType = kTypeOrdinary;
        return clef;
    // The clef argument is ignored here: the percussion clef is returned whatever the caller
    // passed.
    case StaffCode::DrumOwnClef:
        staff.m_byStaffType = kTypePercussion;
        setAllChannels(staff, kPercussionChannel);
        return kPercussionClef;
    // In the score this case writes the given clef into the staff and each measure and removes the
    // clef messages, then returns -1 so that the caller does nothing more. An ossia staff takes
    // the percussion clef instead, keeps its clef messages, and leaves the caller to carry the
    // clef on.
    case StaffCode::Drum: {
        staff.m_byStaffType = kTypeDrumKit;
        setAllChannels(staff, kPercussionChannel);
        setDrumHeadIfMissing(staff);
        staff.m_byClef = static_cast<std::uint8_t>(ossia ? kPercussionClef : clef);
        for (const auto& meas : staff.measures()) {
            meas->m_byClef = staff.m_byClef;
            quorbel::deleteAllUpDownMsg(*meas, 1, 1);
            if (!ossia) meas->DeleteAllClefMsgs();
        }
        return ossia ? kPercussionClef : -1;
    }
    // The measures are set to the clef the staff had until now; the staff's own m_byClef is still
    // unchanged at this point. The caller then stores the returned percussion clef and carries it
    // through from the first measure.
    case StaffCode::Drum3: {
        const std::uint8_t previous = staff.m_byClef;
        staff.m_byStaffType = kTypeDrumKit3;
        setAllChannels(staff, kPercussionChannel);
        setDrumHeadIfMissing(staff);
        for (const auto& meas : staff.measures()) {
            meas->m_byClef = previous;
            quorbel::deleteAllUpDownMsg(*meas, 1, 1);
        }
        return kPercussionClef;
    }
    case StaffCode::OwnLines:
        staff.m_byStaffType = kTypeOwnLines;
        staff.m_byLines = lines;
        staff.m_wValue = size;
        return kClefOwnLines;
    case StaffCode::Clef10:
        staff.m_byStaffType = kTypeClef10;
        // An ossia staff keeps its line count, unless it comes from the own-lines type, where the
        // reset above has already made it five.
        if (!ossia) staff.m_byLines = kNormalLines;
        return kClefC10;
    // An unlisted code leaves the staff type as it is, but the clef is still handed back and
    // applied by the caller.
    default:
        return clef;
    }
}

}  // namespace

int CKvDoc::InsertStaves(int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines, int nSize) {
    // Clamping comes before the cast because a large int could wrap in a short and name another
    // system: 65536 would turn into 0.
    CKvSystem* system = systemAt(static_cast<short>(std::clamp(nSystem, -1, 0x7FFF)));
    if (!system || nPos < 0 || nPos >= system->GetStaffNum() || nCount <= 0) return 0;
    if (!quorbel::structureSnapshot(*this)) return 0;
    const int at = bAfter ? nPos + 1 : nPos;
    if (system->InsertStaff(static_cast<short>(at), static_cast<short>(nCount), static_cast<short>(nType), nLines,
                            nSize) < 0)
        return 0;
    const int n = newStaffCount(nCount, nType);
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        // Height gained so far by this system's blocks on the page. Each block moves down by what
        // the earlier ones gained, then adds its own gain: if each grows by 80, the first moves 0,
        // the second 80 and the third 160.
        int shift = 0;
        for (const auto& owned : page->m_arrBlock) {
            CKvBlock* block = owned.get();
            // Only the blocks of the system take its new staves.
            if (block->m_pSystem != system) continue;
            const int lastY = block->lastRowY();
            if (!bAfter) {
                // Going upwards, each new staff lands at the row equal to its system index, and
                // the next one goes directly below it.
                for (int k = 0; k < n; ++k)
                    block->InsertStaff(static_cast<short>(nPos + k), system->GetStaff(static_cast<short>(nPos + k)));
            } else {
                // A block may show fewer rows than the system has staves, so a system index can
                // lie past its last row; such a staff is appended and the sort below puts it in
                // place. With rows for staves 0 and 3, inserting one after staff 1 gives k = 2,
                // which is appended below old staff 3 (now 4) and then sorted between the two.
                for (int k = nPos + 1; k <= nPos + n; ++k) {
                    CKvStaff* staff = system->GetStaff(static_cast<short>(k));
                    if (k > block->GetStaffNum() - 1) block->AddStaff(staff);
                    else block->InsertStaff(static_cast<short>(k), staff);
                }
                sortRowsBySystem(*block, *system);
            }
            block->m_rcBlock.OffsetRect(0, shift);
            shift += block->lastRowY() - lastY;
        }
        page->UpdateMeasXY();
    }
    quorbel::revalidateCaret(*this, false);
    if (CKvCtrlTool::m_fIsAutoBlockCount) AutoSetBlockCount(0, -1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::InsertOssiaStaves(int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines,
                              int nSize) {
    CKvSystem* system = systemAt(static_cast<short>(std::clamp(nSystem, -1, 0x7FFF)));
    if (!system || nCount <= 0) return 0;
    // Taken before the insertion: it is both the limit for nPos and, later, the index of the first
    // staff added at the end of the system's ossia list.
    const int before = system->GetOssiaStaffNum();
    if (nPos < 0 || nPos >= before) return 0;
    CKvBlock* selected = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr);
    if (!selected || selected->GetStaffNum() == 0) return 0;
    // The selected block is remembered by its position on the page, since the pointer cannot be
    // used after the snapshot replaces the live blocks.
    short index = 0;
    while (index < m_pCurPage->GetOssiaBlockNum() && m_pCurPage->GetOssiaBlock(index) != selected) ++index;
    if (!quorbel::structureSnapshot(*this)) return 0;
    // The snapshot made copies of the page and its blocks live.
    m_pCurPage = GetPage(m_nCurPage);
    CKvBlock* block = m_pCurPage ? m_pCurPage->GetOssiaBlock(index) : nullptr;
    if (!block) return 0;
    m_pCurBlock = block;
    if (system->InsertOssiaStaff(block->GetStaff(0), static_cast<short>(nPos), static_cast<short>(nCount),
                                 static_cast<short>(nType), nLines, nSize) < 0)
        return 0;
    const int n = newStaffCount(nCount, nType);
    for (int i = 0; i < n; ++i) {
        // Where the new staves are found depends on the code: a brace pair is read from nPos on,
        // other codes from the old end of the list. With 4 ossia staves before and 2 added, the
        // latter are at 4 and 5. The block rows still count from nPos, so nPos = 1 with bAfter set
        // puts them at rows 2 and 3.
        CKvStaff* made = nType == StaffCode::BracePair ? system->GetOssiaStaff(static_cast<short>(nPos + i))
                                                       : system->GetOssiaStaff(static_cast<short>(before + i));
        if (!made) continue;
        const int row = bAfter ? nPos + i + 1 : nPos + i;
        if (row > block->GetStaffNum() - 1) block->AddStaff(made);
        else block->InsertStaff(static_cast<short>(row), made);
    }
    block->UpdateMeasXY(1, 0, 1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}

// Returns the number of staves removed, or -1 when refused. The range is clipped to the staves
// that exist: with 4 staves, 2 to 9 becomes 2 to 3 and n = 2. A reversed range gives n <= 0 and is
// refused.
int CKvDoc::DeleteStaves(int nFrom, int nTo, int nSystem) {
    constexpr int kRefused = -1;
    if (!systemAt(static_cast<short>(std::clamp(nSystem, -1, 0x7FFF)))) return kRefused;
    CKvSystem* system = mainSystem();
    const int count = system->GetStaffNum();
    const int from = std::max(nFrom, 0);
    const int to = std::min(nTo, count - 1);
    const int n = to - from + 1;
    // A score without staves takes no new staff: the last one stays.
    if (n <= 0 || n >= count) return kRefused;
    // Staves are collected as pointers because a block's row numbers need not match the system's
    // indices. The blocks drop their rows first and the system lets go of the staves only
    // afterwards, so the pointers stay usable throughout the loop.
    std::vector<CKvStaff*> gone;
    for (int k = from; k <= to; ++k) gone.push_back(system->GetStaff(static_cast<short>(k)));
    bool caretBlockGone = false;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        int shift = 0;
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            const int lastY = block->lastRowY();
            for (CKvStaff* staff : gone) block->DeleteStaff(staff);
            if (block->GetStaffNum() > 0) {
                block->m_rcBlock.OffsetRect(0, shift);
                // Runs negative: blocks further down move up by the height lost above them. If two
                // blocks each lose 60, the next one moves by -120.
                shift -= std::abs(block->lastRowY() - lastY);
                continue;
            }
            // The caret must let go of the block before RemoveBlock takes it off the page.
            if (block == m_pCurBlock) {
                caretBlockGone = true;
                m_pCurBlock = nullptr;
            }
            // The step back makes up for the blocks behind moving down one index; without it the
            // loop would skip the next block.
            page->RemoveBlock(b--);
        }
        page->UpdateMeasXY();
    }
    if (system->RemoveStaff(static_cast<short>(from), static_cast<short>(n)) < 0) return kRefused;
    if (caretBlockGone) JumpToPage(m_nCurPage);
    // Compares addresses only and does not read through m_pCurBlock, so the row count below is
    // asked only of a block known to be on the current page.
    const bool onPage = m_pCurPage && m_pCurBlock &&
                        std::any_of(m_pCurPage->m_arrBlock.begin(), m_pCurPage->m_arrBlock.end(),
                                    [&](const auto& block) { return block.get() == m_pCurBlock; });
    if (!onPage || m_pCurBlock->GetStaffNum() == 0) {
        m_pCurBlock = nullptr;
        m_pCurStaff = nullptr;
        m_pCurMeas = nullptr;
        m_nCurBlock = m_nCurStaff = m_nCurMeas = -1;
    } else {
        // The caret's row may have been among those removed: row 3 in a block left with 2 rows
        // becomes row 1. This comes before the caret is revalidated.
        m_nCurStaff = static_cast<std::int16_t>(std::min<int>(m_nCurStaff, m_pCurBlock->GetStaffNum() - 1));
        quorbel::revalidateCaret(*this, false);
    }
    if (CKvCtrlTool::m_fIsAutoBlockCount) AutoSetBlockCount(0, -1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return n;
}

// Works on the selected ossia block, with nFrom and nTo as rows of that block; the system argument
// is unused because each staff names its own system.
int CKvDoc::DeleteOssiaStaves(int nFrom, int nTo, int) {
    CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr);
    if (!block || !m_pCurPage) return 0;
    m_bChanged = 1;
    const int from = std::max(nFrom, 0);
    const int to = std::min(nTo, block->GetStaffNum() - 1);
    // Only the system's list shrinks in this loop. The block keeps its rows until the single
    // DeleteStaff after it, so i goes on naming the right row.
    for (int i = from; i <= to; ++i) {
        CKvStaff* staff = block->GetStaff(static_cast<short>(i));
        CKvSystem* system = staff ? staff->m_pSystem : nullptr;
        if (!system) continue;
        for (short k = 0; k < system->GetOssiaStaffNum(); ++k)
            if (system->GetOssiaStaff(k) == staff) {
                system->RemoveOssiaStaff(k, 1);
                break;
            }
    }
    if (to >= from) block->DeleteStaff(static_cast<short>(from), static_cast<short>(to - from + 1));
    // The corner of an emptied block is saved before the block leaves the list, because
    // SetEditStatus needs it afterwards.
    POINT where{};
    if (block->GetStaffNum() == 0) {
        where = POINT{block->m_rcBlock.left, block->m_rcBlock.top};
        m_pCurBlock = nullptr;
        auto& list = m_pCurPage->m_arrOssiaBlock;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].get() != block) continue;
            // When the document keeps the removed block, the page gives up ownership first;
            // otherwise the erase would destroy a block still in use.
            if (quorbel::pageDocKeepRemovedBlock(this, block)) static_cast<void>(list[i].release());
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    RemoveAllSelRect(1, 0);
    if (!m_pCurBlock) SetEditStatus(where);
    quorbel::structureEditDone(*this);
    return 0;
}

void CKvDoc::ChangeStaffType(int nStaff, int nCode, int nClef, unsigned char nLines, unsigned short nSize) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    CKvStaff* staff = system->GetStaff(static_cast<short>(nStaff));
    if (!staff) throw quorbel::InvalidArgument("CKvDoc::ChangeStaffType: staff index out of range");
    const int clef = applyStaffCode(*staff, nCode, nClef, nLines, nSize, false);
    // A negative result means that staff and measures already have their clef, so storing it here
    // would overwrite that with a wrong value.
    if (clef < 0) return;
    staff->m_byClef = static_cast<std::uint8_t>(clef);
    if (CKvMeas* first = staff->GetMeas(0)) quorbel::docUpdateClefType(*this, first, static_cast<short>(clef), 0);
}

// nStaff is a row of the selected ossia block, not a system index. Without a selected block
// nothing happens, while a row that does not exist throws.
void CKvDoc::ChangeOssiaStaffType(int nStaff, int nCode, int nClef, unsigned char nLines, unsigned short nSize) {
    CKvBlock* block = (m_pCurPage ? m_pCurPage->GetSelOssiaBlock() : nullptr);
    if (!block) return;
    CKvStaff* staff = block->GetStaff(static_cast<short>(nStaff));
    if (!staff) throw quorbel::InvalidArgument("CKvDoc::ChangeOssiaStaffType: staff index out of range");
    const int clef = applyStaffCode(*staff, nCode, nClef, nLines, nSize, true);
    if (clef < 0) return;
    staff->m_byClef = static_cast<std::uint8_t>(clef);
    if (CKvMeas* first = staff->GetMeas(0)) quorbel::docUpdateClefType(*this, first, static_cast<short>(clef), 0);
}

// Exchanges two staves; those between them keep their places. Blocks, name entries and measure
// rectangles are exchanged along with the system's list, since each holds its own record of the
// order.
int CKvDoc::MoveStaff(int nA, int nB, unsigned long) {
    CKvSystem* system = mainSystem();
    if (!system) return 0;
    const int count = system->GetStaffNum();
    if (nA < 0 || nB < 0 || nA >= count || nB >= count) return 0;
    CKvStaff* a = system->GetStaff(static_cast<short>(nA));
    CKvStaff* b = system->GetStaff(static_cast<short>(nB));
    system->m_pStaffArray->SetAt(nA, b);
    system->m_pStaffArray->SetAt(nB, a);
    // The connection bits describe rows (a brace reaches from the row where it begins down to the row
    // where it ends), so they stay with the rows: carried along, they would open or close a connection at
    // the wrong row.
    std::swap(a->m_byJoinBegin, b->m_byJoinBegin);
    std::swap(a->m_byJoinEnd, b->m_byJoinEnd);
    std::swap(a->m_byJoinMember, b->m_byJoinMember);
    for (short p = 0; p < GetPageNum(); ++p)
        for (const auto& owned : GetPage(p)->m_arrBlock) {
            CKvBlock* block = owned.get();
            if (block->m_pSystem != system) continue;
            const short ra = block->GetStaffIndex(a);
            const short rb = block->GetStaffIndex(b);
            // A block that shows only one of the two staves, or neither, is left as it is.
            if (ra < 0 || rb < 0) continue;
            const auto ia = static_cast<std::size_t>(ra), ib = static_cast<std::size_t>(rb);
            // The name arrays can be shorter than the rows, so each is checked by itself before
            // its entries follow their staves.
            if (ia < block->m_arrStaffNamePt.size() && ib < block->m_arrStaffNamePt.size())
                std::swap(block->m_arrStaffNamePt[ia], block->m_arrStaffNamePt[ib]);
            if (ia < block->m_arrStaffNameCtrl.size() && ib < block->m_arrStaffNameCtrl.size())
                std::swap(block->m_arrStaffNameCtrl[ia], block->m_arrStaffNameCtrl[ib]);
            block->m_pStaffArray->SetAt(ra, b);
            block->m_pStaffArray->SetAt(rb, a);
        }
    // A rectangle belongs to the place on the page, so each measure takes over that of its
    // counterpart in the other staff. With 12 and 10 measures, only 0 to 9 are exchanged.
    const long measures = std::min(a->GetMeasNum(), b->GetMeasNum());
    for (long k = 0; k < measures; ++k) std::swap(a->GetMeas(k)->m_rcMeas, b->GetMeas(k)->m_rcMeas);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}
