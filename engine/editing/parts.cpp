// Parts: a new document filled with deep copies of some staves of a score, laid out on the score's pages;
// the page and block layout copies it uses; the staff left indent of a range of pages; the page layout
// commands on one page (BlockCenterFit).
#include <algorithm>
#include <new>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Fills an empty document with a part. ExtractPart deep-copies the staves chosen by a mask into
// one new system, cuts links that lead out of the part, rebuilds pages and blocks over the copied
// staves, and finally adds page symbols or removes texts as the flags say. The order matters:
// links can be judged only once all staves are in the new system's map, and blocks take their
// staves from that system. The rest works on pages already laid out: a left indent passed from
// document to page to block, and page commands that snapshot a block before changing it.
constexpr std::uint8_t kPartSystemKind = 5;
constexpr int kMaskWordBits = 32;
// Bits of ExtractPart's dwFlags. The two keep bits act by their absence: with dwFlags 0 no page
// symbols are copied, the measures lose their multi-line texts and the other texts are detached.
constexpr unsigned long kPageSymbols = 0x0001;
constexpr unsigned long kKeepTexts = 0x0010;
constexpr unsigned long kKeepMultiLineTexts = 0x0100;
constexpr unsigned long kOneBlockPerPage = 0x1000;

bool maskHas(const unsigned long (&words)[4], int staff) {
    const int word = std::min(staff / kMaskWordBits, 3);
    return (words[word] >> (staff % kMaskWordBits)) & 1u;
}

bool isTieOrSlur(const CKvMsg& msg) { return msg.m_nKind == MsgKind::Tie || msg.m_nKind == MsgKind::Slur; }

// A staff copy keeps the ids of ties and slurs that reach a staff left out of the part; in the part's map
// such an id names nothing or another symbol. Every tie and slur must be owned by its start note and listed
// by its end note; whatever does not hold that is cut.
void cutForeignLinks(CKvSystem& system, CKvObject& container) {
    const auto* note = dynamic_cast<const CKvMsg*>(&container);
    const std::uint32_t id = note ? note->m_dwMsgID : 0;
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        const tagKvHANDLE handle = container.m_arrHandle[static_cast<std::size_t>(i)];
        CKvMsg* msg = container.GetMsg(i);
        if (!msg) {
            // Stepping back retries the same index, so the loop counts on GetMsg taking a handle
            // it cannot resolve out of the list.
            --i;
            continue;
        }
        if (handle.flag != 1) {
            // A handle whose flag is not 1 only refers to a symbol owned elsewhere. It stays if it
            // names a measure tuplet, or a tie or slur ending at this note, m_nStem being the id
            // of the end note. Any other reference, such as an id that now names a different
            // symbol, is dropped.
            const bool endOfIt = note && isTieOrSlur(*msg) && static_cast<std::uint32_t>(msg->m_nStem) == id;
            if (msg->m_nKind == MsgKind::MeasTuplet || endOfIt) continue;
            container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
            --i;
            continue;
        }
        if (isTieOrSlur(*msg)) {
            // Both ends must agree: the end note named by m_nStem has to list this symbol by a
            // flag 0 handle, and m_dwLinkID has to be the owner's id. If note 12 owns a tie whose
            // end note 30 was left out, id 30 finds nothing, or a symbol that does not list the
            // tie, and the tie goes.
            CKvMsg* end = system.GetMsgFromMap(static_cast<std::uint32_t>(msg->m_nStem));
            const bool listed = end && std::any_of(end->m_arrHandle.begin(), end->m_arrHandle.end(), [&](const tagKvHANDLE& h) {
                                    return h.flag == 0 && h.id == msg->m_dwMsgID;
                                });
            if (!listed || msg->m_dwLinkID != id) {
                container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
                system.RemoveMsgFromMap(msg->m_dwMsgID);
                --i;
                continue;
            }
        }
        cutForeignLinks(system, *msg);
    }
}

