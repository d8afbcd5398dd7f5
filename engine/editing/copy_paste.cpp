// Copying score material into temporary measures: the recursive symbol copy, the copy of a measure's
// selected material, the copy of what a page rectangle covers in a block, the plain copy into a staff, and
// the tuplet rebuild over the selection.
#include "engine/editing/copy_paste.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/selection_walk.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

bool owns(CKvSystem& system, const CKvObject& container, std::uint32_t id, int depth = 0);

bool isTieOrSlur(std::uint8_t kind) { return kind == MsgKind::Tie || kind == MsgKind::Slur; }

bool lists(const CKvObject& container, std::uint32_t id, std::uint8_t flag) {
    return std::any_of(container.m_arrHandle.begin(), container.m_arrHandle.end(),
                       [&](const tagKvHANDLE& h) { return h.id == id && h.flag == flag; });
}

// The copy of a tie or slur recorded under its source id, when it is one in `system` whose start note still
// owns it and stands in its measure.
CKvMsg* copiedTie(CKvSystem& system, std::uint32_t sourceId) {
    const auto& map = engineContext().globals.copiedIdMap;
    const auto it = map.find(sourceId);
    if (it == map.end()) return nullptr;
    CKvMsg* tie = system.GetMsgFromMap(static_cast<std::uint32_t>(it->second));
    if (!tie || !isTieOrSlur(tie->m_nKind)) return nullptr;
    CKvMsg* start = system.GetMsgFromMap(tie->m_dwLinkID);
    return start && lists(*start, tie->m_dwMsgID, 1) && standsInMeasure(system, *start) ? tie : nullptr;
}

void joinEndNote(CKvMsg& tie, CKvMsg& endNote) {
    tie.m_nStem = static_cast<std::int32_t>(endNote.m_dwMsgID);
    endNote.m_arrHandle.push_back(tagKvHANDLE{tie.m_dwMsgID, 0});
}

// A new symbol of the source's class: chord symbols and bitmaps carry their own data.
std::unique_ptr<CKvMsg> newOfClass(CKvMsg& source) {
    if (source.m_nKind == MsgKind::ChordSymbol) {
        if (dynamic_cast<CChordSymbol*>(&source)) {
            auto chord = std::make_unique<CChordSymbol>();
            chord->CreateFrom(&source);
            return chord;
        }
    } else if (source.m_nKind == MsgKind::Bitmap) {
        if (auto* bitmap = dynamic_cast<CBitmapMsg*>(&source)) {
            auto copy = std::make_unique<CBitmapMsg>();
            copy->Initialize(bitmap);
            return copy;
        }
    }
    return std::make_unique<CKvMsg>();
}

// The stored fields a copy takes; play time, start time, selection, beam state and grace links stay.
void copyStoredFields(CKvMsg& to, const CKvMsg& from) {
    to.m_clrColor = from.m_clrColor;
    to.m_nX = from.m_nX;
    to.m_nY = from.m_nY;
    to.m_nX2 = from.m_nX2;
    to.m_nY2 = from.m_nY2;
    to.m_byState = from.m_byState;
    to.m_wSize = from.m_wSize;
    to.m_nKind = from.m_nKind;
    to.m_wStyle = from.m_wStyle;
    to.m_wType = from.m_wType;
    to.m_nVoice = from.m_nVoice;
    to.m_wOrgStartTime = from.m_wOrgStartTime;
    to.m_wFlags = from.m_wFlags;
    to.m_dwLinkID = from.m_dwLinkID;
    to.m_nStem = from.m_nStem;
    to.m_wValue = from.m_wValue;
    to.SetHead(static_cast<short>(from.headSize()), from.head().data());
    to.m_byMark1 = from.m_byMark1;
    to.m_byMark2 = from.m_byMark2;
    to.m_byAccidental = from.m_byAccidental;
    to.m_byDots = from.m_byDots;
    to.m_wLayoutA = from.m_wLayoutA;
    to.m_wLayoutB = from.m_wLayoutB;
    to.m_wLayoutC = from.m_wLayoutC;
    to.m_wLayoutD = from.m_wLayoutD;
}

// The box of a symbol in its measure: its first control point moved by its drawn x and its y; none
// without control points.
bool symbolBox(CKvMeas& meas, CKvMsg& msg, CRect& box) {
    if (msg.m_arrCtrlPoint.empty() || !msg.m_arrCtrlPoint.front()) return false;
    box = *msg.m_arrCtrlPoint.front();
    box.OffsetRect(meas.GetRealPosX(&msg), msg.m_nY);
    return true;
}

