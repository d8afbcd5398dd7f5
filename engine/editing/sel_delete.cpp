// Deletion of what the selection records cover: page symbols, then measure by measure the symbols whose
// control box lies in the record's area. One undo step: the covered measures are snapshotted first.
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

constexpr std::uint8_t kLineStaffType = 6;  // staff type whose marks hang from the note's drawn top

// Must hold before ctrlBox() is called, which dereferences the first control point without a check
// of its own.
bool hasCtrlPoint(const CKvMsg& m) { return !m.m_arrCtrlPoint.empty() && m.m_arrCtrlPoint[0]; }

// The first control rectangle scaled to the staff.
CRect ctrlBox(const CKvMsg& m) {
    CRect rc;
    m.ConvertRectByZoom(*m.m_arrCtrlPoint[0], rc, 0);
    return rc;
}

// The selected page symbols of the page a record reaches: each deleted through its live counterpart.
void deletePageSymbols(CKvDoc& doc, CKvPage& page) {
    CKvPage* current = &page;
    for (short i = 0; i < current->GetMsgNum(); ++i) {
        CKvMsg* msg = current->m_arrMsg[static_cast<std::size_t>(i)].get();
        if (!msg || !msg->m_bSelected) continue;
        // The backup may hand back another page object, so both the page and the symbol have to be
        // looked up again. Deleting through the old pointer would change the copy kept for undo
        // instead of the live page.
        current = pageObjectBackup(*current);
        CKvMsg* live = CKvPage::GetNewPtr2(msg);
        if (live && live->m_pParent) live = CKvPage::GetNewPtr2(live);
        if (live) deleteSymbol(doc, live, 1);
        // The next symbol moves into this slot, so the index steps back. If the deletion took
        // further entries with it, the clamp keeps the index within the shorter list; an empty
        // page gives -1, and the loop ends.
        --i;
        if (i >= current->GetMsgNum()) i = static_cast<short>(current->GetMsgNum() - 1);
    }
}

struct MeasureDeletion {
    CKvDoc& doc;
    CKvBlock& block;
    // A pointer, not a reference, because a snapshot taken during the walk can replace the measure
    // and run() then continues in the new one.
    CKvMeas* meas;
    int column;
    int row;
    CRect area;
    int voice;
    CRect work;

    int note(CKvObject& container, short& index, CKvMsg& note) {
        // The index goes in by reference: when the rule removes the note it lowers the index, so
        // that the caller's loop increment lands on the following symbol.
        return doc.DeleteSubMsgOfNoteRestOnSelRect(&block, meas, column, row, &container, index, &note, work, area,
                                                    voice);
    }

    // The notes of a chord through the note rule, the chord as hit chord; true when the chord is now empty.
    bool chordNotes(CKvMsg& chord) {
        // While the hit chord is set and still has notes, the note rule leaves the MIDI data at
        // this x alone, because the remaining notes of the chord share it.
        doc.m_pHitChord = &chord;
        for (short j = 0; j < chord.GetMsgNum(); ++j) {
            CKvMsg* n = chord.GetMsg(j);
            if (!n) {
                // The slot is tried again after a null. This relies on GetMsg dropping an entry it
                // cannot resolve, so that the next one has moved to this index.
                --j;
                continue;
            }
            if (n->m_nKind == MsgKind::Note) note(chord, j, *n);
        }
        doc.m_pHitChord = nullptr;
        return chord.GetMsgNum() == 0;
    }