// Texts (lyrics) detached from the symbol or measure that holds them; they stay in the map.
void detachTexts(CKvSystem& system) {
    // The map is walked rather than the staves, so a text at any depth is reached and its holder
    // found through m_pParent.
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id) {
        CKvMsg* msg = system.GetMsgFromMap(id);
        if (!msg || msg->m_nKind != MsgKind::Text || !msg->m_pParent) continue;
        std::erase_if(msg->m_pParent->m_arrHandle, [&](const tagKvHANDLE& h) { return h.id == id; });
    }
}

// The block snapshot's live copy (the block itself when recording is off).
CKvBlock* snapshotBlock(CKvBlock& block) {
    block.ObjectBackup(1);
    auto* live = dynamic_cast<CKvBlock*>(block.m_pCurBackup);
    return live && live->IsCurrentObj() ? live : &block;
}

}  // namespace

int CKvDoc::ExtractPart(CKvDoc* pTarget, int n, unsigned long dwMask0, unsigned long dwMask1, unsigned long dwMask2,
                        unsigned long dwMask3, unsigned long dwFlags) {
    CKvSystem* source = mainSystem();
    if (n < 1 || !source || source->GetStaffNum() == 0) return 0;
    const unsigned long mask[4] = {dwMask0, dwMask1, dwMask2, dwMask3};
    // A target that already holds a score, or a mask that chooses no staff, is refused before anything is
    // made.
    if (!pTarget || pTarget == this || !pTarget->m_arrSystem.empty()) return 0;
    bool any = false;
    for (short i = 0; i < source->GetStaffNum(); ++i) any = any || maskHas(mask, i);
    if (!any) return 0;

    auto* part = new (std::nothrow) CKvSystem;
    if (!part) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    part->m_pDoc = pTarget;
    part->Initialize(part, kPartSystemKind);
    try {
        // From a successful emplace_back on, the target owns the part. A later failure returns 0
        // and leaves what was built so far in the target, which is then no longer empty and would
        // be refused by another call.
        pTarget->m_arrSystem.emplace_back(part);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        delete part;
        return 0;
    }
    part->m_nTimeBase = source->m_nTimeBase;
    pTarget->m_pHitBeam = nullptr;
    pTarget->m_pHitChord = nullptr;
    pTarget->m_nScoreFontSize = m_nScoreFontSize;
    pTarget->m_nStaffHeight = m_nStaffHeight;
    pTarget->m_nLineSpace = m_nLineSpace;
    pTarget->m_nStaffHeight78 = m_nStaffHeight78;
    CKvFileInfo& to = *pTarget->m_pFileInfo;
    const CKvFileInfo& from = *m_pFileInfo;
    to.blocksPerPage_ = from.blocksPerPage_;
    to.measPerBlock_ = from.measPerBlock_;
    to.leftMargin_ = from.leftMargin_;
    to.rightMargin_ = from.rightMargin_;
    to.topMargin_ = from.topMargin_;
    to.bottomMargin_ = from.bottomMargin_;
    to.secondLength_ = from.secondLength_;
    to.firstLength_ = from.firstLength_;
    to.blockDistance_ = from.blockDistance_;
    to.staffDistance_ = from.staffDistance_;
    to.reserved_[0] = from.reserved_[0];
    to.reserved_[1] = from.reserved_[1];
    to.usableWidth_ = from.usableWidth_;
    to.usableHeight_ = from.usableHeight_;

    for (short i = 0; i < source->GetStaffNum(); ++i) {
        if (!maskHas(mask, i)) continue;
        auto* staff = new (std::nothrow) CKvStaff;
        if (!staff) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        staff->Initialize(part, ObjType::Staff);
        staff->m_nParentType = part->m_nObjType;
        staff->m_pParent = part;
        try {
            part->m_pStaffArray->Add(staff);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            delete staff;
            return 0;
        }
        // The staff is filled only after the array holds it, so a failed copy needs no delete
        // here, unlike a failed Add.
        if (!staff->CreateFrom(source->GetStaff(i))) return 0;
    }
    // A second pass, because a tie, a slur or an up or down list may name a symbol of a staff that
    // is copied later; during the first pass a good link would look broken.
    for (CKvStaff* staff : part->m_pStaffArray->items())
        for (const auto& meas : staff->measures()) {
            cutForeignLinks(*part, *meas);
            std::erase_if(meas->m_arrUpList, [&](std::uint32_t id) { return !part->GetMsgFromMap(id); });
            std::erase_if(meas->m_arrDownList, [&](std::uint32_t id) { return !part->GetMsgFromMap(id); });
        }

    // Comes after the staves: each copied block takes in the staves the main system has at this
    // moment.
    if (!pTarget->CopyPageLayoutFrom(this)) return 0;
    if (dwFlags & kOneBlockPerPage) pTarget->SetAllPageBlockCount(1);
    if (dwFlags & kPageSymbols) {
        // Symbols go by page index to the pages both documents have. With 3 source pages and 6 in
        // the part, pages 0 to 2 receive them.
        for (short p = 0; p < GetPageNum() && p < pTarget->GetPageNum(); ++p) {
            CKvPage* page = GetPage(p);
            for (const auto& symbol : page->m_arrMsg)
                if (symbol) pTarget->AddMsg(pTarget->GetPage(p), symbol.get(), 1, 1);
        }
    }
    if (!(dwFlags & kKeepMultiLineTexts)) {
        for (CKvStaff* staff : part->m_pStaffArray->items())
            for (const auto& meas : staff->measures())
                for (short i = 0; i < meas->GetMsgNum(); ++i) {
                    CKvMsg* msg = meas->GetMsg(i);
                    if (!msg) {
                        --i;
                        continue;
                    }
                    if (msg->m_nKind != MsgKind::MultiLineText) continue;
                    meas->RemoveMsgAt(i);
                    --i;
                }
    }
    if (!(dwFlags & kKeepTexts)) detachTexts(*pTarget->m_arrSystem.front());

    pTarget->m_nCurPage = pTarget->m_nCurBlock = pTarget->m_nCurSystem = 0;
    pTarget->m_nCurStaff = pTarget->m_nCurMeas = 0;
    pTarget->m_wCaretMeasNo = 1;
    // Each current pointer depends on the one before: a first page without blocks leaves block,
    // staff and measure null, while the indexes stay 0. The measure is the first one the block
    // shows, which need not be measure 0.
    pTarget->m_pCurPage = pTarget->GetPageNum() > 0 ? pTarget->GetPage(0) : nullptr;
    pTarget->m_pCurBlock =
        pTarget->m_pCurPage && pTarget->m_pCurPage->GetBlockNum() > 0 ? pTarget->m_pCurPage->GetBlock(0) : nullptr;
    pTarget->m_pCurSystem = part;
    pTarget->m_pCurStaff =
        pTarget->m_pCurBlock && pTarget->m_pCurBlock->GetStaffNum() > 0 ? pTarget->m_pCurBlock->GetStaff(0) : nullptr;
    pTarget->m_pCurMeas = pTarget->m_pCurStaff ? pTarget->m_pCurStaff->GetMeas(pTarget->m_pCurBlock->m_nFirstMeas)
                                               : nullptr;
    pTarget->m_bChanged = 1;
    return 1;
}