bool groupNeedsTidy(CKvMsg& group) {
    const std::vector<CKvMsg*> members = symbolsOf(group);
    return members.size() < 2 || members.front()->m_nKind == MsgKind::Rest || members.back()->m_nKind == MsgKind::Rest;
}

// The index of the handle naming id in container; -1 when none.
short handleIndexOf(const CKvObject& container, std::uint32_t id) {
    for (std::size_t i = 0; i < container.m_arrHandle.size(); ++i)
        if (container.m_arrHandle[i].id == id) return static_cast<short>(i);
    return -1;
}

// Whether `container` owns the symbol `id`, directly or through the symbols it owns.
bool owns(CKvSystem& system, const CKvObject& container, std::uint32_t id, int depth) {
    if (depth > 8) return false;
    for (const tagKvHANDLE& h : container.m_arrHandle) {
        if (!h.flag) continue;
        if (h.id == id) return true;
        if (CKvMsg* inner = system.GetMsgFromMap(h.id); inner && owns(system, *inner, id, depth + 1)) return true;
    }
    return false;
}

}  // namespace

// Whether a note still stands in the measure above it, at any depth of beam groups and chords (a paste may
// have removed the note or one of its containers again as overflow; they then wait in the document's
// deleted list).
bool standsInMeasure(CKvSystem& system, CKvMsg& note) {
    CKvObject* above = note.m_pParent;
    for (int depth = 0; above && depth < 8; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(above)) return owns(system, *meas, note.m_dwMsgID);
        if (!dynamic_cast<CKvMsg*>(above)) return lists(*above, note.m_dwMsgID, 1);  // a page or another owner
        above = above->m_pParent;
    }
    return false;
}

void resolveCopiedReferences(CKvSystem& system) {
    auto& pending = engineContext().pendingCopyReferences;
    std::erase_if(pending, [&](const EngineContext::PendingCopyReference& ref) {
        if (ref.system != &system) return true;
        CKvMsg* tie = copiedTie(system, ref.sourceTieId);
        if (!tie) return false;  // the tie's start note may still come
        if (CKvMsg* endNote = system.GetMsgFromMap(ref.endNoteId)) joinEndNote(*tie, *endNote);
        return true;
    });
}

void clearCopiedReferences() { engineContext().pendingCopyReferences.clear(); }

