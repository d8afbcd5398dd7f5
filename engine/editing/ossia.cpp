// Ossia blocks: a small extra staff (an ossia staff of the system) shown by a block of type 2 placed freely
// on a page. Its measures start as copies of a range of a normal staff (CKvMeas::CreateFromEqually).
//
// Ties, slurs and measure tuplets are carried into the ossia only when both of their notes were copied: a
// half-copied tie would name a note of the normal staff that does not list it, and cutting it from the
// ossia would then change the normal staff.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/editing/undo_history.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/engine_globals.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::int16_t kOssiaChordDistance = 20;  // chord symbols above an ossia's top line (logical units)
constexpr std::size_t kStaffHeadBytes = 66;         // the head of drum and own-clef staves
constexpr std::uint32_t kAfterPos = 0x01;            // InsertMeasuresInOssia: after the measure, not before

// These kinds name two notes by id, the start in m_dwLinkID and the end in m_nStem, which is why
// relinkCopies treats them apart.
bool isTieLike(const CKvMsg& msg) {
    return msg.m_nKind == MsgKind::Tie || msg.m_nKind == MsgKind::Slur || msg.m_nKind == MsgKind::MeasTuplet;
}

// For these staff types InsertOssia also copies the staff head, provided the source holds at least
// kStaffHeadBytes.
bool copiesHead(std::uint8_t staffType) { return staffType == 2 || staffType == 3 || staffType == 4; }

// Maps source ids to copy ids and is shared by the whole engine. copyOwned fills it and
// relinkCopies reads it; InsertOssia empties it before and after, so that ids from an earlier copy
// are not taken for this one.
auto& copyMap() { return quorbel::engineContext().globals.copiedIdMap; }

// Returns null when memory runs out. A chord symbol must match in both kind and class; everything
// else becomes a plain CKvMsg.
CKvMsg* newEquallyLike(const CKvMsg& src) {
    if (src.m_nKind == MsgKind::ChordSymbol && dynamic_cast<const CChordSymbol*>(&src))
        return new (std::nothrow) CChordSymbol;
    return new (std::nothrow) CKvMsg;  // a bitmap symbol becomes a plain symbol
}

// Copies the owned symbols under src into dst (new ids); references are kept as they are.
bool copyOwned(CKvObject& src, CKvObject& dst, CKvSystem& system, std::unordered_map<const CKvMsg*, CKvMsg*>& made) {
    for (short i = 0; i < src.GetMsgNum(); ++i) {
        const tagKvHANDLE handle = src.m_arrHandle[static_cast<std::size_t>(i)];
        CKvMsg* sub = src.GetMsg(i);
        if (!sub) {
            --i;
            continue;
        }
        // Flag 1 marks a symbol the container owns. Other handles are references and keep the
        // source id for now, since their target may not have been copied yet.
        if (handle.flag != 1) {
            dst.m_arrHandle.push_back(handle);
            continue;
        }
        CKvMsg* copy = newEquallyLike(*sub);
        if (!copy) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return false;
        }
        *copy = *sub;
        // The assignment above goes through the base type, so a chord symbol needs CreateFrom for
        // what its own class adds.
        if (auto* chord = dynamic_cast<CChordSymbol*>(copy)) chord->CreateFrom(sub);
        copy->m_bSelected = 0;
        // The id is cleared first and then given anew by the system's map, so the copy never
        // registers under the source's id.
        copy->m_dwMsgID = 0;
        copy->m_pSystem = &system;
        copy->m_pParent = &dst;
        copy->m_nParentType = dst.m_nObjType;
        // The recursion below fills this list with new ids; handles left from the assignment would
        // stand beside them and name the source's children.
        copy->m_arrHandle.clear();
        copy->m_dwMsgID = system.AddMsgToMap(copy);
        // Two records of the same pair: ids for the handles and tie ends that relinkCopies
        // translates, pointers for the main notes that CreateFromEqually redirects.
        copyMap()[sub->m_dwMsgID] = copy->m_dwMsgID;
        made[sub] = copy;
        dst.m_arrHandle.push_back(tagKvHANDLE{copy->m_dwMsgID, 1});
        if (!copyOwned(*sub, *copy, system, made)) return false;
    }
    return true;
}

// An id without a copy comes back unchanged with found false, so each caller decides whether to
// keep or drop it.
std::uint32_t translated(std::uint32_t id, bool& found) {
    const auto it = copyMap().find(id);
    found = it != copyMap().end();
    return found ? static_cast<std::uint32_t>(it->second) : id;
}