int CKvDoc::CopyPageLayoutFrom(CKvDoc* pSource) {
    if (!mainSystem() || !pSource) return 0;
    // The old pages go first, so pSource must be another document. Pages added before a failure
    // stay.
    deletePages();
    for (short p = 0; p < pSource->GetPageNum(); ++p) {
        const CKvPage* from = pSource->GetPage(p);
        auto* page = new (std::nothrow) CKvPage;
        if (!page) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        // Needed before CopyBlockLayoutFrom, which throws when the page has no document with a
        // system.
        page->m_pDoc = this;
        page->m_rcPage = from->m_rcPage;
        if (!page->CopyBlockLayoutFrom(const_cast<CKvPage*>(from))) {
            delete page;
            return 0;
        }
        if (!AddPage(page)) return 0;
    }
    return 1;
}

int CKvPage::CopyBlockLayoutFrom(CKvPage* pSource) {
    if (!m_pDoc || m_pDoc->m_arrSystem.empty())
        throw quorbel::InvalidArgument("CKvPage::CopyBlockLayoutFrom: the document has no system");
    CKvSystem* system = m_pDoc->m_arrSystem.front().get();
    if (!system || !pSource) return 0;
    for (const auto& from : pSource->m_arrBlock) {
        if (!from) continue;
        auto* block = new (std::nothrow) CKvBlock;
        if (!block) continue;
        block->m_pPage = this;
        block->m_pSystem = system;
        block->m_nFirstMeas = from->m_nFirstMeas;
        block->m_nMeasNum = from->m_nMeasNum;
        block->m_nMeasCapacity = from->m_nMeasCapacity;
        block->m_nIndent = from->m_nIndent;
        block->m_nBlockType = from->m_nBlockType;
        block->m_rcBlock = from->m_rcBlock;
        // The staves come from this document's first system, not from the source block, so a part
        // of two staves gets two-staff blocks whatever the source block held.
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (block->AddStaff(system->GetStaff(s)) < 0) {
                delete block;
                return 0;
            }
        block->m_arrMeasX = from->m_arrMeasX;
        block->UpdateMeasXY(1, 0, 1);
        try {
            m_arrBlock.emplace_back(block);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            delete block;
            return 0;
        }
    }
    return 1;
}