CKvStaff* appendTemporaryStaff(CKvSystem& system, std::uint8_t staffType) {
    try {
        auto staff = std::make_unique<CKvStaff>();
        staff->Initialize(&system, ObjType::Staff);
        staff->m_pParent = &system;
        staff->m_nParentType = system.m_nObjType;
        staff->m_byStaffType = staffType;
        CKvStaff* raw = staff.release();
        system.m_pStaffArray->Add(raw);
        return raw;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
}

CKvMeas* newTemporaryMeasure(CKvSystem& system, CKvStaff& staff) {
    try {
        auto meas = std::make_unique<CKvMeas>();
        meas->Initialize(&system, ObjType::Measure);
        meas->m_pParent = &staff;
        meas->m_nParentType = staff.m_nObjType;
        return meas.release();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
}

}  // namespace quorbel

using namespace quorbel;

// ---- shallow copies ---------------------------------------------------------------------------------------

void CKvObject::Copy(const CKvObject& src) { *this = src; }

// ---- the recursive symbol copy ---------------------------------------------------------------------------

// Decision: a tie or slur whose end note is copied before the tie itself (the end note on a higher row of a
// page-rectangle copy) is joined once the tie has been copied (resolveCopiedReferences), instead of being
// lost. The owned copy's end-note id is translated through the parent system's keys like every other id,
// so that it never names an unrelated symbol of that system.
CKvMsg* CKvMsg::CopyToParent(CKvObject* pParent, unsigned char bOwner) {
    if (!pParent || !pParent->m_pSystem) return nullptr;
    CKvSystem& system = *pParent->m_pSystem;
    if (!bOwner) {
        auto* endNote = dynamic_cast<CKvMsg*>(pParent);
        if (!isTieOrSlur(m_nKind) || !endNote) return nullptr;
        if (CKvMsg* tie = copiedTie(system, m_dwMsgID)) {
            joinEndNote(*tie, *endNote);
            return tie;
        }
        try {
            engineContext().pendingCopyReferences.push_back({&system, endNote->m_dwMsgID, m_dwMsgID});
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
        }
        return nullptr;
    }
    CKvMsg* copy = nullptr;
    try {
        std::unique_ptr<CKvMsg> made = newOfClass(*this);
        made->Initialize(&system, ObjType::Symbol);
        copyStoredFields(*made, *this);
        made->m_pParent = pParent;
        made->m_nParentType = pParent->m_nObjType;
        // A key whose slot is taken (the same source copied twice into one system) gives a fresh slot.
        std::uint32_t key = system.GetKey(m_dwMsgID, 1);
        if (key != 0 && system.GetMsgFromMap(key)) key = 0;
        copy = made.release();
        const std::uint32_t id = key != 0 ? system.AddMsgToMap(key, copy, 0) : system.AddMsgToMap(copy);
        pParent->m_arrHandle.push_back(tagKvHANDLE{id, bOwner});
        copy->MakeMsgCtrlPoint();
        if (isTieOrSlur(m_nKind)) {
            auto* startNote = dynamic_cast<CKvMsg*>(pParent);
            copy->m_dwLinkID = startNote ? startNote->m_dwMsgID : 0;
            if (m_nStem != 0) copy->m_nStem = static_cast<std::int32_t>(system.GetKey(static_cast<std::uint32_t>(m_nStem), 1));
            engineContext().globals.copiedIdMap[m_dwMsgID] = id;
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return copy;
    }
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* child = GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        child->CopyToParent(copy, m_arrHandle[static_cast<std::size_t>(i)].flag);
    }
    return copy;
}

// ---- parent and voice ------------------------------------------------------------------------------------

void CKvMsg::ChangeParent(CKvObject* pParent) {
    m_pParent = pParent;
    if (m_nKind != MsgKind::Beam && m_nKind != MsgKind::Chord) return;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* member = GetMsg(i);
        if (!member) {
            --i;
            continue;
        }
        if (member->m_nKind == MsgKind::Chord && member->GetMsgNum() == 0) {
            RemoveMsgAt(i);
            --i;
            continue;
        }
        if (member->m_nKind == MsgKind::Beam || member->isNoteRestChord()) {
            member->m_nParentType = ObjType::Measure;
            member->ChangeParent(pParent);
        }
    }
}

void CKvMsg::ChangeVoice(unsigned char nVoice) {
    m_nVoice = nVoice;
    const bool coloured = m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest || m_nKind == MsgKind::Beam ||
                          m_nKind == MsgKind::Tremolo || m_nKind == MsgKind::Chord;
    if (!coloured) return;
    if (m_pSystem && m_pSystem->m_pDoc && nVoice >= 1 && nVoice <= 8)
        m_clrColor = m_pSystem->m_pDoc->m_CtrlTool.voiceColors_[nVoice];
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* member = GetMsg(i);
        if (!member) {
            --i;
            continue;
        }
        if (m_arrHandle[static_cast<std::size_t>(i)].flag) member->ChangeVoice(nVoice);
    }
}

// ---- a measure's material into a temporary measure ------------------------------------------------------