    // Beam rule; false when the group left the measure (the caller's index steps back).
    bool beam(CKvMsg& group) {
        EngineContext& ctx = engineContext();
        // The note rule sets this flag when it removes something. It is cleared here so that a
        // removal in an earlier group does not turn the stems of this one.
        ctx.noteRemoved = false;
        for (short k = 0; k < group.GetMsgNum(); ++k) {
            CKvMsg* m = group.GetMsg(k);
            if (!m) {
                --k;
                continue;
            }
            if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
                note(group, k, *m);
            } else if (m->m_nKind == MsgKind::Chord && chordNotes(*m)) {
                // References to the chord are dropped while it still exists; only then does its
                // entry leave the group.
                forgetSymbol(doc, *m);
                group.RemoveMsgAt(k);
                --k;
                doc.m_bChanged = 1;
            }
        }
        // A dissolved group has already left the measure, while an emptied one still has to be
        // removed here. Both return false, since the group's slot now holds another symbol or
        // none. A kept group gets new stem directions only if it lost a note.
        switch (tidyBeamGroup(*meas, group)) {
        case GroupFate::Dissolved:
            forgetSymbol(doc, group);
            return false;
        case GroupFate::Emptied:
            forgetSymbol(doc, group);
            removeFrom(*meas, group, true);
            return false;
        case GroupFate::Kept:
            if (ctx.noteRemoved) group.ChangeNoteDirection(3, 1);
            return true;
        }
        return true;
    }

    // Chord rule; false when the chord left the measure.
    bool chord(CKvMsg& c) {
        EngineContext& ctx = engineContext();
        ctx.noteRemoved = false;
        if (chordNotes(c)) {
            forgetSymbol(doc, c);
            removeFrom(*meas, c, true);
            return false;
        }
        if (ctx.noteRemoved) c.ChangeNoteDirection(3, 1);
        return true;
    }

    void run() {
        // Measures that share links with this one join the undo step before the first deletion,
        // since removing a tie or slur can change its partner as well.
        snapshotPartnersOf(doc, *meas);
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* m = meas->GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            // Left over from an earlier chord, this would make the note rule treat a free note as
            // a chord member and keep its MIDI data.
            doc.m_pHitChord = nullptr;
            switch (m->m_nKind) {
            case MsgKind::Note:
            // Notes and rests are judged by their position against the area, not by their selected
            // mark. The octave line and the default case go by the mark instead.
            case MsgKind::Rest: note(*meas, i, *m); break;
            case MsgKind::CodaSegno:
            case MsgKind::Clef: break;
            case MsgKind::OctaveLine:
                if (hasCtrlPoint(*m) && m->m_bSelected && (voice == 0 || m->m_nVoice == voice)) {
                    forgetSymbol(doc, *m);
                    meas->RemoveMsgAt(i);
                    --i;
                    doc.m_bChanged = 1;
                }
                break;
            case MsgKind::Beam:
                if (!beam(*m)) --i;
                break;
            case MsgKind::Chord:
                if (!chord(*m)) --i;
                break;
            default:
                if (hasCtrlPoint(*m) && m->m_bSelected) {
                    // The snapshot may replace the measure, so m is no longer used after it. The
                    // symbol is fetched again by its index, which is the same in the replacement.
                    meas = snapshotOnce(doc, *meas);
                    if (CKvMsg* live = meas->GetMsg(i)) forgetSymbol(doc, *live);
                    meas->RemoveMsgAt(i);
                    --i;
                    doc.m_bChanged = 1;
                }
                break;
            }
        }
        doc.m_pHitChord = nullptr;
        const auto v = static_cast<std::uint8_t>(voice);
        // Durations and start times are recomputed once, after the walk, when the measure has its
        // final contents. Doing it per symbol would work on half-deleted groups.
        updatePlayTime(*meas, v);
        updateStartTime(*meas, v, false);
        meas->UpdateNoteKeySignature(0, 0, 1, 0);
    }
};

int deleteOnSelection(CKvDoc& doc, int voice, bool pageSymbols) {
    engineContext().globals.copiedIdMap.clear();
    doc.ResetBackup();
    // Without a snapshot nothing is deleted, because the step could not be undone. The caller sees
    // 0.
    if (!doc.SelMeasBackup(1)) return 0;
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;
    walkSelection(
        doc, [](const tagSELRECT& record, const CKvPage& page) { return appliesTo(record, &page); },
        [&](const tagSELRECT&, CKvPage& page) {
            if (pageSymbols) deletePageSymbols(doc, page);
        },
        [&](const SelWalkCell& cell) {
            if (!recordReaches(cell.record, cell.block, cell.staff, cell.meas)) return true;
            CRect area = wholePlane();
            switch (cell.record.nType) {
            case SelType::Rect:
                // CRect::PtInRect leaves out the right edge: with right at 200 a box starting at x
                // 200 is missed, and with 201 it is caught.
                area = CRect(cell.record.rc);
                // A note whose box starts on the right edge counts as inside, in normal blocks only.
                if (!cell.ossia) area.right += 1;
                break;
            case SelType::Measure:
                if (!cell.ossia) doc.m_wCaretPos = 0;
                break;
            case SelType::Staff:
                // A staff record clears the voice from the whole staff at once, so the measure
                // pass is skipped. The symbols have to be forgotten first, while DelMsg has not
                // yet removed them.
                for (long i = 0; i < cell.staff.GetMeasNum(); ++i)
                    if (CKvMeas* meas = cell.staff.GetMeas(i))
                        for (CKvMsg* m : symbolsOf(*meas))
                            if (voice == 0 || m->m_nVoice == voice) forgetSymbol(doc, *m);
                cell.staff.DelMsg(static_cast<unsigned short>(voice));
                doc.m_bChanged = 1;
                return false;
            default: break;
            }
            // For record types that set no rectangle the area is still the whole plane, so all
            // notes of the voice with a control box lie inside.
            MeasureDeletion one{doc, cell.block, &cell.meas, cell.column, cell.row, area, voice, CRect()};
            one.run();
            return true;
        });
    // The hit pointers could refer to symbols that were just deleted, so they are cleared again
    // before control returns.
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;
    return 1;
}

}  // namespace

int CKvDoc::DeleteMsgOnSelRect(int nVoice) { return deleteOnSelection(*this, nVoice, true); }

int CKvDoc::DeleteMeasureMsgOnSelRect(int nVoice) { return deleteOnSelection(*this, nVoice, false); }

