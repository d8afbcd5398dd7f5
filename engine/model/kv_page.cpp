/*
 * Keeps the contents of one score page: it places, adopts, moves and removes blocks, holds the
 * page symbols, finds blocks and measures by point or by pointer, and applies margin changes.
 * Block rectangles are relative to the corner of m_rcPage, so positions pass from page to block by
 * subtracting the block's corner. New blocks take their top from nextBlockTop, which measures the
 * last normal block and the layout settings reached through m_pDoc. Lookups and margin changes run
 * over both block lists through forEachBlock, normal blocks first. The adding methods take
 * ownership of the raw pointer they get and delete the object when the list cannot grow.
 */
#include "engine/model/kv_page.h"

#include <new>

#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

// Every block, then every ossia block.
template <typename Fn>
void forEachBlock(CKvPage& page, Fn fn) {
    // The walk has no early exit, so lookups keep their first hit by testing it in the callback;
    // where a normal and an ossia block overlap, the normal one wins.
    for (auto& block : page.m_arrBlock) fn(*block);
    for (auto& block : page.m_arrOssiaBlock) fn(*block);
}

// Rebuilds the boundaries of a block so that its total width shrinks by d (grows for a negative d).
void narrowBlock(CKvBlock& block, short d) {
    const int n = block.m_nMeasNum;
    // n measures need n + 1 boundaries; a block without them is left as it is.
    if (n <= 0 || static_cast<int>(block.m_arrMeasX.size()) < n + 1) return;
    // The widths are taken before the loop below, because it overwrites the boundaries in place
    // and each new one builds on its already moved left neighbour.
    std::vector<int> widths(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        widths[static_cast<std::size_t>(i)] =
            block.m_arrMeasX[static_cast<std::size_t>(i + 1)] - block.m_arrMeasX[static_cast<std::size_t>(i)];
    // Division truncates toward zero and r carries the sign of d, so the parts always add up to d.
    // With n = 4, d = 10 gives q = 2, r = 2 and the measures lose 2, 2, 2, 4; d = -3 gives q = 0
    // and the first three grow by one unit each.
    const int q = d / n;
    const int r = d % n;
    const int sign = d < 0 ? -1 : 1;
    const int shrinkCount = d < 0 ? -d : d;
    for (int i = 1; i <= n; ++i) {
        int s = 0;
        if (q != 0) s = i < n ? q : q + r;
        else if (i <= shrinkCount) s = sign;  // |d| below n: one unit off each of the first |d| measures
        block.m_arrMeasX[static_cast<std::size_t>(i)] = platform::wrapU16(
            block.m_arrMeasX[static_cast<std::size_t>(i - 1)] + widths[static_cast<std::size_t>(i - 1)] - s);
    }
    block.UpdateMeasXY(1, 0, 1);
}

// Compares measure pointers row by row over the measure range the block displays. Empty rows and
// rows with too few measures are passed over; row is written on a hit and otherwise left alone.
bool showsMeas(CKvBlock& block, const CKvMeas* meas, short* row) {
    for (short r = 0; r < block.GetStaffNum(); ++r) {
        CKvStaff* staff = block.m_pStaffArray->GetAt(r);
        if (!staff) continue;
        for (int j = 0; j < block.m_nMeasNum; ++j) {
            const LONG index = static_cast<LONG>(block.m_nFirstMeas) + j;
            if (index < staff->GetMeasNum() && staff->GetMeas(index) == meas) {
                if (row) *row = r;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

CKvPage::CKvPage() = default;

CKvPage::CKvPage(CKvFileInfo* /*pInfo*/) {}

CKvPage::~CKvPage() {
    // The picture lists hold raw pointers, so the vectors' own destruction would not free the
    // pictures.
    deletePictures();
    m_arrBlock.clear();
    m_arrOssiaBlock.clear();
    m_arrMsg.clear();
}

void CKvPage::DeleteBackupData() {
    delete static_cast<CKvPage*>(m_pCurBackup);
    // Resetting the pointer makes a second call harmless, since deleting null does nothing.
    m_pCurBackup = nullptr;
}

CKvFileInfo* CKvPage::fileInfo() const { return quorbel::pageDocFileInfo(m_pDoc); }

int CKvPage::Create(CKvFileInfo* pInfo) {
    // Without page geometry the rectangle keeps its old value and the result is still 1.
    if (!pInfo) return 1;
    m_rcPage.SetRect(pInfo->leftMargin_, pInfo->topMargin_, pInfo->leftMargin_ + pInfo->usableWidth_,
                     pInfo->topMargin_ + pInfo->usableHeight_);
    return 1;
}

CKvBlock* CKvPage::GetBlock(short i) const {
    if (i < 0) throw quorbel::InvalidArgument("CKvPage::GetBlock: negative index");
    if (i >= GetBlockNum()) return nullptr;
    return m_arrBlock[static_cast<std::size_t>(i)].get();
}

CKvBlock* CKvPage::GetOssiaBlock(short i) const {
    if (i < 0) throw quorbel::InvalidArgument("CKvPage::GetOssiaBlock: negative index");
    if (i >= GetOssiaBlockNum()) return nullptr;
    return m_arrOssiaBlock[static_cast<std::size_t>(i)].get();
}

short CKvPage::AddOssiaBlock(CKvBlock* pBlock) {
    if (!pBlock) return GetOssiaBlockNum();
    try {
        m_arrOssiaBlock.emplace_back(pBlock);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        // The slot was never made, so pBlock still has no owner here. The caller sees an unchanged
        // count and must not use the pointer again.
        delete pBlock;
        return GetOssiaBlockNum();
    }
    pBlock->m_pPage = this;
    pBlock->m_nBlockType = CKvBlock::kOssiaBlock;
    return GetOssiaBlockNum();
}

CKvBlock* CKvPage::AddBlock(CKvSystem* pSystem, LONG nFirst, LONG nCount, POINT pos, int nIndent) {
    std::unique_ptr<CKvBlock> block;
    try {
        block = std::make_unique<CKvBlock>();
        block->m_nIndent = platform::wrapU16(nIndent);
        // When Create fails, the local unique_ptr frees the half-built block and the page's list
        // is unchanged.
        if (!block->Create(this, pos, pSystem, nFirst, platform::wrap16(nCount))) return nullptr;
        if (const CKvFileInfo* info = fileInfo()) block->m_nMeasCapacity = info->measPerBlock_;
        m_arrBlock.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    return m_arrBlock.back().get();
}

int CKvPage::nextBlockTop(int extra) const {
    const CKvFileInfo* info = fileInfo();
    // An empty page ignores extra. Otherwise, with a last block at top 100, a last row at 300,
    // distance 10, line space 8 and extra 1, the new top is 100 + 300 + 80 + 1 = 481.
    if (m_arrBlock.empty()) return info ? info->firstLength_ : 0;
    const CKvBlock& last = *m_arrBlock.back();
    const int distance = info ? info->blockDistance_ : 0;
    return last.m_rcBlock.top + last.lastRowY() + distance * quorbel::pageDocLineSpace(m_pDoc) + extra;
}

CKvBlock* CKvPage::AddBlock(CKvSystem* pSystem, LONG nFirst, LONG nCount) {
    constexpr int kFirstBlockLeft = 1;
    const POINT pos{m_arrBlock.empty() ? kFirstBlockLeft : m_arrBlock.back()->m_rcBlock.left, nextBlockTop(1)};
    return AddBlock(pSystem, nFirst, nCount, pos, 0);
}

short CKvPage::AddBlock(CKvBlock* pBlock, int bKeepPos) {
    if (!pBlock) return GetBlockNum();
    if (!bKeepPos) {
        // Must run before the block joins the list, or nextBlockTop would measure pBlock itself.
        // Only the vertical position changes.
        const int top = nextBlockTop(0);
        pBlock->m_rcBlock.OffsetRect(0, top - pBlock->m_rcBlock.top);
    }
    pBlock->m_pPage = this;
    if (const CKvFileInfo* info = fileInfo()) pBlock->m_nMeasCapacity = info->measPerBlock_;
    try {
        m_arrBlock.emplace_back(pBlock);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        delete pBlock;
    }
    return GetBlockNum();
}

short CKvPage::RemoveBlock(short i) {
    if (i < 0 || i >= GetBlockNum()) throw quorbel::InvalidArgument("CKvPage::RemoveBlock: index out of range");
    auto& slot = m_arrBlock[static_cast<std::size_t>(i)];
    if (!slot) return -1;
    // A true result means the block must outlive its slot, so the page gives up ownership first;
    // otherwise the erase deletes it.
    if (quorbel::pageDocKeepRemovedBlock(m_pDoc, slot.get())) static_cast<void>(slot.release());
    m_arrBlock.erase(m_arrBlock.begin() + i);
    return GetBlockNum();
}

int CKvPage::MoveBlock(CKvBlock* pBlock, int nStaff, POINT delta) {
    std::size_t index = 0;
    while (index < m_arrBlock.size() && m_arrBlock[index].get() != pBlock) ++index;
    // Only normal blocks are searched, so an ossia block gives 0.
    if (index == m_arrBlock.size()) return 0;
    pBlock->ObjectBackup(1);  // the live copy takes the slot
    // The index stays valid across the backup but the pointer does not: from here on the edits
    // must reach the block now in the slot.
    pBlock = m_arrBlock[index].get();
    if (!pBlock->SetStaffPos(static_cast<short>(nStaff), delta, 1)) return 0;
    if (delta.x != 0) pBlock->m_rcBlock.OffsetRect(delta.x, 0);
    // Moving row 0 shifts the whole block, while another row moves inside it. The blocks below
    // follow by delta.y in both cases, but never by delta.x.
    if (nStaff == 0) pBlock->m_rcBlock.OffsetRect(0, delta.y);
    for (std::size_t k = index + 1; k < m_arrBlock.size(); ++k) {
        m_arrBlock[k]->m_rcBlock.OffsetRect(0, delta.y);
        m_arrBlock[k]->UpdateMeasXY(1, 0, 1);
    }
    return 1;
}

void CKvPage::UpdateMeasXY() {
    forEachBlock(*this, [](CKvBlock& block) { block.UpdateMeasXY(1, 0, 1); });
}

CKvBlock* CKvPage::GetBlockFromPoint(POINT pt, POINT* pRel) {
    CKvBlock* found = nullptr;
    forEachBlock(*this, [&](CKvBlock& block) {
        if (!found && block.m_rcBlock.PtInRect(pt)) found = &block;
    });
    // pRel is written only on a hit.
    if (found && pRel) *pRel = POINT{pt.x - found->m_rcBlock.left, pt.y - found->m_rcBlock.top};
    return found;
}

CKvMeas* CKvPage::GetMeasFromPoint(POINT pt, POINT* pRel) {
    CKvMeas* found = nullptr;
    forEachBlock(*this, [&](CKvBlock& block) {
        // The point goes in unshifted, unlike in the GetCtrlPointed lookups below, which subtract
        // the block's corner first.
        if (!found) found = block.GetMeasFromPoint(pt, pRel, nullptr, nullptr);
    });
    return found;
}

CKvBlock* CKvPage::GetBlockOfMeas(CKvMeas* pMeas, short* pStaff) {
    CKvBlock* found = nullptr;
    short row = -1;
    forEachBlock(*this, [&](CKvBlock& block) {
        // The null test also keeps a null pMeas from matching a null returned by GetMeas.
        if (!found && pMeas && showsMeas(block, pMeas, &row)) found = &block;
    });
    if (pStaff) *pStaff = found ? row : -1;
    return found;
}

CRect CKvPage::MeasRectToPageRect(CKvMeas* pMeas, CRect rc) {
    const CKvBlock* block = GetBlockOfMeas(pMeas, nullptr);
    if (!block) return CRect();
    // Adds both origins: a left of 10 in a block at 50 on a page area starting at 100 becomes 160.
    // A measure shown by no block yields a default rectangle instead.
    rc.OffsetRect(block->m_rcBlock.left + m_rcPage.left, block->m_rcBlock.top + m_rcPage.top);
    return rc;
}

CKvBlock* CKvPage::GetCtrlPointedStaff(POINT pt, short* pStaff) {
    CKvBlock* found = nullptr;
    forEachBlock(*this, [&](CKvBlock& block) {
        if (found) return;
        const short row = block.GetCtrlPointedStaff(POINT{pt.x - block.m_rcBlock.left, pt.y - block.m_rcBlock.top});
        // Row 0 is a valid hit; negative means none. On a miss pStaff stays untouched, whereas
        // GetBlockOfMeas sets it to -1.
        if (row >= 0) {
            found = &block;
            if (pStaff) *pStaff = row;
        }
    });
    return found;
}

CKvBlock* CKvPage::GetCtrlPointedMeas(POINT pt, short* pMeas, short* pStaff) {
    CKvBlock* found = nullptr;
    forEachBlock(*this, [&](CKvBlock& block) {
        if (found) return;
        short row = -1;
        const short index =
            block.GetCtrlPointedMeas(POINT{pt.x - block.m_rcBlock.left, pt.y - block.m_rcBlock.top}, &row);
        if (index >= 0) {
            found = &block;
            if (pMeas) *pMeas = index;
            if (pStaff) *pStaff = row;
        }
    });
    return found;
}

short CKvPage::AddMsg(CKvMsg* pMsg) {
    if (!pMsg) return -1;
    try {
        m_arrMsg.emplace_back(pMsg);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        // Ownership passed with the call, so the symbol is freed here and the caller must drop its
        // pointer.
        delete pMsg;
        return -1;
    }
    pMsg->m_pPage = this;
    pMsg->m_nParentType = ObjType::PageSymbolParent;
    return static_cast<short>(GetMsgNum() - 1);
}

short CKvPage::InsertMsg(short i, CKvMsg* pMsg) {
    if (!pMsg) return -1;
    // An index equal to the count appends. When this throws, pMsg has not been taken over and
    // still belongs to the caller.
    if (i < 0 || i > GetMsgNum()) throw quorbel::InvalidArgument("CKvPage::InsertMsg: index out of range");
    try {
        m_arrMsg.emplace(m_arrMsg.begin() + i, pMsg);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        delete pMsg;
        return -1;
    }
    pMsg->m_pPage = this;
    pMsg->m_nParentType = ObjType::PageSymbolParent;
    return i;
}

CKvMsg* CKvPage::GetMsg(short i) const {
    if (i < 0 || i >= GetMsgNum()) throw quorbel::InvalidArgument("CKvPage::GetMsg: index out of range");
    return m_arrMsg[static_cast<std::size_t>(i)].get();
}

void CKvPage::RemoveMsg(short i) {
    if (i < 0 || i >= GetMsgNum()) throw quorbel::InvalidArgument("CKvPage::RemoveMsg: index out of range");
    // Erasing the slot deletes the symbol, so pointers obtained from GetMsg for it become invalid,
    // and later symbols move down one index.
    m_arrMsg.erase(m_arrMsg.begin() + i);
}

short CKvPage::GetImageMsgNum(int bBack) const {
    return static_cast<short>(bBack ? m_arrImageBack.size() : m_arrImageFront.size());
}

CKvImageMsg* CKvPage::GetImageMsg(short i, int bBack) const {
    if (i < 0) return nullptr;
    const auto& list = bBack ? m_arrImageBack : m_arrImageFront;
    if (i >= static_cast<short>(list.size())) throw quorbel::InvalidArgument("CKvPage::GetImageMsg: index out of range");
    return list[static_cast<std::size_t>(i)];
}

void CKvPage::SetTopMargin(short d) {
    // Block rectangles are relative to this corner, so the blocks move with it without being
    // changed themselves.
    m_rcPage.top += d;
    forEachBlock(*this, [](CKvBlock& block) { block.UpdateMeasXY(0, 0, 0); });
}

void CKvPage::SetDownMargin(short d) {
    m_rcPage.bottom += d;
    forEachBlock(*this, [](CKvBlock& block) { block.UpdateMeasXY(0, 0, 0); });
}

void CKvPage::narrowBlocks(short d) {
    // Each block loses the full d, not a share of it, because blocks lie below one another and
    // each spans its own width.
    forEachBlock(*this, [d](CKvBlock& block) { narrowBlock(block, d); });
}

void CKvPage::SetLeftMargin(short d) {
    if (d == 0) return;
    // Narrowing by the amount the left edge moves in keeps each block's right end in place on the
    // page.
    narrowBlocks(d);
    m_rcPage.left += d;
}

void CKvPage::SetRightMargin(short d) {
    if (d == 0) return;
    narrowBlocks(d);
    m_rcPage.right -= d;
}

void CKvPage::SetMargin(short top, short bottom, short left, short right) {
    // Left and right are spread separately, so rounding differs from one combined change: with 4
    // measures, 3 and 3 take 2, 2, 2, 0, while a single 6 would take 1, 1, 1, 3.
    SetLeftMargin(left);
    SetRightMargin(right);
    SetTopMargin(top);
    SetDownMargin(bottom);
}