short CKvMeas::CopyToSelRect(CKvMeas* pTarget, int bRect, CRect rc, unsigned char nVoice, int bCut) {
    if (!pTarget || !pTarget->m_pSystem) return 1;
    CKvMeas& target = *pTarget;
    if (headSize() > 0) target.SetHead(static_cast<short>(headSize()), head().data());
    if (auto* targetStaff = dynamic_cast<CKvStaff*>(target.m_pParent); targetStaff && staff())
        targetStaff->m_byPlay = staff()->m_byPlay;
    target.m_byClef = m_byClef;
    target.m_byKeyCount = m_byKeyCount;
    target.m_byKeyType = m_byKeyType;
    target.m_byKeyLayout1 = m_byKeyLayout1;

    // Notes and rests in time order, members of chords and beam groups included.
    resetIteration(*this, 0, 1, 0, 0);
    for (short index = 0; index < static_cast<short>(m_arrIter.size());) {
        CKvMsg* msg = nextIterated(*this, index);
        if (!msg || (msg->m_nKind != MsgKind::Note && msg->m_nKind != MsgKind::Rest) || !ofVoice(*msg, nVoice))
            continue;
        if (!bRect || msg->m_bSelected) msg->CopyToParent(&target, 1);
    }
    if (bCut) {
        resetIteration(*this, 0, 1, 0, 0);
        keepNotesAndRests(*this);
        std::vector<CKvMsg*> going;
        for (short index = 0; index < static_cast<short>(m_arrIter.size());) {
            CKvMsg* msg = nextIterated(*this, index);
            if (!msg || msg->m_nKind == MsgKind::Chord || !ofVoice(*msg, nVoice)) continue;
            CRect box;
            if (!bRect || (symbolBox(*this, *msg, box) && meets(box, rc))) going.push_back(msg);
        }
        for (CKvMsg* msg : going) measDeleteMsg(*this, msg, 1);
    }

    // Positions in the target from 0: d is the first (not grace) note's x, m the largest x after the shift.
    resetIteration(target, 0, 1, 0, 0);
    std::vector<CKvMsg*> copied;
    for (short index = 0; index < static_cast<short>(target.m_arrIter.size());)
        if (CKvMsg* msg = nextIterated(target, index)) copied.push_back(msg);
    const auto isGrace = [](const CKvMsg& m) { return (m.m_wFlags & MsgFlag::Grace) != 0; };
    std::int16_t d = 0;
    for (CKvMsg* msg : copied)
        if (msg->isNoteRestChord() && !isGrace(*msg)) {
            d = msg->m_nX;
            break;
        }
    std::int16_t largest = 0;
    for (CKvMsg* msg : copied)
        if (msg->isNoteRestChord() && !isGrace(*msg)) {
            msg->m_nX = platform::wrap16(msg->m_nX - d);
            largest = std::max(largest, msg->m_nX);
        }
    for (CKvMsg* msg : copied)
        if (msg->isNoteRestChord() && isGrace(*msg)) msg->m_nX = platform::wrap16(msg->m_nX - d);
    target.m_wValue = nVoice;
    target.m_dwLinkID = static_cast<std::uint32_t>(static_cast<std::int32_t>(largest));

    // The other symbols; beam groups are tidied, not copied. The handles are taken first: tidying a group
    // moves its rests and a last member back into this measure.
    const std::vector<tagKvHANDLE> handles = m_arrHandle;
    for (const tagKvHANDLE& handle : handles) {
        CKvMsg* msg = m_pSystem ? m_pSystem->GetMsgFromMap(handle.id) : nullptr;
        if (!msg || handleIndexOf(*this, handle.id) < 0 || !ofVoice(*msg, nVoice)) continue;
        switch (msg->m_nKind) {
        case MsgKind::Note:
        case MsgKind::Rest:
        case MsgKind::Chord:
        case MsgKind::Clef:
            continue;
        case MsgKind::Beam:
            // A plain copy takes no snapshot: it tidies only a group that is broken (empty, one member, rests
            // at an end), and leaves sound groups exactly as they are (the tidy re-sorts and re-shapes them).
            if ((bCut || groupNeedsTidy(*msg)) && msg->BeamOrder() == 0) {
                if (const short at = handleIndexOf(*this, handle.id); at >= 0) RemoveMsgAt(at);
            }
            continue;
        default:
            break;
        }
        CRect box;
        if (bRect && !(symbolBox(*this, *msg, box) && meets(box, rc))) continue;
        CKvMsg* copy = msg->CopyToParent(&target, 1);
        if (bCut) {
            if (const short at = handleIndexOf(*this, handle.id); at >= 0) RemoveMsgAt(at);
        }
        if (copy) offsetMsgX(*copy, platform::wrap16(-d));
    }
    target.m_nLeftInset = d;
    for (short i = 0; i < target.GetMsgNum(); ++i) {
        CKvMsg* msg = target.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (msg->isNoteRestChord() || msg->m_nKind == MsgKind::Beam) msg->ChangeParent(&target);
    }
    if (nVoice != 0) {
        target.AutoBindByChord(nVoice);
    } else {
        for (std::uint8_t v = 1; v <= 8; ++v) target.AutoBindByChord(v);
    }
    resolveCopiedReferences(*target.m_pSystem);
    return 1;
}

// ---- what a page rectangle covers in a block -------------------------------------------------------------