int CKvDoc::DeleteSubMsgOfNoteRestOnSelRect(CKvBlock* pBlock, CKvMeas* pMeas, int nColumn, int nRow,
                                            CKvObject* pContainer, short& nIndex, CKvMsg* pNote, CRect& rcWork,
                                            CRect& rcSel, int nVoice) {
    // Returns 0 when the note was not examined: a null argument, another voice or no control box.
    // A result of 1 means it was examined, not that something was deleted; noteRemoved tells that.
    if (!pBlock || !pMeas || !pContainer || !pNote) return 0;
    if (nVoice != 0 && pNote->m_nVoice != nVoice) return 0;
    if (!hasCtrlPoint(*pNote)) return 0;
    CKvBlock& block = *pBlock;
    const int xn = block.m_rcBlock.left + boundaryX(block, nColumn) + pMeas->GetRealPosX(pNote);
    const int rowTop = block.m_rcBlock.top + rowBottomY(block, nRow);
    rcWork = ctrlBox(*pNote);
    rcWork.OffsetRect(xn, rowTop + pNote->ConvertYbyZoom(pNote->m_nY));
    // A single point decides, the middle of the box's left edge. A box at left 100, top 40 and
    // height 10 is tested at (100, 45), so an area that only overlaps its right half does not
    // delete the note.
    if (rcSel.PtInRect(POINT{rcWork.left, rcWork.top + rcWork.Height() / 2})) {
        if (!m_pHitChord || m_pHitChord->GetMsgNum() == 0) pMeas->RemoveMidiMsgFromXToNextNote(pNote->m_nX);
        if (hasTieOrSlur(*pNote)) {
            // The measures at the far ends must be in the undo step before the ties and slurs are
            // taken off, as that changes them too.
            snapshotLinkedMeasures(*this, *pNote);
            TieSlurMsgDelProc(pNote);
        }
        // A tuplet the note owns or ends passes to another member (or goes) before the note leaves.
        TupletMsgDelProc(pNote);
        // The position is looked up again because the tie and tuplet steps above may have changed
        // the container. For A, B, C with index 1 on B, the removal lowers the index to 0 and the
        // loop goes on with C at 1.
        const short at = handleIndexOf(*pContainer, *pNote);
        if (at >= 0) {
            forgetSymbol(*this, *pNote);
            pContainer->RemoveMsgAt(at);
            if (at <= nIndex) --nIndex;
            engineContext().noteRemoved = true;
            m_bChanged = 1;
        }
        pMeas->SwitchTieSlur();
        return 1;
    }
    CKvPage* page = block.m_pPage ? block.m_pPage : GetCurrentPage();
    // The note itself stays, so its attachments are tested one by one. Ties and measure tuplets
    // are left out, as they go with the notes they belong to.
    for (short k = 0; k < pNote->GetMsgNum(); ++k) {
        CKvMsg* child = pNote->GetMsg(k);
        if (!child) {
            --k;
            continue;
        }
        if (!hasCtrlPoint(*child) || child->m_nKind == MsgKind::Tie || child->m_nKind == MsgKind::MeasTuplet) continue;
        CRect box = ctrlBox(*child);
        if (child->m_nKind == MsgKind::Slur) {
            // A slur's box is not relative to the note, so only the page origin is subtracted, and
            // xn and dy are not applied.
            if (page) box.OffsetRect(-page->m_rcPage.left, -page->m_rcPage.top);
            if (meets(box, rcSel)) {
                // The id is saved before the call because the child may be gone afterwards. The
                // index steps back only if slot k no longer holds this id; otherwise the same slur
                // would be visited again.
                const std::uint32_t id = child->m_dwMsgID;
                deleteSymbol(*this, child, 0);
                m_bChanged = 1;
                if (k >= pNote->GetMsgNum() || pNote->m_arrHandle[static_cast<std::size_t>(k)].id != id) --k;
            }
            continue;
        }
        // By default the child's y is an offset from the note, which itself is an offset within
        // the row. Lyrics take the height of their text line instead, and marks on staff type 6
        // start from the note's drawn top, brought into page coordinates.
        int dy = rowTop + pNote->ConvertYbyZoom(pNote->m_nY) + pNote->ConvertYbyZoom(child->m_nY);
        if (child->m_nKind == MsgKind::Text) {
            dy = rowTop + lyricLineY(*pMeas, child->m_nY).value_or(0);
        } else if (child->m_nKind == MsgKind::Mark && staffTypeOf(*pMeas) == kLineStaffType) {
            dy = pNote->ConvertYbyZoom(child->m_nY) + pNote->m_rcDraw.top - (page ? page->m_rcPage.top : 0);
        }
        box.OffsetRect(xn + child->m_nX, dy);
        rcWork = box;
        if (meets(box, rcSel)) {
            forgetSymbol(*this, *child);
            pNote->RemoveMsgAt(k);
            --k;
            m_bChanged = 1;
        }
    }
    pMeas->SwitchTieSlur();
    return 1;
}