void CKvDoc::UpdateStaffLeftIndent(int nScope, int nValue) {
    m_bChanged = 1;
    const short pages = GetPageNum();
    for (short p = 0; p < pages; ++p) {
        bool chosen = false;
        // Page indexes start at 0, so scope 1 takes pages 0, 2, 4 (the first, third and fifth) and
        // scope 2 takes pages 1, 3, 5. Any other scope changes no indent, though m_bChanged is set
        // already.
        switch (nScope) {
        case -1: chosen = m_pCurPage && GetPage(p) == m_pCurPage; break;
        case 0: chosen = true; break;
        case 1: chosen = p % 2 == 0; break;
        case 2: chosen = p % 2 == 1; break;
        default: break;
        }
        if (chosen) GetPage(p)->UpdateStaffLeftIndent(nValue);
    }
}

void CKvPage::UpdateStaffLeftIndent(int nValue) {
    for (auto& block : m_arrBlock)
        if (block) block->UpdateStaffLeftIndent(nValue);
}

void CKvPage::BlockCenterFit(short nMode) {
    if (m_pDoc) m_pDoc->ResetBackup();
    switch (nMode) {
    case 0:
        for (std::size_t k = 0; k < m_arrBlock.size(); ++k) {
            CKvBlock* block = snapshotBlock(*m_arrBlock[k]);
            // Moves the block sideways without changing its width: a left edge at 40 is shifted by
            // 1 - 40 = -39 and lands on 1.
            block->m_rcBlock.OffsetRect(1 - block->m_rcBlock.left, 0);
        }
        break;
    case 1:
        OrderBlockSpace();
        break;
    case 2: {
        const CKvFileInfo* info = quorbel::pageDocFileInfo(m_pDoc);
        // The stored staff distance counts line spaces: 6 with a line space of 8 gives a gap of
        // 48. Without file info the gap is 0.
        const int gap = (info ? info->staffDistance_ : 0) * quorbel::pageDocLineSpace(m_pDoc);
        for (std::size_t k = 0; k < m_arrBlock.size(); ++k)
            snapshotBlock(*m_arrBlock[k])->StaffSpaceOrder(static_cast<short>(gap));
        break;
    }
    case 3:
        for (std::size_t k = 0; k < m_arrBlock.size(); ++k) snapshotBlock(*m_arrBlock[k])->InitMeasPos();
        break;
    default:
        break;
    }
}