short CKvBlock::CopyToSystem(CKvSystem* pTarget, tagSELRECT* pRecord, unsigned char nVoice, int) {
    if (!pTarget || !pRecord) return 1;
    if (pRecord->nType == SelType::StaffInBlock && pRecord->pBlock != this) return -1;
    CRect rc(pRecord->rc);
    rc.OffsetRect(-m_rcBlock.left, -m_rcBlock.top);
    if (GetStaffNum() == 0) return 1;
    if (pRecord->nType != SelType::Rect || pRecord->pPage != m_pPage || rc.IsRectEmpty()) return 1;
    // Every row copies every column; the columns from the first to the last that received symbols in any
    // row then go to each row's staff, empty ones included, so that the staves stay aligned column by
    // column (a paste puts the n-th measure of every staff into the same target column).
    struct RowCopies {
        CKvStaff* staff = nullptr;
        std::vector<std::unique_ptr<CKvMeas>> columns;
    };
    std::vector<RowCopies> rows;
    int firstUsed = m_nMeasNum;
    int lastUsed = -1;
    for (short r = 0; r < GetStaffNum(); ++r) {
        CKvStaff* rowStaff = GetStaff(r);
        if (!rowStaff) continue;
        const short targetIndex = isOssia() ? 0 : rowStaff->GetIndexInSystem();
        CKvStaff* targetStaff = targetIndex >= 0 ? pTarget->GetStaff(targetIndex) : nullptr;
        if (!targetStaff) continue;
        RowCopies row;
        row.staff = targetStaff;
        for (int c = 0; c < m_nMeasNum; ++c) {
            std::unique_ptr<CKvMeas> copy(newTemporaryMeasure(*pTarget, *targetStaff));
            if (!copy) return -1;
            if (CKvMeas* meas = cellMeas(*this, r, c)) {
                CRect moved = rc;
                moved.OffsetRect(-boundaryX(*this, c), -rowBottomY(*this, r));
                meas->CopyToSelRect(copy.get(), 1, moved, nVoice, 0);
                if (copy->GetMsgNum() > 0) {
                    firstUsed = std::min(firstUsed, c);
                    lastUsed = std::max(lastUsed, c);
                }
            }
            row.columns.push_back(std::move(copy));
        }
        rows.push_back(std::move(row));
    }
    for (RowCopies& row : rows)
        for (int c = firstUsed; c <= lastUsed; ++c)
            row.staff->m_arrMeas.push_back(std::move(row.columns[static_cast<std::size_t>(c)]));
    return 1;
}

// ---- a plain copy into a staff ------------------------------------------------------------------------------

short CKvMeas::CopyToStaff(CKvStaff* pStaff, unsigned short xFrom, unsigned short xTo) {
    if (!pStaff) return 1;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* msg = GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (msg->m_nX < static_cast<int>(xFrom) || msg->m_nX > static_cast<int>(xTo)) continue;
        try {
            auto copy = std::make_unique<CKvMsg>();
            copy->Initialize(pStaff->m_pSystem, ObjType::Symbol);
            copyStoredFields(*copy, *msg);
            if (pStaff->AddMsg(copy.get(), m_arrHandle[static_cast<std::size_t>(i)].flag, 1) == 1) copy.release();
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return -1;
        }
    }
    return 1;
}

// ---- tuplets over the selection ----------------------------------------------------------------------------

void CKvDoc::SelMeasTuplet(unsigned char nVoice) {
    if (!m_pSelRectArray) return;
    const auto rebuild = [&](CKvMeas& meas) {
        if (nVoice != 0) {
            meas.MakeTupletMsg(nVoice, 0, 1);
        } else {
            for (std::uint8_t v = 1; v <= 8; ++v) meas.MakeTupletMsg(v, 0, 1);
        }
    };
    for (int k = 0; k < m_pSelRectArray->GetSize(); ++k) {
        const tagSELRECT* record = m_pSelRectArray->GetAt(k);
        if (!record) continue;
        for (short p = 0; p < GetPageNum(); ++p) {
            CKvPage* page = GetPage(p);
            if (!page) continue;
            forEachBlockOf(*page, [&](CKvBlock& block, bool) {
                forEachCell(block, [&](int, int, CKvStaff& staff, CKvMeas& meas) {
                    bool covered = false;
                    switch (record->nType) {
                    case SelType::Rect:
                        if (record->pPage == page) {
                            CRect real = meas.GetRealMeasRect(1);
                            real.OffsetRect(block.m_rcBlock.left, block.m_rcBlock.top);
                            covered = meets(real, CRect(record->rc));
                        }
                        break;
                    case SelType::Measure:
                        covered = record->pMeas == &meas;
                        break;
                    case SelType::StaffInBlock:
                        covered = record->pBlock == &block && record->pStaff == &staff;
                        break;
                    case SelType::Staff:
                        covered = record->pStaff == &staff;
                        break;
                    default:
                        break;
                    }
                    if (covered) rebuild(meas);
                });
            });
        }
    }
}