// After every measure of an ossia was copied: references and tie ends follow the copies; ties and tuplet
// marks with a note outside the copy are dropped (see the top of the file).
void relinkCopies(CKvSystem& system, CKvObject& container) {
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        tagKvHANDLE& handle = container.m_arrHandle[static_cast<std::size_t>(i)];
        // References still hold their source id at this point, so the lookup finds the source
        // symbol and its kind before the id is translated.
        CKvMsg* msg = system.GetMsgFromMap(handle.id);
        if (!msg) {
            container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
            --i;
            continue;
        }
        // A reference now names the copy. Without one, a tie-like reference leaves the list, while
        // any other goes on naming the source symbol.
        if (handle.flag != 1) {
            bool found = false;
            handle.id = translated(handle.id, found);
            if (!found && isTieLike(*msg)) {
                container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
                --i;
            }
            continue;
        }
        if (isTieLike(*msg)) {
            bool startCopied = false;
            bool endCopied = false;
            // Both ends are looked up before either is written. A tie from note 100 to 101, copied
            // as 500 and 501, is relinked to 500 and 501; if only 100 was copied, the tie goes.
            const std::uint32_t start = translated(msg->m_dwLinkID, startCopied);
            const std::uint32_t end = translated(static_cast<std::uint32_t>(msg->m_nStem), endCopied);
            if (!startCopied || !endCopied) {
                // The tie was itself copied and registered, so it leaves both the handle list and
                // the system's map.
                container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
                system.RemoveMsgFromMap(msg->m_dwMsgID);
                --i;
                continue;
            }
            msg->m_dwLinkID = start;
            msg->m_nStem = static_cast<std::int32_t>(end);
        }
        for (std::uint32_t& grace : msg->m_arrGrace) {
            bool found = false;
            grace = translated(grace, found);
        }
        // Symbols inside chords and beam groups have handles and grace ids of their own, so the
        // walk goes down to each owned symbol that was kept.
        relinkCopies(system, *msg);
    }
}

void translateList(std::vector<std::uint32_t>& list) {
    for (std::uint32_t& id : list) {
        bool found = false;
        id = translated(id, found);
    }
}

// The page's ossia-block list loses block (recorded as removed in the open step, else deleted).
void removeOssiaBlock(CKvDoc& doc, CKvPage& page, CKvBlock* block) {
    auto& list = page.m_arrOssiaBlock;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.get() == block; });
    if (it == list.end()) return;
    // Ownership is taken out of the list before the entry is erased; otherwise the erase would
    // delete the block while it is still needed.
    std::unique_ptr<CKvBlock> owned = std::move(*it);
    list.erase(it);
    // The document's pointers are cleared first, because the block may be deleted when this
    // function returns.
    if (doc.m_pCurBlock == block) doc.m_pCurBlock = nullptr;
    if (doc.m_pCursorBlock == block) doc.m_pCursorBlock = nullptr;
    // A nonzero result means the undo step has taken the block, so the pointer lets go of it;
    // otherwise it deletes the block on return.
    if (doc.AddObj2BackupArray(BackupKind::BlockAddRemove, owned.get(), 0)) static_cast<void>(owned.release());
}

// Caret, cursor and hit context stop naming what an ossia removal took out.
void forgetStaff(CKvDoc& doc, const CKvStaff* staff) {
    // Reads the parent of the current and cursor measures, so forgetStaff must run while the staff
    // and its measures still exist.
    const auto inStaff = [&](const CKvMeas* meas) { return meas && meas->m_pParent == staff; };
    if (doc.m_pCurStaff == staff || inStaff(doc.m_pCurMeas)) {
        doc.m_pCurStaff = nullptr;
        doc.m_pCurMeas = nullptr;
    }
    if (doc.m_pCursorStaff == staff || inStaff(doc.m_pCursorMeas)) {
        doc.m_pCursorStaff = nullptr;
        doc.m_pCursorMeas = nullptr;
    }
    // Cleared in every case, without testing whether they lay in the removed staff.
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;
}

