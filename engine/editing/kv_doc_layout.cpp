// New scores, pagination of appended measures and staves, and the block moves that span pages.
#include <algorithm>
#include <new>

#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Creates a score and grows it in two steps: measures or staves are added to a CKvSystem first,
// and then blocks on the pages are made or extended to show them. Creating a document and AddMeas
// go through MakeEndPage, which continues on the last page, while MakeAddPage continues on the
// last page that has blocks. Both leave the division into blocks to fillPageBlocks and hand it a
// callback that supplies further pages. The two ByDelta moves change one block and then carry the
// change to the blocks after it, snapshotting each of those first.
constexpr std::uint8_t kLastChannel = 15;
constexpr std::uint8_t kBassClef = 2;

// Channel of staff i of a new score: 0..8, then 10..15 (9 is percussion), then 15.
std::uint8_t channelOfStaff(int i) {
    if (i < kPercussionChannel) return static_cast<std::uint8_t>(i);
    // The step of one jumps over the percussion channel: staff 9 gets channel 10 and staff 14 gets
    // channel 15, which later staves then share.
    if (i < kLastChannel) return static_cast<std::uint8_t>(i + 1);
    return kLastChannel;
}

// Where the last block of the score ends (its first measure + count); -1 without blocks.
long endOfLastBlock(const CKvDoc& doc) {
    for (short p = static_cast<short>(doc.GetPageNum() - 1); p >= 0; --p) {
        const CKvPage* page = doc.GetPage(p);
        if (page && page->GetBlockNum() > 0) {
            const CKvBlock* last = page->m_arrBlock.back().get();
            // A block starting at measure 12 with 4 measures gives 16, the index right after its
            // last one.
            return static_cast<long>(last->m_nFirstMeas) + last->m_nMeasNum;
        }
    }
    return -1;
}

}  // namespace

// All voices of a staff share one channel. A percussion staff takes the percussion channel but
// still uses up its index, so the staves after it keep the channels of their own positions.
void CKvDoc::assignChannels(CKvSystem& system) {
    for (short i = 0; i < system.GetStaffNum(); ++i) {
        CKvStaff* staff = system.GetStaff(i);
        const std::uint8_t channel = staff->m_byClef == kPercussionClef ? kPercussionChannel : channelOfStaff(i);
        for (int v = 0; v < kVoiceCount; ++v) {
            staff->m_abyChannel[v] = channel;
            staff->m_abyVolume[v] = 127;
            staff->m_abyPan[v] = 64;
            staff->m_abyProgram[v] = 1;
            staff->m_abyPlayFlag[v] = 1;
        }
    }
}

