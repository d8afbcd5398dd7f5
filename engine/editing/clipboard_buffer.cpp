// The clipboard buffer: the selection's material written as a temporary system and page symbols, and such
// a buffer pasted at the caret. The buffer is outside data: it is read completely into temporaries before
// anything in the document changes.
//
// Buffer (little-endian): u32 total length (this word included); then, when staff material was copied,
// "STAF" and a system record; then, when page symbols were copied, "PAGE" and symbol records up to the
// length. A buffer with neither is 4 bytes long.
//
// The temporary systems are not linked to the document: a symbol removed from a linked system would be
// filed in the document's list of deleted ids, which names symbols of the document's own system.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/editing/copy_links.h"
#include "engine/editing/copy_paste.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

using namespace quorbel;

namespace {

// Carries selected material out to bytes and back through a temporary system. For a copy,
// copySelectionStaves picks a routine by the type of the first selection record, trims empty
// leading measures and mends references between the copied symbols; CopyDataToMem then writes the
// result and, for a page rectangle, the page symbols it touches. PastMemoryTo rebuilds both from
// bytes, checks that there is a place for them and only then opens an undo step. The copy maps in
// the engine context are shared by these runs, so they are cleared before use, and two runs must
// not be interleaved.
constexpr char kPageTag[kTagBytes] = {'P', 'A', 'G', 'E'};
constexpr std::uint8_t kTemporarySystemKind = 5;
constexpr unsigned long kCopyFailed = static_cast<unsigned long>(-1);

// RemoveAt only takes the pointer out of the array, so the staff is fetched first and deleted
// afterwards.
void deleteStaffAt(CKvSystem& system, short index) {
    CKvStaff* staff = system.GetStaff(index);
    system.m_pStaffArray->RemoveAt(index);
    delete staff;
}

// A staff without measures also counts as empty, as does a null measure entry.
bool allMeasuresEmpty(const CKvStaff& staff) {
    return std::all_of(staff.measures().begin(), staff.measures().end(),
                       [](const std::unique_ptr<CKvMeas>& m) { return !m || m->m_arrHandle.empty(); });
}

// Only the front is trimmed. Symbol counts 0, 0, 3, 0, 2 become 3, 0, 2: the inner empty measure
// stays, since it keeps the distance between the filled ones. Entries must not be null here.
void dropLeadingEmptyMeasures(CKvStaff& staff) {
    while (!staff.m_arrMeas.empty() && staff.m_arrMeas.front()->m_arrHandle.empty())
        staff.m_arrMeas.erase(staff.m_arrMeas.begin());
}

// One measure's material (bRect 0: all of the voice) into a new measure of staff; false when memory ran out.
bool copyMeasure(CKvSystem& temp, CKvStaff& staff, CKvMeas& source, const CRect& rc, std::uint8_t voice,
                 bool& gotSymbols) {
    std::unique_ptr<CKvMeas> copy(newTemporaryMeasure(temp, staff));
    if (!copy) return false;
    source.CopyToSelRect(copy.get(), 0, rc, voice, 0);
    // Read before the move below, which leaves copy null. The measure is appended even when it is
    // empty; whether it stays is for the caller to decide, and a false result stands only for a
    // failed allocation.
    gotSymbols = copy->GetMsgNum() > 0;
    staff.m_arrMeas.push_back(std::move(copy));
    return true;
}

// Page rectangle: the ossia blocks' material when they hold some, else the normal blocks' material.
bool copyPageRect(CKvDoc& doc, CKvSystem& temp, tagSELRECT& record, std::uint8_t voice, int cut) {
    CKvPage* page = record.pPage;
    if (!page) return true;
    if (!page->m_arrOssiaBlock.empty() && page->m_arrOssiaBlock.front()) {
        CKvStaff* first = page->m_arrOssiaBlock.front()->GetStaff(0);
        // A single staff collects the material of all ossia blocks and takes its type from the
        // first one, or type 1 if that block has no staff.
        CKvStaff* staff = appendTemporaryStaff(temp, first ? first->m_byStaffType : 1);
        if (!staff) return false;
        for (auto& block : page->m_arrOssiaBlock) {
            if (!block) continue;
            if (block->CopyToSystem(&temp, &record, voice, cut) < 0) return false;
            dropLeadingEmptyMeasures(*staff);
        }
        if (staff->GetMeasNum() > 0) return true;
        // No ossia material was found, so the trial staff goes and the normal path starts from an
        // empty system. Index 0 is right only because temp came in without staves.
        deleteStaffAt(temp, 0);
    }
    CKvSystem* docSystem = doc.mainSystem();
    if (!docSystem) return true;
    // Each document staff gets a counterpart of the same type and at the same index before any
    // block is copied; those that stay empty are dropped afterwards.
    for (short s = 0; s < docSystem->GetStaffNum(); ++s)
        if (!appendTemporaryStaff(temp, docSystem->GetStaff(s)->m_byStaffType)) return false;
    for (auto& block : page->m_arrBlock)
        if (block && block->CopyToSystem(&temp, &record, voice, cut) < 0) return false;
    // Runs from the last staff down, so that a deletion does not shift the indices still to be
    // visited.
    for (short s = static_cast<short>(temp.GetStaffNum() - 1); s >= 0; --s)
        if (allMeasuresEmpty(*temp.GetStaff(s))) deleteStaffAt(temp, s);
    // A leading measure goes only if it is empty on all staves, because trimming each staff by
    // itself would push simultaneous measures apart. The test is false without staves, and each
    // staff left holds some symbol, so the loop below comes to an end.
    const auto firstColumnEmpty = [&] {
        if (temp.GetStaffNum() == 0) return false;
        for (short s = 0; s < temp.GetStaffNum(); ++s) {
            const CKvStaff* staff = temp.GetStaff(s);
            if (staff->GetMeasNum() == 0 || !staff->measures().front()->m_arrHandle.empty()) return false;
        }
        return true;
    };
    while (firstColumnEmpty()) temp.RemoveMeas(0, 1);
    return true;
}

// One staff in a block (type 3) or everywhere (type 4): measure by measure, from the first that got symbols.
bool copyStaffRecords(CKvDoc& doc, CKvSystem& temp, const tagSELRECT& first, std::uint8_t voice, bool ownBlockOnly) {
    if (!first.pStaff) return true;
    CKvStaff* staff = appendTemporaryStaff(temp, first.pStaff->m_byStaffType);
    if (!staff) return false;
    bool started = false;
    const auto take = [&](CKvMeas& source, const CRect& rc) {
        bool got = false;
        if (!copyMeasure(temp, *staff, source, rc, voice, got)) return false;
        // Drops the measure just appended as long as nothing has been copied yet. Once started is
        // set, empty measures stay, including those at the end.
        if (!started && !got) staff->m_arrMeas.pop_back();
        started = started || got;
        return true;
    };
    if (first.nType == SelType::Staff) {
        for (long m = 0; m < first.pStaff->GetMeasNum(); ++m)
            if (CKvMeas* source = first.pStaff->GetMeas(m); source && !take(*source, CRect(first.rc))) return false;
    } else {
        // With ownBlockOnly just the first record counts; otherwise each record adds the measures
        // of its own block under its own rectangle, in record order.
        for (int k = 0; k < (ownBlockOnly ? 1 : doc.m_pSelRectArray->GetSize()); ++k) {
            const tagSELRECT* record = ownBlockOnly ? &first : doc.m_pSelRectArray->GetAt(k);
            if (!record || !record->pBlock || !record->pStaff) continue;
            for (int c = 0; c < record->pBlock->m_nMeasNum; ++c) {
                // Block columns are turned into staff indices: a block starting at measure 8 with
                // 3 measures yields 8, 9 and 10.
                CKvMeas* source = record->pStaff->GetMeas(static_cast<long>(record->pBlock->m_nFirstMeas) + c);
                if (source && !take(*source, CRect(record->rc))) return false;
            }
        }
    }
    if (staff->GetMeasNum() == 0) deleteStaffAt(temp, static_cast<short>(temp.GetStaffNum() - 1));
    return true;
}

bool touches(CKvMsg& symbol, const CRect& rc) {
    for (const auto& point : symbol.m_arrCtrlPoint) {
        if (!point) continue;
        CRect box = *point;
        // Control point boxes are relative to the symbol, while rc is in page coordinates. A box
        // from (0,0) to (10,10) on a symbol at (100,50) is compared as (100,50) to (110,60). One
        // overlapping box is enough, and a symbol without control points is not copied.
        box.OffsetRect(symbol.m_nX, symbol.m_nY);
        CRect common;
        if (common.IntersectRect(box, rc)) return true;
    }
    return false;
}

// The current pointer wins, and the index serves only as a range-checked fallback. Callers must
// expect null; currentBlockOf follows the same rule.
CKvPage* currentPageOf(CKvDoc& doc) {
    if (doc.m_pCurPage) return doc.m_pCurPage;
    return doc.m_nCurPage >= 0 && doc.m_nCurPage < doc.GetPageNum() ? doc.GetPage(doc.m_nCurPage) : nullptr;
}

CKvBlock* currentBlockOf(CKvDoc& doc, CKvPage& page) {
    if (doc.m_pCurBlock) return doc.m_pCurBlock;
    return doc.m_nCurBlock >= 0 && doc.m_nCurBlock < page.GetBlockNum() ? page.GetBlock(doc.m_nCurBlock) : nullptr;
}

}  // namespace