// Selection records that name a removed measure or block go.
void dropRecords(CKvDoc& doc, const void* gone) {
    // The array owns its records, so each match is deleted as well as erased. gone is only
    // compared as an address.
    auto& records = doc.m_pSelRectArray->items();
    for (std::size_t i = 0; i < records.size();) {
        tagSELRECT* record = records[i];
        if (record && (record->pMeas == gone || record->pBlock == gone)) {
            delete record;
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

bool mainStavesOnly = false;  // set by quorbel::MainStavesOnly

CKvBlock* selectedOssiaBlock(CKvDoc& doc) {
    // While a MainStavesOnly object lives, the ossia commands behave as if no ossia were selected.
    if (mainStavesOnly) return nullptr;
    CKvPage* page = doc.GetCurrentPage();
    return page ? page->GetSelOssiaBlock() : nullptr;
}

}  // namespace

// ---- copies -------------------------------------------------------------------------------------------------

int CKvMeas::CreateFromEqually(CKvMeas* pSource) {
    // The measure must already have its system, which InsertOssia sets beforehand. A return of 0
    // from the copying further down leaves the measure partly filled.
    if (!pSource || !m_pSystem) return 0;
    // Parent and parent type are saved because the assignment below may overwrite them; the copy
    // has to stay in the ossia staff. Only a measure without a parent takes over the source's.
    CKvObject* parent = m_pParent;
    const std::uint8_t parentType = m_nParentType;
    CKvSystem* system = pSource->m_pSystem ? pSource->m_pSystem : m_pSystem;
    m_arrHandle.clear();
    m_arrCtrlPoint.clear();
    CKvObject::operator=(*pSource);
    m_pSystem = system;
    m_pParent = parent ? parent : pSource->m_pParent;
    m_nParentType = parent ? parentType : pSource->m_nParentType;
    m_dwMsgID = pSource->m_dwMsgID;  // the ending end offset of a measure
    copyAllMeasureFields(*pSource);
    m_arrIter.clear();
    std::unordered_map<const CKvMsg*, CKvMsg*> made;
    if (!copyOwned(*pSource, *this, *system, made)) return 0;
    for (auto& [source, copy] : made) {
        // The copies still point at main notes of the source. Each is redirected to its copy, or
        // set to null when the main note is not in this measure, since made covers one measure
        // only.
        if (!copy->m_pMainNote) continue;
        const auto it = made.find(copy->m_pMainNote);
        copy->m_pMainNote = it != made.end() ? it->second : nullptr;
    }
    return 1;
}

// ---- the ossia staff and its block ----------------------------------------------------------------------------

CKvStaff* CKvSystem::InsertOssia(short nStaff, long nFirst, long nLast, std::uint8_t nAttr, std::uint32_t dwUnused) {
    if (nStaff < 0 || nStaff >= GetStaffNum()) return nullptr;
    return InsertOssia(GetStaff(nStaff), nFirst, nLast, nAttr, dwUnused);
}

CKvStaff* CKvSystem::InsertOssia(CKvStaff* pStaff, long nFirst, long nLast, std::uint8_t nAttr, std::uint32_t) {
    // Measure numbers count from 0 here and nLast is included, so a staff of 4 measures accepts 0
    // to 3.
    if (!pStaff || nFirst < 0 || nLast < nFirst || nLast >= pStaff->GetMeasNum()) return nullptr;
    auto* staff = new (std::nothrow) CKvStaff;
    if (!staff) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    copyMap().clear();
    staff->Initialize(this, ObjType::OssiaStaff);
    staff->m_pParent = this;
    staff->m_nParentType = m_nObjType;
    try {
        // Once added, the staff belongs to the system's ossia list. Only a failed Add deletes it
        // here; later failures return null and leave it in the list.
        m_pOssiaArray->Add(staff);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        delete staff;
        return nullptr;
    }
    quorbel::docBackupStaff(m_pDoc, staff, true);
    // The range 2 to 4 gives three measures. They only have to exist at this point, as
    // CreateFromEqually then fills them from the source.
    if (!staff->Create(nLast - nFirst + 1, pStaff->m_byClef, 4, 4)) return nullptr;
    staff->m_byStaffType = pStaff->m_byStaffType;
    // SetHead is given a fixed byte count, so a shorter source head is not copied at all.
    if (copiesHead(pStaff->m_byStaffType) && pStaff->headSize() >= kStaffHeadBytes)
        staff->SetHead(static_cast<short>(kStaffHeadBytes), pStaff->head().data());
    staff->m_byVisible = nAttr;
    for (long k = 0; k < staff->GetMeasNum(); ++k) {
        CKvMeas* meas = staff->GetMeas(k);
        CKvMeas* source = pStaff->GetMeas(nFirst + k);
        // CreateFromEqually refuses a measure without a system, so this has to come first.
        meas->m_pSystem = source->m_pSystem;
        if (!meas->CreateFromEqually(source)) {
            copyMap().clear();
            return nullptr;
        }
    }
    // A second pass, because a tie in the first measure may end in a later one whose copies do not
    // exist during the first pass.
    for (const auto& meas : staff->measures()) {
        relinkCopies(*this, *meas);
        translateList(meas->m_arrUpList);
        translateList(meas->m_arrDownList);
    }
    copyMap().clear();
    return staff;
}

int CKvBlock::Create(CKvPage* pPage, POINT pos, short nStaff, long nFirst, long nLast, CKvStaff* pOssia) {
    if (!pOssia) return 0;
    m_nBlockType = kOssiaBlock;
    m_pPage = pPage;
    m_pSystem = pOssia->m_pSystem;
    m_nFirstMeas = 0;
    // The block starts with no width or height at pos; its right edge grows with each measure
    // below.
    m_rcBlock.SetRect(pos.x, pos.y, pos.x, pos.y);
    // A staff number outside the system gives no source, so no widths are collected and the block
    // stays 0 wide.
    const CKvStaff* source = m_pSystem && nStaff >= 0 && nStaff < m_pSystem->GetStaffNum() ? m_pSystem->GetStaff(nStaff)
                                                                                          : nullptr;
    std::vector<int> widths;
    long total = 0;
    for (long m = nFirst; source && m <= nLast; ++m) {
        const CKvMeas* meas = source->GetMeas(m);
        const int w = meas ? meas->m_rcMeas.Width() : 0;
        widths.push_back(w);
        total += w;
    }
    const int pageWidth = pPage ? pPage->m_rcPage.Width() : 0;
    // n measures need n + 1 boundaries, starting with 0 at the block's left edge.
    m_arrMeasX.assign(1, 0);
    for (const int width : widths) {
        // Widths shrink in proportion only when the sum exceeds the page: 600, 600 and 800 on a
        // page 1000 wide become 300, 300 and 400, with boundaries 0, 300, 600 and 1000. The test
        // also keeps the divisor above zero. Without a page the page width is 0, so every measure
        // becomes 0 wide.
        const int w = total > pageWidth ? MulDiv(pageWidth, width, static_cast<int>(total)) : width;
        m_rcBlock.right += w;
        m_arrMeasX.push_back(platform::wrapU16(m_arrMeasX.back() + w));
    }
    m_arrMeasX.back() = platform::wrapU16(m_rcBlock.right - m_rcBlock.left);
    if (AddStaff(pOssia) < 0) return 0;
    const int sp = lineSpace();
    // AddStaff must have succeeded, as the last entries are taken to be this staff's. The offset
    // is twice the staff height: five lines with a space of 8 give 64.
    m_arrStaffY.back() = platform::wrapU16(2 * (pOssia->m_byLines - 1) * sp);
    m_arrChordPos.back()->nDistance = kOssiaChordDistance;
    m_nMeasNum = platform::wrap16(pOssia->GetMeasNum());
    m_nMeasCapacity = platform::wrapU16(pOssia->GetMeasNum());
    UpdateMeasXY(1, 0, 1);
    return 1;
}

int CKvPage::InsertOssia(POINT pos, short nStaff, long nFirst, long nLast, CKvStaff* pOssia) {
    auto* block = new (std::nothrow) CKvBlock;
    if (!block) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    // The block is still owned here, so a failed Create deletes it; once added, it belongs to the
    // page's list.
    if (!block->Create(this, pos, nStaff, nFirst, nLast, pOssia)) {
        delete block;
        return 0;
    }
    const short before = GetOssiaBlockNum();
    if (AddOssiaBlock(block) == before) return 0;  // the list could not grow; the block is gone
    // The last argument 1 records an added block; removeOssiaBlock passes 0 for a removed one.
    if (m_pDoc) m_pDoc->AddObj2BackupArray(BackupKind::BlockAddRemove, block, 1);
    return 1;
}

// An ossia block with a selected staff comes first; only when this page has none does the
// document's current block count.
CKvBlock* CKvPage::GetSelOssiaBlock() {
    for (auto& block : m_arrOssiaBlock)
        if (block && block->IsStaffSelected(nullptr)) return block.get();
    if (m_pDoc && m_pDoc->m_pCurBlock && m_pDoc->m_pCurBlock->isOssia()) {
        // Only an ossia block of this page.
        for (auto& block : m_arrOssiaBlock)
            if (block.get() == m_pDoc->m_pCurBlock) return block.get();
    }
    return nullptr;
}

// Bad arguments change nothing and return the present number of boundaries, so the result alone
// does not tell failure. The options are ignored here.
short CKvBlock::AddMeasInOssia(short nPos, std::uint32_t, short n, short nWidth) {
    if (nPos < 0 || static_cast<std::size_t>(nPos) >= m_arrMeasX.size() || n < 1) return static_cast<short>(m_arrMeasX.size());
    const int added = n * nWidth;
    m_nMeasNum = platform::wrap16(m_nMeasNum + n);
    m_rcBlock.right += added;
    const auto at = static_cast<std::size_t>(nPos);
    for (std::size_t k = at + 1; k < m_arrMeasX.size(); ++k) m_arrMeasX[k] = platform::wrapU16(m_arrMeasX[k] + added);
    std::vector<std::uint16_t> inserted;
    // With boundaries 0, 100, 200, position 1 and two measures of width 50, the last boundary
    // moves to 300 and 150 and 200 go in after 100, giving 0, 100, 150, 200, 300.
    for (int k = 1; k <= n; ++k) inserted.push_back(platform::wrapU16(m_arrMeasX[at] + k * nWidth));
    m_arrMeasX.insert(m_arrMeasX.begin() + static_cast<std::ptrdiff_t>(at + 1), inserted.begin(), inserted.end());
    return static_cast<short>(m_arrMeasX.size());
}

short CKvBlock::DeleteMeasInOssia(short nPos, short n) {
    const auto at = static_cast<std::size_t>(std::max<short>(nPos, 0));
    // The boundary after the last deleted measure must exist, since the width removed is measured
    // up to it.
    if (nPos < 0 || n < 1 || at + static_cast<std::size_t>(n) >= m_arrMeasX.size())
        return static_cast<short>(m_arrMeasX.size());
    // With boundaries 0, 100, 250, 400, deleting measure 1 removes a width of 150; what is left,
    // 0, 250, 400, is then shifted to 0, 100, 250.
    const int w = m_arrMeasX[at + static_cast<std::size_t>(n)] - m_arrMeasX[at];
    m_nMeasNum = platform::wrap16(m_nMeasNum - n);
    m_rcBlock.right -= w;
    m_arrMeasX.erase(m_arrMeasX.begin() + static_cast<std::ptrdiff_t>(at),
                     m_arrMeasX.begin() + static_cast<std::ptrdiff_t>(at) + n);
    for (std::size_t k = at; k < m_arrMeasX.size(); ++k) m_arrMeasX[k] = platform::wrapU16(m_arrMeasX[k] - w);
    if (at == 0 && !m_arrMeasX.empty()) {
        // The first boundary stays where the block starts.
        const int shift = m_arrMeasX.front();
        for (auto& x : m_arrMeasX) x = platform::wrapU16(x - shift);
    }
    return static_cast<short>(m_arrMeasX.size());
}

// ---- document commands -------------------------------------------------------------------------------------

int CKvDoc::InsertOssia(POINT pt, int nSystem, int nStaff, int nFirst, int nLast, unsigned char nAttr,
                        unsigned long dwValue, unsigned short nSize) {
    CKvPage* page = GetCurrentPage();
    if (!page) return 0;
    // A bad system index throws, while a bad staff or measure range only returns 0.
    if (nSystem < 0 || static_cast<std::size_t>(nSystem) >= m_arrSystem.size())
        throw quorbel::InvalidArgument("CKvDoc::InsertOssia: system index out of range");
    CKvSystem* system = m_arrSystem[static_cast<std::size_t>(nSystem)].get();
    // The range is checked before anything changes.
    if (nStaff < 0 || nStaff >= system->GetStaffNum()) return 0;
    const long count = system->GetStaff(static_cast<short>(nStaff))->GetMeasNum();
    // Measures count from 1 in this command and are lowered by 1 for the system and page calls
    // below.
    if (nFirst < 1 || nLast < nFirst || nLast > count) return 0;
    // The undo step has to be open before the system and the page add their staff and block
    // records to it.
    ResetBackup();
    ObjectBackup(1);
    m_bChanged = 1;
    CKvStaff* ossia = system->InsertOssia(static_cast<short>(nStaff), nFirst - 1L, nLast - 1L, nAttr,
                                          static_cast<std::uint32_t>(dwValue));
    if (!ossia) return 0;
    ossia->m_wValue = nSize;
    page = GetCurrentPage();
    const int made = page->InsertOssia(pt, static_cast<short>(nStaff), nFirst - 1L, nLast - 1L, ossia);
    if (!made) return 0;
    // Relies on the new block standing last in the page's list.
    CKvBlock* block = page->m_arrOssiaBlock.back().get();
    m_pCurBlock = block;
    m_pCurStaff = block->GetStaff(0);
    m_pCurMeas = m_pCurStaff->GetMeas(0);
    m_pCurSystem = m_pCurMeas ? m_pCurMeas->m_pSystem : m_pCurSystem;
    // The caret block index names this ossia block, so that the caret stays in it.
    m_nCurBlock = static_cast<std::int16_t>(page->GetOssiaBlockNum() - 1);
    m_nCurStaff = 0;
    m_nCurMeas = 0;
    m_wCaretMeasNo = static_cast<std::uint16_t>(block->m_nFirstMeas + 1);
    return made;
}

void CKvDoc::DeleteOssia() {
    CKvPage* page = GetCurrentPage();
    bool haveCorner = false;
    POINT corner{0, 0};
    // Each round takes one selected block off the page, so the loop ends when none is left.
    while (page) {
        CKvBlock* block = page->GetSelOssiaBlock();
        if (!block) break;
        m_bChanged = 1;
        for (short r = 0; r < block->GetStaffNum(); ++r) {
            CKvStaff* staff = block->GetStaff(r);
            CKvSystem* system = staff ? staff->m_pSystem : nullptr;
            if (!system) continue;
            auto& list = system->m_pOssiaArray->items();
            // Only a staff found in the system's ossia list is removed, so a normal staff shown in
            // the block is never deleted.
            const auto it = std::find(list.begin(), list.end(), staff);
            if (it == list.end()) continue;
            list.erase(it);
            forgetStaff(*this, staff);
            // By now the staff has left the list and the caret has forgotten it, so it can go to
            // the undo step or, if that does not take it, be deleted.
            if (!AddObj2BackupArray(BackupKind::StaffAddRemove, staff, 0)) delete staff;
        }
        if (block == m_pCurBlock) {
            // Besides dropping the caret's block, this saves the corner while the block still
            // exists; removeOssiaBlock may delete it.
            m_pCurBlock = nullptr;
            corner = POINT{block->m_rcBlock.left, block->m_rcBlock.top};
            haveCorner = true;
        }
        removeOssiaBlock(*this, *page, block);
    }
    RemoveAllSelRect(1, 0);
    if (!m_pCurBlock) SetEditStatus(haveCorner ? corner : POINT{0, 0});
}

int CKvDoc::InsertMeasuresInOssia(int nPos, int n, std::uint32_t dwOptions) {
    CKvBlock* block = selectedOssiaBlock(*this);
    if (!block || block->GetStaffNum() == 0 || n < 1) return 0;
    CKvStaff* first = block->GetStaff(0);
    // A position outside the ossia or a count past the 16-bit measure indices is refused.
    if (nPos < 0 || nPos >= first->GetMeasNum() || first->GetMeasNum() + n > INT16_MAX) return 0;
    const auto pos = static_cast<std::size_t>(nPos);
    // New measures take the width of the one at nPos. With equal widths, inserting before or after
    // it gives the same boundaries, so AddMeasInOssia needs no case of its own for this.
    const int w = pos + 1 < block->m_arrMeasX.size() ? block->m_arrMeasX[pos + 1] - block->m_arrMeasX[pos] : 0;
    for (short r = 0; r < block->GetStaffNum(); ++r) {
        CKvStaff* staff = block->GetStaff(r);
        if (dwOptions & kAfterPos) {
            // Past the last measure the staff is extended with AddMeas instead of InsertMeas, and
            // the former last measure gets back the right bar it had before.
            if (nPos == staff->GetMeasNum() - 1) {
                CKvMeas* last = staff->GetMeas(nPos);
                const std::uint8_t bar = last->m_byRightBar;
                staff->AddMeas(n, nullptr, 255);
                last->m_byRightBar = bar;
            } else {
                staff->InsertMeas(nPos + 1L, n, 0);
            }
        } else {
            staff->InsertMeas(nPos, n, 0);
        }
        // Whatever was inserted, the ossia ends with a normal bar line.
        if (staff->GetMeasNum() > 0) staff->GetMeas(staff->GetMeasNum() - 1)->m_byRightBar = BarType::Normal;
    }
    block->AddMeasInOssia(static_cast<short>(nPos), dwOptions, static_cast<short>(n), platform::wrap16(w));
    block->UpdateMeasXY(1, 0, 1);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::DeleteMeasuresInOssia(short nFirst, int nLast) {
    CKvBlock* block = selectedOssiaBlock(*this);
    if (!block || block->GetStaffNum() == 0) return 0;
    // The two ends may come in either order: 5 and 3 give first 3 and n 3, and in an ossia of 5
    // measures n is then cut to 2.
    const int first = std::min<int>(nFirst, nLast);
    int n = std::abs(nLast - nFirst) + 1;
    // A range that runs past the ossia is cut to it; one that starts outside it is refused.
    const long count = block->GetStaff(0)->GetMeasNum();
    if (first < 0 || first >= count) return 0;
    n = static_cast<int>(std::min<long>(n, count - first));
    for (short r = 0; r < block->GetStaffNum(); ++r) {
        CKvStaff* staff = block->GetStaff(r);
        for (int k = 0; k < n && first < staff->GetMeasNum(); ++k) {
            // The index stays at first because each erase moves the next measure into its place.
            // The measure is taken out before the erase so that it outlives its entry.
            std::unique_ptr<CKvMeas> meas = std::move(staff->m_arrMeas[static_cast<std::size_t>(first)]);
            staff->m_arrMeas.erase(staff->m_arrMeas.begin() + first);
            // Pointers and selection records go before the backup call, since the measure is freed
            // at the end of the round if the undo step does not take it.
            if (m_pCurMeas == meas.get()) m_pCurMeas = nullptr;
            if (m_pCursorMeas == meas.get()) m_pCursorMeas = nullptr;
            dropRecords(*this, meas.get());
            if (!AddObj2BackupArray(BackupKind::MeasureAddRemove, meas.get(), 0)) continue;  // freed here
            static_cast<void>(meas.release());
        }
    }
    m_pHitBeam = nullptr;
    m_pHitChord = nullptr;
    m_bChanged = 1;
    if (block->GetStaff(0)->GetMeasNum() == 0) {
        CKvPage* page = block->m_pPage ? block->m_pPage : GetCurrentPage();
        if (m_pCurBlock == block) m_pCurBlock = nullptr;
        // An ossia without measures loses its whole block. Its selection records go first, because
        // removeOssiaBlock may delete the block they name.
        dropRecords(*this, block);
        if (page) removeOssiaBlock(*this, *page, block);
        return 1;
    }
    // The staves have already lost their measures; this brings the block's count, width and
    // boundaries into line, using the range cut above.
    block->DeleteMeasInOssia(static_cast<short>(first), static_cast<short>(n));
    block->UpdateMeasXY(1, 0, 1);
    return 1;
}

int CKvDoc::SetSelOssiaAttr(std::uint32_t dwAttr) {
    CKvBlock* block = selectedOssiaBlock(*this);
    if (!block || block->GetStaffNum() == 0) return 0;
    // Only the top byte of dwAttr counts, so 0x05000000 stores 5, in the field that InsertOssia
    // fills from nAttr. Only the block's first staff is changed.
    block->GetStaff(0)->m_byVisible = static_cast<std::uint8_t>(dwAttr >> 24);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::IsOssiaSelected() {
    // The current block is tested directly, so an ossia there is reported even while
    // MainStavesOnly is in force.
    if (m_pCurBlock && m_pCurBlock->isOssia()) return 1;
    return selectedOssiaBlock(*this) ? 1 : 0;
}

namespace quorbel {

CKvBlock* docSelectedOssiaBlock(CKvDoc& doc) { return selectedOssiaBlock(doc); }

// Keeps the former value, so of two nested objects the inner one's end leaves the outer one in
// force. The flag holds for all documents, not just one.
MainStavesOnly::MainStavesOnly() : saved_(mainStavesOnly) { mainStavesOnly = true; }

MainStavesOnly::~MainStavesOnly() { mainStavesOnly = saved_; }

}  // namespace quorbel