// Returns 1 on success and 0 on failure. A failure before the push_back leaves the document
// without the new system; once that is done the document owns it, also when the layout then fails.
int CKvDoc::CreateDocument(short nStaff, LONG nMeas, std::uint8_t nClef, short nNum, short nDen) {
    std::unique_ptr<CKvSystem> owned;
    try {
        owned = std::make_unique<CKvSystem>();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    CKvSystem* system = owned.get();
    system->m_pDoc = this;
    if (!system->Create(nStaff, nMeas, nClef, nNum, nDen)) return 0;
    // The system joins the document before its measures are laid out, so that blocks never outlive the
    // staves they show, even when the layout fails half-way.
    try {
        m_arrSystem.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    if (!MakeEndPage(system, 0, nMeas)) return 0;

    m_MsgText.m_nX = static_cast<std::int16_t>(m_pFileInfo->usableWidth_ / 4);
    m_MsgText.m_nY = static_cast<std::int16_t>(m_pFileInfo->firstLength_ / 4);
    m_MsgText.m_nX2 = static_cast<std::int16_t>(m_pFileInfo->usableWidth_ / 2);
    m_MsgText.m_nY2 = static_cast<std::int16_t>(m_pFileInfo->firstLength_ / 2);
    m_MsgText.MakeMsgCtrlPoint();

    quorbel::engineContext().lineSpace = static_cast<std::int16_t>(m_nLineSpace);

    m_nCurPage = m_nCurBlock = m_nCurSystem = m_nCurStaff = m_nCurMeas = 0;
    m_wCaretMeasNo = 1;
    if (GetPageNum() > 0) {
        m_pCurPage = GetPage(0);
        if (m_pCurPage->GetBlockNum() == 0) return 1;
        CKvBlock* block = m_pCurPage->GetBlock(0);
        block->UpdateStaffLeftIndent(m_pFileInfo->secondLength_);
        m_pCurBlock = block;
        m_pCurStaff = block->GetStaffNum() > 0 ? block->GetStaff(0) : nullptr;
        m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(block->m_nFirstMeas) : nullptr;
    }
    m_pCurSystem = system;

    if (system->GetStaffNum() == 2) {
        // The lower staff of a new two-staff score is a bass staff.
        system->GetStaff(1)->SetClefType(kBassClef);
    }

    m_bChanged = 0;
    m_bLoaded = 0;
    if (m_pCtrlToolCopy) *m_pCtrlToolCopy = m_CtrlTool;
    // Reads each staff's clef, so it has to follow the change of the lower staff's clef above.
    assignChannels(*system);
    return 1;
}

int CKvDoc::MakeEndPage(CKvSystem* pSystem, LONG nFirst, LONG n) {
    CKvPage* page = GetPageNum() == 0 ? appendNewPage() : GetPage(static_cast<short>(GetPageNum() - 1));
    if (!page || !pSystem) return 0;
    // The true stands in the place where MakeAddPage passes !bNewBlock, so measures appended here
    // are not forced into a new block.
    if (!quorbel::fillPageBlocks(*this, *pSystem, page, nFirst, n, true, [this] { return appendNewPage(); })) return 0;
    UpdateMeasXY(-1);
    return 1;
}

int CKvDoc::MakeAddPage(int nFirst, int bNewBlock) {
    CKvSystem* system = mainSystem();
    if (!system) return 0;
    int pageIndex = GetPageNum() - 1;
    while (pageIndex >= 0 && GetPage(static_cast<short>(pageIndex))->GetBlockNum() == 0) --pageIndex;
    if (pageIndex < 0) return 0;
    // Decision: a new page goes right after the page it continues, before any trailing empty pages.
    const auto nextPage = [this, &pageIndex] {
        // pageIndex is captured by reference, so each call inserts behind the page the last call
        // made: continuing from page 2 gives page 3, then page 4.
        CKvPage* fresh = quorbel::insertNewPageAt(*this, ++pageIndex, true);
        if (fresh) m_bChanged = 1;
        return fresh;
    };
    if (!quorbel::fillPageBlocks(*this, *system, GetPage(static_cast<short>(pageIndex)), nFirst,
                                 system->GetMeasNum() - nFirst, !bNewBlock, nextPage))
        return 0;
    UpdateMeasXY(-1);
    return 1;
}

int CKvDoc::AddMeas(LONG n, short nSystem) {
    CKvSystem* system = systemAt(nSystem);
    if (!system) return 0;
    const long before = system->GetMeasNum();
    if (system->AddMeas(n) < 0) return 0;
    // New measures are laid out from where the present blocks end; the old measure count serves
    // only when no page has a block.
    const long end = endOfLastBlock(*this);
    MakeEndPage(system, end < 0 ? before : end, n);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::AddMeasToNewBlock(LONG n, short nSystem) {
    CKvSystem* system = systemAt(nSystem);
    if (!system) return 0;
    const long before = system->GetMeasNum();
    if (system->AddMeas(n) < 0) return 0;
    CKvPage* page = GetPageNum() == 0 ? appendNewPage() : GetPage(static_cast<short>(GetPageNum() - 1));
    // The block starts at the old measure count: 20 measures plus n = 4 gives a block for measures
    // 20 to 23.
    if (!page || !page->AddBlock(system, before, n)) return 0;
    m_bChanged = 1;
    return 1;
}

int CKvDoc::AddMeasToNewPage(LONG n, short nSystem) {
    CKvSystem* system = systemAt(nSystem);
    if (!system) return 0;
    const long before = system->GetMeasNum();
    if (system->AddMeas(n) < 0) return 0;
    CKvPage* page = appendNewPage();
    if (!page || !page->AddBlock(system, before, n)) return 0;
    m_bChanged = 1;
    return 1;
}

int CKvDoc::AddStaff(short nCount, short nSystem) {
    CKvSystem* system = systemAt(nSystem);
    if (!system) return 0;
    // Read before the system grows, so that only the new staves get rows in the blocks: going from
    // 2 to 4 staves adds staves 2 and 3.
    const short before = system->GetStaffNum();
    if (system->AddStaff(nCount, StaffCode::Ordinary) < 0) return 0;
    const int shift = nCount * (m_pFileInfo ? m_pFileInfo->staffDistance_ : 0) * m_nLineSpace;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (std::size_t b = 0; b < page->m_arrBlock.size(); ++b) {
            CKvBlock* block = page->m_arrBlock[b].get();
            if (block->m_pSystem != system) continue;
            for (short s = before; s < system->GetStaffNum(); ++s) block->AddStaff(system->GetStaff(s));
            if (b > 0) block->m_rcBlock.OffsetRect(0, shift);
            block->UpdateMeasXY(1, 0, 1);
        }
    }
    return 1;
}

int CKvDoc::SetMeasPosByDelta(POINT pt, CKvBlock* pBlock, int /*nUnused*/) {
    if (!pBlock) return 0;
    // The dragged edge in page coordinates, so that blocks with another left edge end at the same
    // x: left 100 and pt.x 700 give 800, and a later block at left 60 is then set to 740.
    const int endX = pBlock->m_rcBlock.left + pt.x;
    bool found = false;
    // Pages before the current one are not searched, so a pBlock there leaves everything as it is.
    for (short p = std::max<short>(m_nCurPage, 0); p < GetPageNum(); ++p) {
        for (auto& block : GetPage(p)->m_arrBlock) {
            if (block.get() == pBlock) {
                found = true;
                block->SetMeasPos(block->m_nMeasNum, pt, 0);
            } else if (found) {
                block->ObjectBackup(1);  // the live copy takes the slot that `block` names
                block->SetMeasPos(block->m_nMeasNum, POINT{endX - block->m_rcBlock.left, pt.y}, 0);
            }
        }
    }
    return 1;
}

int CKvDoc::SetStaffPosByDelta(short r, POINT pt, CKvBlock* pBlock, int bBackup) {
    if (!pBlock) return 0;
    const bool firstOfFirstPage = GetPageNum() > 0 && GetPage(0)->GetBlockNum() > 0 && GetPage(0)->GetBlock(0) == pBlock;
    CKvPage* ownPage = pBlock->m_pPage;
    const CKvBlock* previous = nullptr;
    if (ownPage) {
        for (auto& block : ownPage->m_arrBlock) {
            if (block.get() == pBlock) break;
            previous = block.get();
        }
    }
    const bool firstOnPage = ownPage && !previous;
    const int sp = m_nLineSpace;
    auto topLine = [sp](const CKvBlock& block) {
        // rowY is the bottom line of a staff: block top 200, row 40, five lines and a line space
        // of 8 put the top line at 208.
        const int lines = block.GetStaffNum() > 0 ? block.GetStaff(0)->m_byLines : 5;
        return block.m_rcBlock.top + (block.m_arrStaffY.empty() ? 0 : block.rowY(0)) - (lines - 1) * sp;
    };

    pBlock->SetStaffPos(r, pt, bBackup);
    int gap = 0;
    // Measured after the move, so it is the new distance to the block above. It stays 0 when
    // another row was moved or nothing stands above on the page.
    if (r == 0 && previous) gap = topLine(*pBlock) - (previous->m_rcBlock.top + previous->lastRowY());

    bool after = false;
    const CKvBlock* predecessor = nullptr;
    for (short p = std::max<short>(m_nCurPage, 0); p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        predecessor = nullptr;
        for (auto& owned : page->m_arrBlock) {
            CKvBlock* block = owned.get();
            if (block == pBlock) {
                after = true;
                predecessor = block;
                continue;
            }
            if (!after) {
                predecessor = block;
                continue;
            }
            owned->ObjectBackup(1);  // the live copy takes the slot
            block = owned.get();
            // Following blocks line up with the left edge of pBlock, except when pBlock opens the
            // score, since that one may have an indent of its own.
            const int dx = firstOfFirstPage ? 0 : pBlock->m_rcBlock.left - block->m_rcBlock.left;
            if (r != 0) {
                block->SetStaffPos(r, POINT{dx, pt.y}, bBackup);
            } else {
                if (dx != 0) block->SetMeasPos(0, POINT{dx, 0}, 0);
                if (predecessor && gap > 0) {
                    const int bottom = predecessor->m_rcBlock.top + predecessor->lastRowY();
                    // Repeats the gap below the predecessor, which is already in its final place:
                    // bottom 500, gap 60 and a top line at 540 shift the block by 20.
                    block->m_rcBlock.OffsetRect(0, bottom + gap - topLine(*block));
                } else if (!predecessor && page != ownPage && firstOnPage) {
                    block->m_rcBlock.OffsetRect(0, pt.y);
                }
                block->UpdateMeasXY(1, 1, bBackup);
            }
            predecessor = block;
        }
    }
    if (CKvCtrlTool::m_fIsAutoBlockCount && !pBlock->isOssia()) {
        const long first = pBlock->m_nFirstMeas;
        if (r != 0) {
            AutoSetBlockCount(static_cast<int>(first), -1);
        } else {
            // blockDistance_ counts line spaces and is scaled here, while a gap read from the
            // blocks is already in their coordinates.
            const int distance = gap > 0 ? gap : (m_pFileInfo ? m_pFileInfo->blockDistance_ : 0) * sp;
            AutoSetBlockCountByParm(m_pFileInfo ? m_pFileInfo->firstLength_ : 0, distance, static_cast<int>(first), -1);
        }
    }
    m_bChanged = 1;
    return 1;
}