std::unique_ptr<CKvSystem> quorbel::newTemporarySystem() {
    auto system = std::make_unique<CKvSystem>();
    system->Initialize(system.get(), kTemporarySystemKind);
    system->ReleaseKey();
    return system;
}

// True does not mean that something was copied: without a selection temp simply stays without
// staves. False reports a staff, measure or block copy that failed, and temp may then be partly
// filled.
bool quorbel::copySelectionStaves(CKvDoc& doc, CKvSystem& temp, std::uint8_t voice, int cut, bool ownBlockOnly) {
    tagSELRECT* first = doc.IsSelected() ? doc.m_pSelRectArray->GetAt(0) : nullptr;
    if (!first) return true;
    auto& globals = engineContext().globals;
    globals.pasteMap.clear();
    globals.copiedIdMap.clear();
    clearCopiedReferences();
    bool copied = true;
    switch (first->nType) {
    case SelType::Rect:
        copied = copyPageRect(doc, temp, *first, voice, cut);
        break;
    case SelType::Measure:
        if (first->pMeas && first->pMeas->staff()) {
            CKvStaff* staff = appendTemporaryStaff(temp, first->pMeas->staff()->m_byStaffType);
            bool got = false;
            copied = staff && copyMeasure(temp, *staff, *first->pMeas, CRect(first->rc), voice, got);
            if (copied && !got) deleteStaffAt(temp, 0);
        }
        break;
    case SelType::StaffInBlock:
    case SelType::Staff:
        copied = copyStaffRecords(doc, temp, *first, voice, ownBlockOnly);
        break;
    default:
        break;
    }
    // References are resolved once all material is in temp, since one may lead to a symbol copied
    // later. Both calls also run after a failed copy, so the shared list does not keep entries for
    // a system about to be destroyed.
    resolveCopiedReferences(temp);
    clearCopiedReferences();
    if (!copied) return false;
    for (short s = 0; s < temp.GetStaffNum(); ++s) {
        CKvStaff* staff = temp.GetStaff(s);
        if (staff->m_byStaffType != 1) continue;
        for (const auto& meas : staff->measures()) meas->UpdateNoteKeySignature(0, 0, 1, 0);
    }
    return true;
}

// Returns the buffer size, 0 when nothing is selected or copying fails, and kCopyFailed when
// writing fails or the size exceeds 32 bits. The caller's vector is assigned only on success.
unsigned long CKvDoc::CopyDataToMem(std::vector<std::uint8_t>& out, unsigned char nVoice, int bCut) {
    if (!IsSelected()) return 0;
    tagSELRECT* first = m_pSelRectArray->GetAt(0);
    if (!first) return 0;
    try {
        std::unique_ptr<CKvSystem> temp = newTemporarySystem();
        if (!copySelectionStaves(*this, *temp, nVoice, bCut, false)) return 0;
        platform::ByteWriter writer;
        // Placeholder for the total length, patched once the size is known. If neither tag is
        // written, the buffer is this word alone, holding 4.
        writer.u32(0);
        if (temp->GetStaffNum() > 0) {
            writer.bytes(kStaffTag, kTagBytes);
            if (!temp->Write(writer)) return kCopyFailed;
        }
        if (first->nType == SelType::Rect) {
            if (CKvPage* page = currentPageOf(*this)) {
                const CRect rc(first->rc);
                bool tagged = false;
                for (const auto& symbol : page->m_arrMsg) {
                    if (!symbol || !touches(*symbol, rc)) continue;
                    // The tag is written with the first symbol that touches the rectangle, so it
                    // does not appear without a record behind it.
                    if (!tagged) writer.bytes(kPageTag, kTagBytes);
                    tagged = true;
                    if (!symbol->Write(writer)) return kCopyFailed;
                }
            }
        }
        if (writer.size() > UINT32_MAX) return kCopyFailed;
        writer.patchU32(0, static_cast<std::uint32_t>(writer.size()));
        // A cut deletes only after the whole buffer has been written; the failure returns above do
        // not get this far.
        if (bCut) docDeleteMsgOnSelRect(*this, nVoice);
        out = writer.take();
        return static_cast<unsigned long>(out.size());
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

// Returns 1 when pasted or when the buffer holds no material, 0 when a page symbol cannot be read,
// and -1 for a bad length, an unreadable system, a missing target or lack of memory.
short CKvDoc::PastMemoryTo(std::span<const std::uint8_t> buffer, unsigned char nVoice, int bAutoPos, int bAutoBeam) {
    if (buffer.size() < kLengthWordBytes) return -1;
    platform::ByteReader head(buffer);
    const std::uint32_t length = head.u32();
    // The stated length may be shorter than the buffer: with 60 stated in 100 bytes only the first
    // 60 are read. A longer one is rejected, as first(length) must stay within the buffer.
    if (length < kLengthWordBytes || length > buffer.size()) return -1;
    const std::span<const std::uint8_t> bytes = buffer.first(length);
    try {
        // Everything is read before anything changes.
        std::unique_ptr<CKvSystem> temp = newTemporarySystem();
        // The link repair asks the document which notes can be tied; reading marks a linked document
        // changed, which it is not (yet).
        const int changed = m_bChanged;
        temp->m_pDoc = this;
        unsigned long position = 0;
        const short built = temp->Construct(bytes, position, mainSystem() ? mainSystem()->GetMapSize() + 1 : 1);
        // The link and the changed flag are put back before the result is tested, so a failed read
        // leaves neither behind.
        temp->m_pDoc = nullptr;
        m_bChanged = changed;
        if (built < 0) return -1;
        std::vector<std::unique_ptr<CKvMsg>> pageSymbols;
        if (position + kTagBytes <= length && std::memcmp(bytes.data() + position, kPageTag, kTagBytes) == 0) {
            platform::ByteReader in(bytes);
            in.seek(position + kTagBytes);
            while (!in.atEnd()) {
                auto symbol = std::make_unique<CKvMsg>();
                RecordReadContext ctx;
                if (!symbol->Read(in, ctx) || in.failed()) return 0;
                pageSymbols.push_back(std::move(symbol));
            }
        }
        const bool staves = temp->GetStaffNum() > 0;
        if (!staves && pageSymbols.empty()) return 1;
        CKvPage* page = currentPageOf(*this);
        // The targets are checked before ResetBackup, so a paste refused here opens no undo step.
        // Only staff material needs a block and a caret position; page symbols need just the page.
        if (!page || (staves && !currentBlockOf(*this, *page))) return -1;
        if (staves && (m_nCurStaff < 0 || m_nCurMeas < 0)) return -1;

        ResetBackup();
        if (!pageSymbols.empty()) {
            CKvPage* live = pageObjectBackup(*page);
            // pageSymbols goes on owning these symbols and frees them on return, so AddMsg must
            // not take them over.
            for (const auto& symbol : pageSymbols) AddMsg(live ? live : page, symbol.get(), 1, 0);
            page = live ? live : page;
        }
        if (staves) {
            // The block is looked up again because page may now be the live copy.
            CKvBlock* block = currentBlockOf(*this, *page);
            if (!block) return -1;
            // The caret counts measures within its block: block start 12 and caret measure 3 give
            // 15. The value is held as long and capped at the largest short for Paste.
            const long firstMeas = static_cast<long>(block->m_nFirstMeas) + m_nCurMeas;
            const bool selected = IsSelected() != 0;
            if (selected) {
                docDeleteMsgOnSelRect(*this, nVoice);
                for (int k = 0; k < m_pSelRectArray->GetSize(); ++k)
                    if (const tagSELRECT* r = m_pSelRectArray->GetAt(k); r && r->nType >= SelType::Measure && r->nType <= SelType::Staff)
                        m_wCaretPos = 0;
            }
            engineContext().globals.copiedIdMap.clear();
            // Every pasted measure is snapshotted: measures beyond the selection are not in its snapshot.
            block->Paste(temp.get(), nVoice, m_wCaretPos, m_nCurStaff, static_cast<short>(std::min<long>(firstMeas, INT16_MAX)),
                         bAutoPos, bAutoBeam, 1);
            m_bChanged = 1;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return -1;
    }
}
